// Grayscale on four pixels at a time.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "common/row_tail.h"

namespace gfx {
namespace {

// 0xAAAB is (2^17 + 1) / 3, so the shifted product overshoots sum / 3 too little to reach the next
// integer: 765 gives 33423615 >> 17 = 255.
constexpr bool thirdByMultiplyIsExact() {
  for (uint32_t sum = 0; sum <= 765; ++sum)
    if ((sum * 0xAAABu) >> 17 != sum / 3) return false;
  return true;
}
static_assert(thirdByMultiplyIsExact(), "the grey level must be the exact integer mean of every channel sum");

// Needs a count that is a multiple of four, since each step loads and stores four whole words.
void grayscaleVectors_simd128(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; i += 4) wasm_v128_store(row + i, greyOfLowBytes_simd128(wasm_v128_load(row + i)));
}

}  // namespace

void grayscaleRow_simd128(Pixel* row, size_t count) { runWithTail<4>(grayscaleVectors_simd128, row, count); }

}  // namespace gfx
#endif
