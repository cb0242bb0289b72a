// Emboss's row, four pixels at a time.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
namespace gfx {

// |p - q| per byte is the larger of the two saturated differences, and the
// saturating add of 128 is the clamp to 255. The last column keeps its word.
void embossRow_simd128(Pixel* row, const Pixel* below, size_t width) {
  const v128_t channels = wasm_i32x4_splat(static_cast<int32_t>(kChannelMask));
  const v128_t lift = wasm_i8x16_splat(static_cast<int8_t>(-128));
  size_t x = 0;
  for (; x + 5 <= width; x += 4) {
    const v128_t p = wasm_v128_load(row + x);
    const v128_t q = wasm_v128_load(below + x + 1);
    const v128_t difference = wasm_v128_or(wasm_u8x16_sub_sat(p, q), wasm_u8x16_sub_sat(q, p));
    wasm_v128_store(row + x, wasm_v128_and(wasm_u8x16_add_sat(difference, lift), channels));
  }
  embossRow_c(row + x, below + x, width - x);
}

}  // namespace gfx
#endif
