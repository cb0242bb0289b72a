// Sepia on four pixels at a time, by the exact decimal sums of the x86
// kernels (src/colour/sephia.cpp): each weight is its decimal d / 1000 plus a
// tiny error, so a channel is floor((2n - [E < 0]) / 2000) with n the sum of
// d x input and E that of the errors, both 16-bit dot products. The
// differential tests hold these words to the scalar kernel's.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "common/row_tail.h"

namespace gfx {
namespace {

constexpr int kFractionBits = 55;
constexpr double kWeights[9] = {0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131};

constexpr uint64_t fixedWeight(double weight) {
  return static_cast<uint64_t>(weight * static_cast<double>(uint64_t{1} << kFractionBits));
}
constexpr int32_t decimalOf(double weight) { return static_cast<int32_t>(weight * 1000.0 + 0.5); }
// 1000 x weight - d x 2^55, exact modulo 2^64 and small, hence exact.
constexpr int32_t errorOf(double weight) {
  return static_cast<int32_t>(static_cast<int64_t>(
      1000 * fixedWeight(weight) - (static_cast<uint64_t>(decimalOf(weight)) << kFractionBits)));
}
constexpr int32_t twiceDecimal(int i) { return 2 * decimalOf(kWeights[i]); }
constexpr int32_t errorAt(int i) { return errorOf(kWeights[i]); }

constexpr bool fitsDotProducts() {
  for (int i = 0; i < 9; ++i)
    if (twiceDecimal(i) > 32767 || errorAt(i) <= -32768 || errorAt(i) > 32767) return false;
  return true;
}
static_assert(fitsDotProducts());
// Only the green row's red weight lies below its decimal, so only the green
// sum needs the sign of E: one compare of its red term with the rest.
static_assert(errorAt(0) >= 0 && errorAt(1) >= 0 && errorAt(2) >= 0 && errorAt(6) >= 0 && errorAt(7) >= 0 &&
              errorAt(8) >= 0);
static_assert(errorAt(3) < 0 && errorAt(4) >= 0 && errorAt(5) >= 0);

// Dot-product weights for a lane holding two 16-bit inputs, or one input
// with a zero high half.
constexpr int32_t pairOf(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}
constexpr int32_t kRedFromRedGreen = pairOf(twiceDecimal(0), twiceDecimal(1));
constexpr int32_t kRedFromBlue = twiceDecimal(2);
constexpr int32_t kGreenFromGreenBlue = pairOf(twiceDecimal(4), twiceDecimal(5));
constexpr int32_t kGreenFromRed = twiceDecimal(3);
constexpr int32_t kGreenErrorFromGreenBlue = pairOf(errorAt(4), errorAt(5));
constexpr int32_t kGreenErrorFromRed = -errorAt(3);
constexpr int32_t kBlueFromRedBlue = pairOf(twiceDecimal(6), twiceDecimal(8));
constexpr int32_t kBlueFromGreen = twiceDecimal(7);

// With inputs of at most 344, 2n >> 4 is below 2^16, where
// (x * 33555) >> 22 is x / 125 exactly.
inline v128_t halfThousandths(v128_t twiceN) {
  return wasm_u32x4_shr(wasm_i32x4_mul(wasm_u32x4_shr(twiceN, 4), wasm_i32x4_splat(33555)), 22);
}

inline v128_t weighted(v128_t pairs, int32_t weights) { return wasm_i32x4_dot_i16x8(pairs, wasm_i32x4_splat(weights)); }

inline v128_t sephiaFour(v128_t v) {
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t b = wasm_v128_and(v, wasm_i32x4_splat(0xFF));
  // Red and green, and green and blue, into the low and high halves of each lane.
  const v128_t rg = wasm_i8x16_shuffle(v, zero, 2, 16, 1, 16, 6, 16, 5, 16, 10, 16, 9, 16, 14, 16, 13, 16);
  const v128_t gb = wasm_i8x16_shuffle(v, zero, 1, 16, 0, 16, 5, 16, 4, 16, 9, 16, 8, 16, 13, 16, 12, 16);
  const v128_t red = halfThousandths(wasm_i32x4_add(weighted(rg, kRedFromRedGreen), weighted(b, kRedFromBlue)));
  const v128_t greenRest = weighted(gb, kGreenFromGreenBlue);
  const v128_t errorRest = weighted(gb, kGreenErrorFromGreenBlue);
  const v128_t errorNegative = wasm_i32x4_gt(weighted(red, kGreenErrorFromRed), errorRest);
  const v128_t green =
      halfThousandths(wasm_i32x4_add(wasm_i32x4_add(weighted(red, kGreenFromRed), greenRest), errorNegative));
  const v128_t blueRest = weighted(wasm_v128_or(red, wasm_i32x4_shl(b, 16)), kBlueFromRedBlue);
  const v128_t blue = halfThousandths(wasm_i32x4_add(weighted(green, kBlueFromGreen), blueRest));
  // The narrow's unsigned saturation is the clamp to 255; it leaves four
  // blue-green pairs, then four red-zero pairs.
  const v128_t bytes = wasm_u8x16_narrow_i16x8(wasm_v128_or(blue, wasm_i32x4_shl(green, 16)), red);
  return wasm_i8x16_shuffle(bytes, bytes, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
}

void sephiaVectors_simd128(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; i += 4) wasm_v128_store(row + i, sephiaFour(wasm_v128_load(row + i)));
}

}  // namespace

void sephiaRow_simd128(Pixel* row, size_t count) { runWithTail<4>(sephiaVectors_simd128, row, count); }

}  // namespace gfx
#endif
