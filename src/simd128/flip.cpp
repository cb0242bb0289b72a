// The mirror's row reversal, eight words from each end at a time, then four.
// The compiler's own vectorising of the scalar loop measured slower than
// plain word swaps in node, and two vectors from each end a step about 10 %
// faster than one for flipH at 4K.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
namespace gfx {

namespace {

inline void swapReversedEnds(Pixel* front, Pixel* back) {
  const v128_t f = wasm_v128_load(front), b = wasm_v128_load(back);
  wasm_v128_store(front, wasm_i32x4_shuffle(b, b, 3, 2, 1, 0));
  wasm_v128_store(back, wasm_i32x4_shuffle(f, f, 3, 2, 1, 0));
}

}  // namespace

void reverseRow_simd128(Pixel* row, size_t count) {
  size_t low = 0, high = count;
  for (; high - low >= 16; low += 8, high -= 8) {
    swapReversedEnds(row + low, row + high - 4);
    swapReversedEnds(row + low + 4, row + high - 8);
  }
  for (; high - low >= 8; low += 4, high -= 4) {
    const v128_t front = wasm_v128_load(row + low), back = wasm_v128_load(row + high - 4);
    wasm_v128_store(row + low, wasm_i32x4_shuffle(back, back, 3, 2, 1, 0));
    wasm_v128_store(row + high - 4, wasm_i32x4_shuffle(front, front, 3, 2, 1, 0));
  }
  reverseRow_c(row + low, high - low);
}

}  // namespace gfx
#endif
