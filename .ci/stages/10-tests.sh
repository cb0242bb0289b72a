# The README's test command, then the example program.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)" && ctest --test-dir build --output-on-failure -j"$(nproc)"
./build/examples/gfxeffects_example >/dev/null
