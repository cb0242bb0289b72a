# The suite cross-built for aarch64 and run under qemu-user: the portable
# arithmetic on a platform whose long double is not the x87 format, and the
# golden digests there. GoogleTest is built for aarch64 from the sources that
# Debian's googletest package ships. The stage fails when aarch64 registers
# fewer tests than the native build, apart from the tests listed below that
# cannot exist or run there, or when a test skips there for a reason not
# listed below.
set -euo pipefail
jobs=$(nproc)
gtest_source=${GTEST_SOURCE_DIR:-/usr/src/googletest}

gtest_build=build-gtest-aarch64
export GTEST_AARCH64_ROOT=$PWD/$gtest_build/install
if [ ! -e "$GTEST_AARCH64_ROOT/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S "$gtest_source" -B "$gtest_build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DCMAKE_INSTALL_PREFIX="$GTEST_AARCH64_ROOT"
  cmake --build "$gtest_build" -j"$jobs"
  cmake --install "$gtest_build" >/dev/null
fi

cmake --preset aarch64
cmake --build --preset aarch64 -j"$jobs"

# The native list, from the normal build of the tests stage (brought up to
# date here, or made if this stage runs alone).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j"$jobs" >/dev/null
# Test names without the parameter values that gtest appends.
bare() { sed -E 's/  # GetParam\(\) = .*//'; }
names() { ctest "$@" -N | sed -nE 's/^ *Test +#[0-9]+: //p' | bare | sort -u; }
names --test-dir build >build-aarch64/native-tests.txt
names --preset aarch64 >build-aarch64/aarch64-tests.txt

ctest --preset aarch64 -j"$jobs" --no-tests=error | tee build-aarch64/ctest-output.txt

# Native tests that cannot exist or run on aarch64:
# - tests compiled only for x86 or only where long double is the x87 format
#   (found by where they stand in their source, below);
# - tests whose program is a host tool (the Python interpreter, consumers
#   built from the installed package, the gfxfx tool, which needs libpng for
#   the target): the aarch64 preset leaves them out;
# - a death test that re-executes its own program, which qemu-user cannot do
#   without binfmt_misc (NeverAttached.NoExportTouchesAnything checks the same
#   state in a program of its own, and runs there).
not_there='^(gfxeffects_python.*|gfxeffects_installed_.*|gfxfx_.*|LifecycleTest\.NeverAttachedContextTouchesNothing)$'
# True when the test Suite.Name is defined inside an #if on x86 or on the x87
# long double (and not in its #else).
x86_only() {
  local hit file line
  hit=$(grep -rnE "^\s*TEST(_F)?\(\s*${1%%.*}\s*,\s*${1#*.}\s*\)" tests --include='*.cpp' | head -n 1)
  [ -n "$hit" ] || return 1
  file=${hit%%:*}
  line=${hit#*:}
  line=${line%%:*}
  awk -v target="$line" '
    /^[ \t]*#[ \t]*if/ { n++; x86[n] = ($0 ~ /__x86_64__|__i386__|LDBL_MANT_DIG|GFX_X86/) }
    /^[ \t]*#[ \t]*(else|elif)/ { x86[n] = 0 }
    /^[ \t]*#[ \t]*endif/ { n-- }
    NR == target { for (i = 1; i <= n; i++) if (x86[i]) found = 1; exit }
    END { exit found ? 0 : 1 }' "$file"
}
# Reasons for which a test may skip there, as the test states them: the plain
# reference reproduces the contrast curve only with a 64-bit long double
# significand, and qemu-user does not enforce an address-space limit.
may_skip='long double lacks|only the scalar path on this processor|address-space limit is not enforced'

native=$(wc -l <build-aarch64/native-tests.txt)
aarch64=$(wc -l <build-aarch64/aarch64-tests.txt)
absent=0
missing=""
for test in $(comm -23 build-aarch64/native-tests.txt build-aarch64/aarch64-tests.txt); do
  if printf '%s\n' "$test" | grep -qE "$not_there" || x86_only "$test"; then
    absent=$((absent + 1))
  else
    missing+="$test"$'\n'
  fi
done
expected=$((native - absent))
skipped=$(sed -n '/The following tests did not run:/,/^$/p' build-aarch64/ctest-output.txt |
  sed -nE 's/^\s*[0-9]+ - (.*) \((Skipped|Disabled|Not Run)\)$/\1/p' | bare | sort -u)
# Each test's own words, from the line after gtest's "Skipped".
awk '/^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); sub(/  # GetParam\(\) = .*/, "", name) }
     /: Skipped$/ { getline reason; print name "\t" reason }' build-aarch64/Testing/Temporary/LastTest.log \
  >build-aarch64/skip-reasons.txt
unexplained=""
for test in $skipped; do
  reason=$(awk -F '\t' -v t="$test" '$1 == t { print $2; exit }' build-aarch64/skip-reasons.txt)
  printf '%s\n' "$reason" | grep -qE "$may_skip" || unexplained+="$test (${reason:-no reason given})"$'\n'
done
echo "native: $native tests, of which $expected can exist on aarch64; aarch64: $aarch64 tests," \
  "$(printf '%s\n' "$skipped" | grep -c . || true) skipped for a listed reason"
status=0
if [ "$aarch64" -lt "$expected" ] || [ -n "$missing" ]; then
  echo "aarch64 runs fewer tests than the native build; missing there:" >&2
  printf '%s' "$missing" | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$unexplained" ]; then
  echo "tests skipped on aarch64 for no listed reason:" >&2
  printf '%s' "$unexplained" | sed 's/^/  /' >&2
  status=1
fi
exit $status
