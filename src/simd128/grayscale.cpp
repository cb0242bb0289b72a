// Grayscale on four pixels at a time.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "common/row_tail.h"

namespace gfx {
namespace {

constexpr bool thirdByMultiplyIsExact() {
  for (uint32_t sum = 0; sum <= 765; ++sum)
    if ((sum * 0xAAABu) >> 17 != sum / 3) return false;
  return true;
}
static_assert(thirdByMultiplyIsExact(), "the grey level must be the exact integer mean of every channel sum");

// Two pairwise widening adds give each lane's channel sum, and the multiply
// and shift divide it by 3 exactly; a multiply copies the level into the
// three channels.
void grayscaleVectors_simd128(Pixel* row, size_t count) {
  const v128_t channels = wasm_i32x4_splat(static_cast<int32_t>(kChannelMask));
  for (size_t i = 0; i < count; i += 4) {
    const v128_t bytes = wasm_v128_and(wasm_v128_load(row + i), channels);
    const v128_t sum = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(bytes));
    const v128_t level = wasm_u32x4_shr(wasm_i32x4_mul(sum, wasm_i32x4_splat(0xAAAB)), 17);
    wasm_v128_store(row + i, wasm_i32x4_mul(level, wasm_i32x4_splat(0x010101)));
  }
}

}  // namespace

void grayscaleRow_simd128(Pixel* row, size_t count) { runWithTail<4>(grayscaleVectors_simd128, row, count); }

}  // namespace gfx
#endif
