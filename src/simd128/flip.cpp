// The mirror's row reversal, four words from each end at a time. The
// compiler's own vectorising of the scalar loop measured slower than plain
// word swaps in node.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
namespace gfx {

void reverseRow_simd128(Pixel* row, size_t count) {
  size_t low = 0, high = count;
  for (; high - low >= 8; low += 4, high -= 4) {
    const v128_t front = wasm_v128_load(row + low), back = wasm_v128_load(row + high - 4);
    wasm_v128_store(row + low, wasm_i32x4_shuffle(back, back, 3, 2, 1, 0));
    wasm_v128_store(row + high - 4, wasm_i32x4_shuffle(front, front, 3, 2, 1, 0));
  }
  reverseRow_c(row + low, high - low);
}

}  // namespace gfx
#endif
