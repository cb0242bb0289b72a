#!/usr/bin/env bash
# Compares the ABI of a built libgfxeffects with the stored baseline of its 21
# functions (abidiff, from Debian's abigail-tools), so that SONAME 1 keeps
# meaning the same functions with the same parameter and result types.
#
#   check_abi.sh LIBRARY            compare LIBRARY with the baseline
#   check_abi.sh --update LIBRARY   write the baseline anew from LIBRARY
#
# The types come from the library's debug information: build it with
# -DCMAKE_BUILD_TYPE=RelWithDebInfo (or Debug).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
baseline=$here/abi/libgfxeffects.so.1.abi
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
library=${1:?usage: check_abi.sh [--update] LIBRARY}

for tool in abidw abidiff readelf; do
  command -v "$tool" >/dev/null || { echo "check_abi.sh: $tool is missing (Debian: abigail-tools, binutils)" >&2; exit 1; }
done
# grep reads all of readelf's output: with -q it may stop early, and under
# pipefail readelf's broken pipe would read as a library without debug
# information.
if ! readelf -S "$library" | grep '\.debug_info' >/dev/null; then
  echo "check_abi.sh: $library has no debug information; build it with -DCMAKE_BUILD_TYPE=RelWithDebInfo" >&2
  exit 1
fi

# Only what the public header declares, without source locations, so that
# the baseline changes with the interface and nothing else.
options=(--no-show-locs --drop-private-types --exported-interfaces-only)

if [ "$update" = 1 ]; then
  abidw "${options[@]}" --no-corpus-path --no-comp-dir-path --no-elf-needed --type-id-style hash \
    --headers-dir "$root/include" "$library" |
    sed -e "s|path='$root/|path='|" >"$baseline"
  echo "wrote $baseline"
fi

declared=$(grep -c '<function-decl ' "$baseline" || true)
if [ "$declared" != 21 ]; then
  echo "check_abi.sh: the baseline declares $declared functions, not the 21 exports" >&2
  exit 1
fi
if ! report=$(abidiff "${options[@]}" --headers-dir2 "$root/include" "$baseline" "$library"); then
  echo "check_abi.sh: the ABI of $library differs from $baseline:" >&2
  echo "$report" >&2
  echo "(a deliberate change needs a new SONAME, then: check_abi.sh --update LIBRARY)" >&2
  exit 1
fi
echo "ABI of $(basename "$library") matches the baseline: 21 functions, SONAME libgfxeffects.so.1"
