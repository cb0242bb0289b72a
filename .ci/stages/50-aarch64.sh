# The suite cross-built for aarch64 and run under qemu-user: the portable
# arithmetic on a platform whose long double is not the x87 format, and the
# golden digests there. GoogleTest is built for aarch64 from the sources that
# Debian's googletest package ships. The stage fails when aarch64 registers
# fewer tests than the native build, apart from the tests listed below that
# cannot exist or run there, or when a test skips there for a reason not
# listed below.
set -euo pipefail
jobs=$(nproc)
. .ci/lib/googletest.sh
GTEST_AARCH64_ROOT=$(build_googletest aarch64 aarch64-linux-gnu)
export GTEST_AARCH64_ROOT

cmake --preset aarch64
cmake --build --preset aarch64 -j"$jobs"

# The native list, from the normal build of the tests stage (brought up to
# date here, or made if this stage runs alone).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j"$jobs" >/dev/null
. .ci/lib/test-lists.sh
test_names --test-dir build >build-aarch64/native-tests.txt
test_names --preset aarch64 >build-aarch64/aarch64-tests.txt

ctest --preset aarch64 -j"$jobs" --no-tests=error | tee build-aarch64/ctest-output.txt

# Native tests that cannot exist or run on aarch64:
# - tests compiled only for x86 or only where long double is the x87 format
#   (found by where they stand in their source);
# - tests whose program is a host tool (the Python interpreter, consumers
#   built from the installed package, the gfxfx tool, which needs libpng for
#   the target): the aarch64 preset leaves them out;
# - a death test that re-executes its own program, which qemu-user cannot do
#   without binfmt_misc (NeverAttached.NoExportTouchesAnything checks the same
#   state in a program of its own, and runs there).
not_there='^(gfxeffects_python.*|gfxeffects_installed_.*|gfxfx_.*|LifecycleTest\.NeverAttachedContextTouchesNothing)$'
only_under='__x86_64__|__i386__|LDBL_MANT_DIG|GFX_X86'
# Reasons for which a test may skip there, as the test states them: the plain
# reference reproduces the contrast curve only with a 64-bit long double
# significand, and qemu-user does not enforce an address-space limit.
may_skip='long double lacks|only the scalar path on this processor|address-space limit is not enforced'
check_target_tests aarch64 build-aarch64/native-tests.txt build-aarch64/aarch64-tests.txt build-aarch64 \
  build-aarch64/ctest-output.txt
