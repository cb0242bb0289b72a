# The README's test command, then its main command (gfxfx on the sample
# photograph), its build of the tool alone, and the example program.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)" && ctest --test-dir build --output-on-failure -j"$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)" && ./build/tools/gfxfx data/nuthatch.png build/nuthatch-glow.png contrast 15 sharpen 1 softGlow 30
[ "$(head -c 8 build/nuthatch-glow.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  { echo "the README's main command wrote no PNG" >&2; exit 1; }
cmake -S . -B build-tool -DCMAKE_BUILD_TYPE=Release -DGFXEFFECTS_BUILD_TESTS=OFF && cmake --build build-tool -j"$(nproc)" --target gfxfx
./build-tool/tools/gfxfx --version
./build/examples/gfxeffects_example >/dev/null
