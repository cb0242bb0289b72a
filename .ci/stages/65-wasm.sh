# The WebAssembly build (the wasm preset): the suite under node through CTest
# with the golden digests of every other platform, the JavaScript interface's
# node tests, the npm package packed and installed into a scratch project, and
# the playground in headless Chromium against the native gfxfx. GoogleTest is
# built for wasm from the sources that Debian's googletest package ships. The
# stage fails when wasm registers fewer tests than the native build, apart
# from the tests listed below that cannot exist there, or when a test skips
# there for a reason not listed below.
set -euo pipefail
jobs=$(nproc)
# emcc runs node with Debian's acorn when the machine's node is another build.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

echo "== wasm: npm and node"
if ! command -v npm >/dev/null; then
  # Debian's npm conflicts with node packages that bring their own.
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends npm
  else
    echo "npm is missing" >&2
    exit 1
  fi
fi
node --version
npm --version

echo "== wasm: GoogleTest for wasm"
. .ci/lib/googletest.sh
GTEST_WASM_ROOT=$(build_googletest wasm emscripten -Dgtest_disable_pthreads=ON)
export GTEST_WASM_ROOT

echo "== wasm: the wasm preset (library archive, ES modules, npm package, test programs)"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j"$jobs"

echo "== wasm: the native build, for its list of tests and its gfxfx"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j"$jobs" >/dev/null
[ -x build/tools/gfxfx ] || { echo "the native build has no gfxfx (libpng missing?)" >&2; exit 1; }

echo "== wasm: the suite, the node tests and the package install under CTest"
. .ci/lib/test-lists.sh
test_names --test-dir build >build-wasm/native-tests.txt
test_names --preset wasm >build-wasm/wasm-tests.txt
ctest --preset wasm -j"$jobs" --no-tests=error | tee build-wasm/ctest-output.txt

# Native tests that cannot exist or run in wasm:
# - tests compiled only for x86, only where long double is the x87 format or
#   only against glibc's rand() (found by where they stand in their source,
#   below);
# - tests of what WebAssembly does not have: the shared library (its symbol
#   table and loading it by name) and the ELF installed tree and its consumers;
# - tests whose program is a host tool: the Python interpreter cannot load a
#   wasm archive, and gfxfx needs libpng for the target.
not_there='^(gfxeffects_python.*|gfxeffects_installed_.*|gfxeffects_dlopen|gfxeffects_abi|gfxfx_.*|SharedLibraryTest\..*|LoadedLibrary\..*)$'
only_under='__x86_64__|__i386__|LDBL_MANT_DIG|GFX_X86|__GLIBC__'
# Reasons for which a test may skip in wasm, as the test states them: its
# long double is not the x87 format; it has no death tests, no threads
# without -pthread, no child processes and no way to measure the heap; a
# 32-bit address space cannot reserve 2^30 words.
may_skip='long double lacks|only the scalar path on this processor|no death tests on this platform|no threads in this build|no child processes here|no way to measure the heap here|cannot reserve [0-9]+ words of address space'

status=0
check_target_tests wasm build-wasm/native-tests.txt build-wasm/wasm-tests.txt build-wasm \
  build-wasm/ctest-output.txt || status=1
if ! grep -qx 'gfxeffects_node_tests' build-wasm/wasm-tests.txt || ! grep -qx 'gfxeffects_npm_install' build-wasm/wasm-tests.txt; then
  echo "the node tests or the package install test are not registered" >&2
  status=1
fi
[ "$status" = 0 ] || exit "$status"

echo "== wasm: the browser test's harness from npm"
harness=build-wasm/browser-test
mkdir -p "$harness"
cp wasm/browser-test/package.json wasm/browser-test/package-lock.json wasm/browser-test/playground.test.js \
  wasm/browser-test/types-usage.ts "$harness/"
# playwright-core downloads no browser: the test hands it Debian's chromium.
(cd "$harness" && npm ci --no-audit --no-fund --ignore-scripts)
echo "== wasm: the TypeScript declarations against a use of the package"
(cd "$harness" && npx tsc --noEmit --strict --target es2022 --module es2022 --moduleResolution node10 \
  --lib es2022 types-usage.ts)
echo "the declarations compile"
echo "== wasm: the playground in headless Chromium against the native gfxfx"
(cd "$harness" && GFXEFFECTS_WEB="$PWD/../web" GFXFX="$PWD/../../build/tools/gfxfx" \
  SAMPLE="$PWD/../../data/nuthatch.png" SCREENSHOT="$PWD/playground.png" node --test playground.test.js)
echo "screenshot of the playground: $harness/playground.png"
