// The Sobel gradient's contrast step and window rows, four pixels at a time.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "common/row_tail.h"

namespace gfx {
namespace {

inline v128_t packedAt(const Pixel* row, size_t x) {
  return wasm_v128_and(wasm_v128_load(row + x), wasm_i32x4_splat(static_cast<int32_t>(kChannelMask)));
}

inline v128_t twice(v128_t v) { return wasm_i32x4_add(v, v); }

// Window rows: a, b, c on the output row, d, e, f below, g, h, i below that;
// every window of a vector is read before the vector is written, and later
// windows only look to the right. Returns how many pixels are done.
template <bool HasRow1, bool HasRow2>
size_t sobelVectors(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  const v128_t zero = wasm_i32x4_splat(0);
  size_t x = 0;
  for (; x + 6 <= width; x += 4) {
    const v128_t a = packedAt(row, x), b = packedAt(row, x + 1), c = packedAt(row, x + 2);
    const v128_t d = HasRow1 ? packedAt(below1, x) : zero, f = HasRow1 ? packedAt(below1, x + 2) : zero;
    const v128_t g = HasRow2 ? packedAt(below2, x) : zero, h = HasRow2 ? packedAt(below2, x + 1) : zero,
                 i = HasRow2 ? packedAt(below2, x + 2) : zero;
    const v128_t vertical = wasm_i32x4_sub(wasm_i32x4_add(wasm_i32x4_add(g, twice(h)), i),
                                           wasm_i32x4_add(wasm_i32x4_add(a, twice(b)), c));
    const v128_t horizontal = wasm_i32x4_sub(wasm_i32x4_add(wasm_i32x4_add(a, twice(d)), g),
                                             wasm_i32x4_add(wasm_i32x4_add(c, twice(f)), i));
    const v128_t magnitude = wasm_i32x4_add(wasm_i32x4_abs(vertical), wasm_i32x4_abs(horizontal));
    wasm_v128_store(row + x, greyOfLowBytes_simd128(magnitude));
  }
  return x;
}

// The stretch 4n - 383 clamped to 0..255 in saturating byte steps:
// 4 x (n - 96), plus 1 where n is at least 96.
void sobelStretchVectors(Pixel* row, size_t count) {
  const v128_t channels = wasm_i32x4_splat(static_cast<int32_t>(kChannelMask));
  for (size_t i = 0; i < count; i += 4) {
    const v128_t v = wasm_v128_load(row + i);
    const v128_t above = wasm_u8x16_sub_sat(v, wasm_i8x16_splat(96));
    const v128_t doubled = wasm_u8x16_add_sat(above, above);
    const v128_t one = wasm_u8x16_min(wasm_u8x16_sub_sat(v, wasm_i8x16_splat(95)), wasm_i8x16_splat(1));
    wasm_v128_store(row + i, wasm_v128_and(wasm_u8x16_add_sat(wasm_u8x16_add_sat(doubled, doubled), one), channels));
  }
}

}  // namespace

void sobelRow_simd128(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  const size_t done = below2 != nullptr   ? sobelVectors<true, true>(row, below1, below2, width)
                      : below1 != nullptr ? sobelVectors<true, false>(row, below1, nullptr, width)
                                          : sobelVectors<false, false>(row, nullptr, nullptr, width);
  // The scalar kernel from where the vectors stopped: its taps past the
  // right edge count as 0 there as here.
  sobelRow_c(row + done, below1 != nullptr ? below1 + done : nullptr, below2 != nullptr ? below2 + done : nullptr,
             width - done);
}

// Only ever called with the stretch's own table, which these steps compute.
void sobelStretchRow_simd128(Pixel* row, size_t count, const ChannelTable&) {
  runWithTail<4>(sobelStretchVectors, row, count);
}

}  // namespace gfx
#endif
