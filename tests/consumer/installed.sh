#!/usr/bin/env bash
# Checks an installed gfxeffects from the outside, the way its users get it.
# CTest runs it (see CMakeLists.txt beside it) in one of these modes:
#   install       installs the build tree into a fresh prefix, checks the layout
#   find-package  builds and runs the consumer project with find_package
#   pkg-config    builds and runs the consumer with the compiler and pkg-config
#   python        imports the installed module with only the prefix to go on
#   gfxfx         runs the installed tool, which must find its own library
# Everything it needs comes in environment variables set by CTest. Exit 77
# means skipped.
set -euo pipefail

mode=${1:?mode}
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}" "${PREFIX:?}" "${WORK:?}" "${LIBDIR:?}" "${INCLUDEDIR:?}" "${BINDIR:?}"
: "${VERSION:?}" "${CMAKE:?}" "${GENERATOR:?}" "${CC:?}"
here=$(cd "$(dirname "$0")" && pwd)

# Nothing may lead to the build tree or another copy of the library.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR GFXEFFECTS_LIBRARY PYTHONPATH CMAKE_PREFIX_PATH

fail() { echo "FAILED: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
run_logged() { # LOG COMMAND...: runs the command, shows its output only when it fails
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$* (exit $?)"; }
}

case $LIBDIR in
  /*) skip "CMAKE_INSTALL_LIBDIR is absolute ($LIBDIR), so nothing can be installed into a scratch prefix" ;;
esac
lib=$PREFIX/$LIBDIR
mkdir -p "$WORK"

case $mode in
install)
  rm -rf "$PREFIX"
  run_logged "$WORK/install.log" "$CMAKE" --install "$BUILD_DIR" --prefix "$PREFIX" ${CONFIG:+--config "$CONFIG"}

  real=libgfxeffects.so.$VERSION
  [ -f "$lib/$real" ] && [ ! -L "$lib/$real" ] || fail "$lib/$real is missing or not a plain file"
  [ "$(readlink "$lib/libgfxeffects.so.1")" = "$real" ] || fail "libgfxeffects.so.1 does not point to $real"
  [ "$(readlink "$lib/libgfxeffects.so")" = libgfxeffects.so.1 ] || fail "libgfxeffects.so does not point to libgfxeffects.so.1"
  if command -v readelf >/dev/null; then
    readelf -d "$lib/$real" | grep >/dev/null 'SONAME.*\[libgfxeffects\.so\.1\]' || fail "the SONAME is not libgfxeffects.so.1"
  fi
  cmp -s "$PREFIX/$INCLUDEDIR/gfxeffects.h" "$SOURCE_DIR/include/gfxeffects.h" || fail "the installed header differs"
  for f in gfxeffects-config.cmake gfxeffects-config-version.cmake gfxeffects-targets.cmake; do
    [ -f "$lib/cmake/gfxeffects/$f" ] || fail "missing $lib/cmake/gfxeffects/$f"
  done
  pc=$lib/pkgconfig/gfxeffects.pc
  [ -f "$pc" ] || fail "missing $pc"
  grep -qx "prefix=$PREFIX" "$pc" || fail "$pc does not name the prefix it was installed into"
  grep -q '^libdir=\${exec_prefix}/' "$pc" || fail "the libdir of $pc is not relative to the prefix"
  # An installed file that names the build or source tree would break once
  # that tree is gone (the prefix itself lies in the build tree here, so its
  # own name is taken out first). Binaries are looked at only for their run
  # paths: the debug information of a RelWithDebInfo build names the sources,
  # harmlessly.
  leaks=()
  while IFS= read -r -d '' file; do
    if grep -Iq . "$file"; then
      text=$(<"$file")
    elif command -v readelf >/dev/null && readelf -h "$file" >/dev/null 2>&1; then
      text=$(readelf -d "$file" | grep -E 'R(UN)?PATH' || true)
    else
      continue
    fi
    text=${text//"$PREFIX"/}
    case $text in
      *"$BUILD_DIR"* | *"$SOURCE_DIR"*) leaks+=("$file") ;;
    esac
  done < <(find "$PREFIX" -type f -print0)
  [ "${#leaks[@]}" = 0 ] || fail "installed files name the build or source tree: ${leaks[*]}"
  ;;

find-package)
  rm -rf "$WORK/find-package" "$WORK/find-package-2"
  common=(-G "$GENERATOR" -DCMAKE_C_COMPILER="$CC" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
  [ -n "${MAKE_PROGRAM:-}" ] && common+=(-DCMAKE_MAKE_PROGRAM="$MAKE_PROGRAM")
  run_logged "$WORK/find-package.log" "$CMAKE" -S "$here/project" -B "$WORK/find-package" "${common[@]}"
  found=$(sed -n 's/^gfxeffects_DIR:PATH=//p' "$WORK/find-package/CMakeCache.txt")
  [ "$found" = "$lib/cmake/gfxeffects" ] || fail "find_package used $found, not the prefix's package"
  run_logged "$WORK/find-package-build.log" "$CMAKE" --build "$WORK/find-package"
  LD_LIBRARY_PATH=$lib "$WORK/find-package/consumer" "$lib"
  # Another major version has another SONAME: the package must not pass for it.
  if "$CMAKE" -S "$here/project" -B "$WORK/find-package-2" "${common[@]}" -DGFXEFFECTS_WANTED_VERSION=2 \
    >"$WORK/find-package-2.log" 2>&1; then
    fail "find_package(gfxeffects 2) accepted version $VERSION"
  fi
  grep -q 'gfxeffects' "$WORK/find-package-2.log" || fail "the refusal of version 2 does not name the package"
  ;;

pkg-config)
  command -v pkg-config >/dev/null || skip "pkg-config is not installed"
  export PKG_CONFIG_LIBDIR=$lib/pkgconfig # this prefix and nothing else
  [ "$(pkg-config --modversion gfxeffects)" = "$VERSION" ] || fail "pkg-config gives another version"
  read -r -a cflags <<<"$(pkg-config --cflags gfxeffects)"
  read -r -a libs <<<"$(pkg-config --libs gfxeffects)"
  mkdir -p "$WORK/pkg-config"
  run_logged "$WORK/pkg-config.log" "$CC" -std=c99 -Wall -Wextra -Wpedantic -Werror "${cflags[@]}" \
    "$here/project/consumer.c" -o "$WORK/pkg-config/consumer" "${libs[@]}" -ldl
  LD_LIBRARY_PATH=$lib "$WORK/pkg-config/consumer" "$lib"
  ;;

python)
  [ -n "${PYTHON:-}" ] && [ -n "${PYTHONDIR:-}" ] || skip "no python3 was found when configuring"
  [ -f "$PREFIX/$PYTHONDIR/gfxeffects/__init__.py" ] && [ -f "$PREFIX/$PYTHONDIR/gfxeffects/py.typed" ] ||
    fail "the package is not in $PREFIX/$PYTHONDIR"
  # Run from the work directory, so that the source tree's module cannot be
  # imported instead; no variable names the library.
  # The conversion helper is installed when it was built, inside the package.
  helper_built=0
  [ -n "$(find "$BUILD_DIR" -name libgfxeffects_pictures.so -print -quit)" ] && helper_built=1
  (cd "$WORK" && PYTHONPATH=$PREFIX/$PYTHONDIR "$PYTHON" -B - "$PREFIX" "$lib" "$helper_built") <<'EOF'
import array, os, sys
import gfxeffects
from gfxeffects import _conversion

prefix, libdir = (os.path.realpath(p) for p in sys.argv[1:3])
module = os.path.realpath(gfxeffects.__file__)
assert module.startswith(prefix + os.sep), f"imported {module}, not the installed module"
loaded = os.path.realpath(gfxeffects.library_path())
assert os.path.dirname(loaded) == libdir, f"loaded {loaded}, not the library of {libdir}"
helper = _conversion.helper_path()
if sys.argv[3] == "1":
    assert helper and os.path.dirname(os.path.realpath(helper)) == os.path.dirname(module), f"helper: {helper}"
pixels = array.array("I", [0x12345678, 0x00FF8C00])
with gfxeffects.attach(pixels, 2, 1) as img:
    img.invert()
    img.flipH()
assert list(pixels) == [0x000073FF, 0x12CBA987], [hex(p) for p in pixels]
print(f"module {module} loaded {loaded}")
EOF
  ;;

gfxfx)
  [ "${HAVE_GFXFX:-0}" = 1 ] || skip "gfxfx was not built"
  tool=$PREFIX/$BINDIR/gfxfx
  [ -x "$tool" ] || fail "$tool is not installed"
  # Found through the tool's own run path, with no loader path set.
  loaded=$(ldd "$tool" | awk '$1 == "libgfxeffects.so.1" { print $3 }')
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$lib/libgfxeffects.so.1")" ] ||
    { ldd "$tool" >&2; fail "$tool does not load the library of its prefix"; }
  chain=(contrast 40 sharpen 1 softGlow 60)
  "$tool" "$SOURCE_DIR/data/nuthatch.png" "$WORK/gfxfx-out.png" "${chain[@]}"
  [ "$(head -c 8 "$WORK/gfxfx-out.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "the installed gfxfx wrote no PNG"
  # The same picture as the build tree's tool makes.
  built=$(find "$BUILD_DIR/tools" -maxdepth 2 -name gfxfx -type f -perm -u+x | head -n1)
  if [ -n "$built" ]; then
    "$built" "$SOURCE_DIR/data/nuthatch.png" "$WORK/gfxfx-built.png" "${chain[@]}"
    cmp -s "$WORK/gfxfx-out.png" "$WORK/gfxfx-built.png" || fail "the installed gfxfx and the built one differ"
  fi
  ;;

*)
  fail "unknown mode $mode"
  ;;
esac
echo "$mode: ok"
