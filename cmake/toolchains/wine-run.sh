#!/usr/bin/env bash
# Runs a Windows program under wine, for ctest and GoogleTest's discovery.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
#
# Wine keeps its state in PREFIX (the build folder's, unless WINEPREFIX is
# set), made on first use; several programs may start at once. Wine
# sometimes fails to start a program at all ("ShellExecuteEx failed"), and
# on a busy machine its own loader process now and then dies of a signal as
# the program ends: such a run is tried once more, and no other failure is.
# (A fault in the Windows program itself ends it with the exception's code,
# never with a signal of the loader's.)
set -uo pipefail
prefix=${WINEPREFIX:-${1:?usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]}}
shift
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
) 9>"$WINEPREFIX.lock"

errors=$(mktemp)
output=$(mktemp)
trap 'rm -f "$errors" "$output"' EXIT
# Wine says it could not start a program on either stream, so both are kept
# to look at; the program's own output still reaches the caller as it comes.
run() { wine "$@" 2>"$errors" | tee "$output"; }
run "$@"
status=$?
if [ "$status" != 0 ] && grep -q 'ShellExecuteEx failed' "$errors" "$output"; then
  cat "$errors" >&2
  echo "wine-run.sh: wine did not start $1; trying once more" >&2
  run "$@"
  status=$?
elif [ "$status" -gt 128 ]; then
  cat "$errors" >&2
  echo "wine-run.sh: wine's loader died of signal $((status - 128)) running $1; trying once more" >&2
  run "$@"
  status=$?
fi
cat "$errors" >&2
exit "$status"
