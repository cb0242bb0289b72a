// The box blur's row, four pixels at a time.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
namespace gfx {
namespace {

// Floor of the mean of four words, per channel; the top byte becomes 0:
// blue and red summed in the 16-bit halves of each word, green in its place
// in 32 bits (at most 1020 << 8).
inline v128_t meanOfFour_simd128(v128_t a, v128_t b, v128_t c, v128_t d) {
  const v128_t blueRed = wasm_i32x4_splat(0x00FF00FF), green = wasm_i32x4_splat(0x0000FF00);
  const v128_t sumBlueRed = wasm_i16x8_add(wasm_i16x8_add(wasm_v128_and(a, blueRed), wasm_v128_and(b, blueRed)),
                                           wasm_i16x8_add(wasm_v128_and(c, blueRed), wasm_v128_and(d, blueRed)));
  const v128_t sumGreen = wasm_i32x4_add(wasm_i32x4_add(wasm_v128_and(a, green), wasm_v128_and(b, green)),
                                         wasm_i32x4_add(wasm_v128_and(c, green), wasm_v128_and(d, green)));
  return wasm_v128_or(wasm_u16x8_shr(sumBlueRed, 2), wasm_v128_and(wasm_u32x4_shr(sumGreen, 2), green));
}

}  // namespace

// As blurRow_c: the last column wraps to column 0, already rewritten.
uint32_t blurRow_simd128(Pixel* row, const Pixel* below, size_t width) {
  if (width < 5) return blurRow_c(row, below, width);
  v128_t changed = wasm_i32x4_splat(0);
  size_t x = 0;
  for (; x + 5 <= width; x += 4) {
    const v128_t here = wasm_v128_load(row + x);
    const v128_t p =
        meanOfFour_simd128(here, wasm_v128_load(row + x + 1), wasm_v128_load(below + x), wasm_v128_load(below + x + 1));
    changed = wasm_v128_or(changed, wasm_v128_xor(p, here));
    wasm_v128_store(row + x, p);
  }
  const size_t rest = width - x;
  Pixel here[5] = {}, down[5] = {};
  for (size_t t = 0; t < rest; ++t) {
    here[t] = row[x + t];
    down[t] = below[x + t];
  }
  here[rest] = row[0];
  down[rest] = below[0];
  alignas(16) Pixel result[4];
  wasm_v128_store(result, meanOfFour_simd128(wasm_v128_load(here), wasm_v128_load(here + 1), wasm_v128_load(down),
                                             wasm_v128_load(down + 1)));
  uint32_t tailChanged = 0;
  for (size_t t = 0; t < rest; ++t) {
    tailChanged |= result[t] ^ here[t];
    row[x + t] = result[t];
  }
  return (wasm_v128_any_true(changed) ? 1u : 0u) | tailChanged;
}

}  // namespace gfx
#endif
