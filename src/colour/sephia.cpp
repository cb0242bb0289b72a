// sephia: a sepia tone in which the green row uses the new red and the blue
// row the new red and green, each before clamping.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The weights are the doubles nearest to their decimals. All of them are at
// least 1/8, so each is an exact multiple of 2^-55, and every product and sum
// below (under 512) is exact in 64-bit fixed point with 55 fraction bits. The
// extended-precision sums are exact too, so truncating the fixed-point sum
// gives the same integers; double-precision sums would not (4, 11, 21 gives
// a red of exactly 14, which doubles round below 14).
constexpr int kFractionBits = 55;

constexpr uint64_t fixedWeight(double weight) {
  return static_cast<uint64_t>(weight * static_cast<double>(uint64_t{1} << kFractionBits));
}

constexpr bool isExactFixedWeight(double weight) {
  return static_cast<double>(fixedWeight(weight)) == weight * static_cast<double>(uint64_t{1} << kFractionBits);
}

constexpr double kWeights[9] = {0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131};
static_assert(isExactFixedWeight(kWeights[0]) && isExactFixedWeight(kWeights[1]) &&
              isExactFixedWeight(kWeights[2]) && isExactFixedWeight(kWeights[3]) &&
              isExactFixedWeight(kWeights[4]) && isExactFixedWeight(kWeights[5]) &&
              isExactFixedWeight(kWeights[6]) && isExactFixedWeight(kWeights[7]) &&
              isExactFixedWeight(kWeights[8]));

constexpr uint64_t kRedR = fixedWeight(kWeights[0]), kRedG = fixedWeight(kWeights[1]),
                   kRedB = fixedWeight(kWeights[2]);
constexpr uint64_t kGreenR = fixedWeight(kWeights[3]), kGreenG = fixedWeight(kWeights[4]),
                   kGreenB = fixedWeight(kWeights[5]);
constexpr uint64_t kBlueR = fixedWeight(kWeights[6]), kBlueG = fixedWeight(kWeights[7]),
                   kBlueB = fixedWeight(kWeights[8]);

uint32_t weightedSum(uint64_t a, uint64_t wa, uint64_t b, uint64_t wb, uint64_t c, uint64_t wc) {
  return static_cast<uint32_t>((a * wa + b * wb + c * wc) >> kFractionBits);
}

Pixel sephiaPixel(Pixel p) {
  const uint32_t r = redOf(p), g = greenOf(p), b = blueOf(p);
  const uint32_t red = weightedSum(r, kRedR, g, kRedG, b, kRedB);
  const uint32_t green = weightedSum(red, kGreenR, g, kGreenG, b, kGreenB);
  const uint32_t blue = weightedSum(red, kBlueR, green, kBlueG, b, kBlueB);
  return packRgb(minByte(red), minByte(green), minByte(blue));
}

}  // namespace

void sephiaRow_c(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; ++i) row[i] = sephiaPixel(row[i]);
}

