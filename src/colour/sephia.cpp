// sephia: a sepia tone in which the green row uses the new red and the blue
// row the new red and green, each before clamping.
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

#if GFX_X86_KERNELS
namespace {

// The exact fixed-point sums, eight pixels at a time in 32-bit lanes: each
// 55-bit weight is cut into four 14-bit limbs, so that a 16-bit multiply-add
// forms a limb's share of two terms at once; the limb sums are then carried
// down in 32 bits. floor(floor(a / m) / n) = floor(a / (m n)) makes the
// chain of shifts the exact floor of the whole sum divided by 2^55.
constexpr int kLimbBits = 14;

constexpr int32_t limb(uint64_t weight, int j) {
  return static_cast<int32_t>((weight >> (kLimbBits * j)) & ((uint64_t{1} << kLimbBits) - 1));
}
static_assert(kFractionBits <= 4 * kLimbBits && (kRedG >> (3 * kLimbBits)) < (uint64_t{1} << 15));

// Weights for the pair (first, second) in the 16-bit halves of one lane.
constexpr int32_t pairedLimbs(uint64_t first, uint64_t second, int j) {
  return static_cast<int32_t>((static_cast<uint32_t>(limb(second, j)) << 16) | static_cast<uint32_t>(limb(first, j)));
}

// floor((first * wFirst + second * wSecond + third * wThird) / 2^55), with
// `pair` holding first (low half) and second (high half) and `third` the
// third input, all at most 344.
GFX_INLINE_AVX2 __m256i exactWeightedSum_avx2(__m256i pair, __m256i third, uint64_t wFirst, uint64_t wSecond,
                                              uint64_t wThird) {
  __m256i carried = _mm256_setzero_si256();
  for (int j = 0; j < 4; ++j) {
    const __m256i share =
        _mm256_add_epi32(_mm256_madd_epi16(pair, _mm256_set1_epi32(pairedLimbs(wFirst, wSecond, j))),
                         _mm256_madd_epi16(third, _mm256_set1_epi32(limb(wThird, j))));
    carried = j == 0 ? share : _mm256_add_epi32(_mm256_srli_epi32(carried, kLimbBits), share);
  }
  return _mm256_srli_epi32(carried, kFractionBits - 3 * kLimbBits);
}

GFX_TARGET_AVX2 void sephiaVectors_avx2(Pixel* row, size_t count) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i highHalfByte = _mm256_set1_epi32(0x00FF0000);
  const __m256i maximum = _mm256_set1_epi32(255);
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    const __m256i v = _mm256_loadu_si256(p);
    const __m256i b = _mm256_and_si256(v, low);
    const __m256i gHigh = _mm256_and_si256(_mm256_slli_epi32(v, 8), highHalfByte);
    const __m256i rg = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 16), low), gHigh);
    const __m256i red = exactWeightedSum_avx2(rg, b, kRedR, kRedG, kRedB);
    const __m256i green = exactWeightedSum_avx2(_mm256_or_si256(red, gHigh), b, kGreenR, kGreenG, kGreenB);
    const __m256i blue =
        exactWeightedSum_avx2(_mm256_or_si256(red, _mm256_slli_epi32(green, 16)), b, kBlueR, kBlueG, kBlueB);
    const __m256i packed = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_min_epu32(red, maximum), 16),
                        _mm256_slli_epi32(_mm256_min_epu32(green, maximum), 8)),
        _mm256_min_epu32(blue, maximum));
    _mm256_storeu_si256(p, packed);
  }
}

}  // namespace

void sephiaRow_avx2(Pixel* row, size_t count) { runWithTail<8>(sephiaVectors_avx2, row, count); }
#endif

void EffectContext::sephia() {
  if (pixelCount <= 0) return;
  rowKernels().sephiaRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx
