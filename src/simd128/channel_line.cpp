// A channel curve in closed form on four pixels at a time (contrast, and the
// contrast steps of the Sobel gradient and the halftone).
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "common/row_tail.h"

namespace gfx {
namespace {

// Blue and red sit in the 16-bit halves of (word & 0x00FF00FF), green in
// those of (word >> 8 & 0x00FF00FF); a dot product with the multiplier in
// one half and 0 in the other gives one channel's product per lane. The
// saturating narrows clamp to 0..255, and the first kExceptions exceptions
// replace the bytes they match.
template <int kExceptions>
void channelLineVectors_simd128(Pixel* row, size_t count, const ChannelLine& line) {
  const v128_t halves = wasm_i32x4_splat(0x00FF00FF);
  const v128_t lowHalf = wasm_i32x4_splat(line.multiplier);
  const v128_t highHalf = wasm_i32x4_splat(static_cast<int32_t>(static_cast<uint32_t>(line.multiplier) << 16));
  const v128_t offset = wasm_i32x4_splat(line.offset);
  const auto lineShift = static_cast<uint32_t>(line.shift);
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t channels = wasm_i32x4_splat(static_cast<int32_t>(kChannelMask));
  v128_t at[ChannelLine::kMaxExceptions], value[ChannelLine::kMaxExceptions];
  for (int e = 0; e < ChannelLine::kMaxExceptions; ++e) {
    at[e] = wasm_i8x16_splat(static_cast<int8_t>(line.exceptionAt[e]));
    value[e] = wasm_i8x16_splat(static_cast<int8_t>(line.exceptionValue[e]));
  }
  for (size_t i = 0; i < count; i += 4) {
    // LLVM 14 hoists the splat of a loop-invariant shift count out of the
    // loop and then shifts lane by lane; a count it cannot see through keeps
    // the splat beside the shifts, where they become i32x4.shr_s.
    uint32_t shift = lineShift;
    __asm__ volatile("" : "+r"(shift));
    const v128_t w = wasm_v128_load(row + i);
    const v128_t blueRed = wasm_v128_and(w, halves);
    const v128_t greenTop = wasm_v128_and(wasm_u32x4_shr(w, 8), halves);
    const v128_t b = wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_dot_i16x8(blueRed, lowHalf), offset), shift);
    const v128_t g = wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_dot_i16x8(greenTop, lowHalf), offset), shift);
    const v128_t r = wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_dot_i16x8(blueRed, highHalf), offset), shift);
    // Four blues, four greens, four reds and four zeros, put back together
    // pixel by pixel.
    const v128_t bytes = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(b, g), wasm_i16x8_narrow_i32x4(r, zero));
    v128_t out = wasm_i8x16_shuffle(bytes, bytes, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    if constexpr (kExceptions > 0) {
      for (int e = 0; e < kExceptions; ++e) out = wasm_v128_bitselect(value[e], out, wasm_i8x16_eq(w, at[e]));
      out = wasm_v128_and(out, channels);
    }
    wasm_v128_store(row + i, out);
  }
}

}  // namespace

void channelLineRow_simd128(Pixel* row, size_t count, const ChannelLine& line) {
  // Contrast's lines have at most one exception; more take all the slots.
  switch (line.exceptions) {
    case 0:
      runWithTail<4>(channelLineVectors_simd128<0>, row, count, line);
      break;
    case 1:
      runWithTail<4>(channelLineVectors_simd128<1>, row, count, line);
      break;
    default:
      runWithTail<4>(channelLineVectors_simd128<ChannelLine::kMaxExceptions>, row, count, line);
      break;
  }
}

}  // namespace gfx
#endif
