# The README's test command, then its main command (gfxfx on the sample
# photograph) and the example program.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)" && ctest --test-dir build --output-on-failure -j"$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)" && ./build/tools/gfxfx data/nuthatch.png build/nuthatch-glow.png contrast 40 sharpen 1 softGlow 60
[ "$(head -c 8 build/nuthatch-glow.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  { echo "the README's main command wrote no PNG" >&2; exit 1; }
./build/examples/gfxeffects_example >/dev/null