#if GFX_X86_KERNELS || GFX_WASM_KERNELS  // for the vector body below
namespace {

// The exact sums without wide products. Each weight is its decimal
// d / 1000 plus a tiny error e / (1000 x 2^55), e a small integer, so a sum
// is (n + E / 2^55) / 1000 with n = the sum of d x input and E = the sum of
// e x input, |E| far below 2^55. Its floor is floor(n / 1000), less one when
// n is a multiple of 1000 and E is negative: floor((2n - [E < 0]) / 2000).
// Both n and E are 16-bit multiply-adds, and the division is a multiply.
constexpr int32_t decimalOf(double weight) { return static_cast<int32_t>(weight * 1000.0 + 0.5); }

// 1000 x weight - d x 2^55, exact modulo 2^64 and small, hence exact.
constexpr int32_t errorOf(uint64_t fixed, double weight) {
  return static_cast<int32_t>(
      static_cast<int64_t>(1000 * fixed - (static_cast<uint64_t>(decimalOf(weight)) << kFractionBits)));
}

struct DecimalRow {
  int32_t twiceDecimal[3];
  int32_t error[3];
};

constexpr DecimalRow decimalRow(int row) {
  const uint64_t fixed[9] = {kRedR, kRedG, kRedB, kGreenR, kGreenG, kGreenB, kBlueR, kBlueG, kBlueB};
  DecimalRow r{};
  for (int i = 0; i < 3; ++i) {
    r.twiceDecimal[i] = 2 * decimalOf(kWeights[3 * row + i]);
    r.error[i] = errorOf(fixed[3 * row + i], kWeights[3 * row + i]);
  }
  return r;
}

constexpr bool fitsMultiplyAdd(const DecimalRow& r) {
  for (int i = 0; i < 3; ++i)
    if (r.twiceDecimal[i] > 32767 || r.error[i] <= -32768 || r.error[i] > 32767) return false;
  return true;
}
constexpr bool errorNeverNegative(const DecimalRow& r) { return r.error[0] >= 0 && r.error[1] >= 0 && r.error[2] >= 0; }

constexpr DecimalRow kRedRow = decimalRow(0), kGreenRow = decimalRow(1), kBlueRow = decimalRow(2);
static_assert(fitsMultiplyAdd(kRedRow) && fitsMultiplyAdd(kGreenRow) && fitsMultiplyAdd(kBlueRow));
// Only the green row's red weight lies below its decimal, so only the green
// sum needs the sign of E, and that sign is one compare of its red term with
// the rest.
static_assert(errorNeverNegative(kRedRow) && errorNeverNegative(kBlueRow));
static_assert(kGreenRow.error[0] < 0 && kGreenRow.error[1] >= 0 && kGreenRow.error[2] >= 0);

// Multiply-add weights for a 32-bit lane holding two 16-bit inputs, or one
// input with a zero high half.
constexpr int32_t pairOf(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}
constexpr int32_t kRedFromRedGreen = pairOf(kRedRow.twiceDecimal[0], kRedRow.twiceDecimal[1]);
constexpr int32_t kRedFromBlue = kRedRow.twiceDecimal[2];
constexpr int32_t kGreenFromGreenBlue = pairOf(kGreenRow.twiceDecimal[1], kGreenRow.twiceDecimal[2]);
constexpr int32_t kGreenFromRed = kGreenRow.twiceDecimal[0];
constexpr int32_t kGreenErrorFromGreenBlue = pairOf(kGreenRow.error[1], kGreenRow.error[2]);
constexpr int32_t kGreenErrorFromRed = -kGreenRow.error[0];
constexpr int32_t kBlueFromRedBlue = pairOf(kBlueRow.twiceDecimal[0], kBlueRow.twiceDecimal[2]);
constexpr int32_t kBlueFromGreen = kBlueRow.twiceDecimal[1];

}  // namespace
#endif
#if GFX_ARM_KERNELS
namespace {

// The same exact fixed-point sums, four pixels at a time, with each weight
// cut at bit 32: inputs below 512 times high parts below 2^23 stay below
// 2^32, and the low parts' products are summed in 64-bit lanes. The whole
// sum is below 2^64, so its top 32 bits, the high sum plus the carry from
// the low sum, fit a lane, and shifting them by 23 more divides by 2^55.
static_assert(kFractionBits > 32 && (kRedG >> 32) < (uint64_t{1} << 23));

constexpr uint32_t lowPart(uint64_t weight) { return static_cast<uint32_t>(weight); }
constexpr uint32_t highPart(uint64_t weight) { return static_cast<uint32_t>(weight >> 32); }

GFX_INLINE_NEON uint32x4_t exactWeightedSum_neon(uint32x4_t a, uint64_t wa, uint32x4_t b, uint64_t wb,
                                                 uint32x4_t c, uint64_t wc) {
  const uint32x4_t high =
      vmlaq_n_u32(vmlaq_n_u32(vmulq_n_u32(a, highPart(wa)), b, highPart(wb)), c, highPart(wc));
  uint64x2_t low0 = vmull_n_u32(vget_low_u32(a), lowPart(wa));
  low0 = vmlal_n_u32(vmlal_n_u32(low0, vget_low_u32(b), lowPart(wb)), vget_low_u32(c), lowPart(wc));
  uint64x2_t low1 = vmull_high_n_u32(a, lowPart(wa));
  low1 = vmlal_high_n_u32(vmlal_high_n_u32(low1, b, lowPart(wb)), c, lowPart(wc));
  const uint32x4_t carry = vshrn_high_n_u64(vshrn_n_u64(low0, 32), low1, 32);
  return vshrq_n_u32(vaddq_u32(high, carry), kFractionBits - 32);
}

void sephiaVectors_neon(Pixel* row, size_t count) {
  const uint32x4_t low = vdupq_n_u32(0xFF), maximum = vdupq_n_u32(255);
  for (size_t i = 0; i < count; i += 4) {
    const uint32x4_t v = vld1q_u32(row + i);
    const uint32x4_t r = vandq_u32(vshrq_n_u32(v, 16), low), g = vandq_u32(vshrq_n_u32(v, 8), low),
                     b = vandq_u32(v, low);
    const uint32x4_t red = exactWeightedSum_neon(r, kRedR, g, kRedG, b, kRedB);
    const uint32x4_t green = exactWeightedSum_neon(red, kGreenR, g, kGreenG, b, kGreenB);
    const uint32x4_t blue = exactWeightedSum_neon(red, kBlueR, green, kBlueG, b, kBlueB);
    vst1q_u32(row + i, vorrq_u32(vorrq_u32(vshlq_n_u32(vminq_u32(red, maximum), 16),
                                           vshlq_n_u32(vminq_u32(green, maximum), 8)),
                                 vminq_u32(blue, maximum)));
  }
}

}  // namespace

void sephiaRow_neon(Pixel* row, size_t count) { runWithTail<4>(sephiaVectors_neon, row, count); }
#endif

void EffectContext::sephia() {
  if (pixelCount <= 0) return;
  rowKernels().sephiaRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx

#define GFX_VECTOR_SOURCE "colour/sephia.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

// Each sum waits on the one before it, so every term that does not is formed
// beside the red sum, and a new channel reaches the next division through
// one multiply-add and one add. With inputs of at most 344 and decimals
// summing to at most 1351 per row, 2n >> 4 is below 2^16, where
// (x * 33555) >> 22 is x / 125 exactly. The input shuffles spread red and
// green, and green and blue, into the low and high halves of each lane; the
// pack's unsigned saturation is the clamp to 255.
GFX_VECTOR_INLINE V halfThousandths(V twiceN) {
  return shiftRight32<6>(mulHighOfSmallWords(shiftRight32<4>(twiceN), set32(33555)));
}

GFX_VECTOR_INLINE V weighted(V pairs, int32_t weights) { return mulAddPairs16(pairs, set32(static_cast<uint32_t>(weights))); }

GFX_VECTOR_INLINE V sephiaVector(V v) {
  const V b = bitAnd(v, set32(0xFF));
  const V rg = shuffleBytesBy<2, -128, 1, -128, 6, -128, 5, -128, 10, -128, 9, -128, 14, -128, 13, -128>(v);
  const V gb = shuffleBytesBy<1, -128, 0, -128, 5, -128, 4, -128, 9, -128, 8, -128, 13, -128, 12, -128>(v);
  const V red = halfThousandths(add32(weighted(rg, kRedFromRedGreen), weighted(b, kRedFromBlue)));
  const V greenRest = weighted(gb, kGreenFromGreenBlue);
  const V errorRest = weighted(gb, kGreenErrorFromGreenBlue);
  const V errorNegative = greaterThan32(weighted(red, kGreenErrorFromRed), errorRest);
  const V green = halfThousandths(add32(add32(weighted(red, kGreenFromRed), greenRest), errorNegative));
  const V blueRest = weighted(bitOr(red, shiftLeft32<16>(b)), kBlueFromRedBlue);
  const V blue = halfThousandths(add32(weighted(green, kBlueFromGreen), blueRest));
  // The pack leaves per 128-bit lane four blue-green pairs, then four red-zero pairs.
  const V bytes = packU16ToU8(bitOr(blue, shiftLeft32<16>(green)), red);
  return shuffleBytesBy<0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15>(bytes);
}

// Two vectors a step: each vector's three sums form one long dependency
// chain, and a second chain in the same step keeps more of the multipliers
// busy.
void sephiaVectors(Pixel* row, size_t count) { eachVectorTwoAStep<sephiaVector>(row, count); }

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(sephiaRow)(Pixel* row, size_t count) {
  runWithTail<GFX_WIDTH_NAMESPACE::kLanes>(GFX_WIDTH_NAMESPACE::sephiaVectors, row, count);
}
#endif
