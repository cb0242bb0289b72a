// sephia: a sepia tone in which the green row uses the new red and the blue
// row the new red and green, each before clamping.
#include "common/row_kernels.h"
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

void EffectContext::sephia() {
  if (pixelCount <= 0) return;
  rowKernels().sephiaRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx
