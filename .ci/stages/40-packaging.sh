# The library as it is packaged: a RelWithDebInfo build (abidiff reads the
# types from its debug information) checked against the stored ABI
# baseline, installed into a scratch prefix and used from there with
# find_package, pkg-config, Python and the installed gfxfx, and loaded by
# name with dlopen. Only the targets these tests need are built.
set -euo pipefail
build=build-packaging
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target gfxeffects gfxeffects_pictures gfxfx gfxeffects_dlopen_test
# The ABI test is registered only where abidiff is found: here it must run.
ctest --test-dir "$build" --output-on-failure --no-tests=error -R '^gfxeffects_abi$'
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" -R '^gfxeffects_(dlopen|installed_.*)$'
