// contrast: pushes every channel away from (or towards) mid-grey by the
// square of (amount + 100) / 100.
#include <cmath>
#include <cstring>

#include "colour/contrast_table.h"
#include "common/extended_float.h"
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

namespace {

// One channel exactly as defined: extended-precision arithmetic, rounded
// after every step in this order.
uint8_t contrastChannel(int n, const ExtendedFloat& k) {
  using X = ExtendedFloat;
  const X v = (((X::fromInteger(n).dividedBy(255) - X::fromFloat(0.5f)) * k) + X::fromFloat(0.5f)) *
              X::fromInteger(255);
  if (v.greaterThan(255)) return 255;
  if (v.lessThan(0)) return 0;
  return static_cast<uint8_t>(v.truncated());
}

// Doubles carry the same steps to within 1e-11 of the exact value wherever
// it is below 256 (the worst case is the cancellation at n = 127 and 128,
// which leaves 2^-45 of relative error), and the extended result is closer
// still; so a double more than 1e-9 from every integer, and from 0 and 255,
// already gives the channel, and only the others need the exact steps.
constexpr double kMargin = 1e-9;

}  // namespace

ChannelTable contrastTableOfFactor(float factor) {
  const ExtendedFloat f = ExtendedFloat::fromFloat(factor);
  const ExtendedFloat k = f * f;
  // Exact: a float's square fits in a double's significand.
  const double kd = static_cast<double>(factor) * static_cast<double>(factor);
  ChannelTable table{};
  for (int n = 0; n < 256; ++n) {
    const double v = ((n / 255.0 - 0.5) * kd + 0.5) * 255.0;
    const double below = std::floor(v);
    if (v > 255.0 + kMargin)
      table.value[n] = 255;
    else if (v < -kMargin)
      table.value[n] = 0;
    else if (v - below > kMargin && below + 1.0 - v > kMargin && below >= 0.0)
      table.value[n] = static_cast<uint8_t>(below);
    else
      table.value[n] = contrastChannel(n, k);
  }
  return table;
}

float contrastFactor(float amount) {
  using X = ExtendedFloat;
  // The factor is stored as single precision before it is squared: 40 gives
  // 1.39999998, not 1.4.
  return (X::fromFloat(amount) + X::fromInteger(100)).dividedBy(100).roundedToFloat().toFloat();
}

// The per-channel result depends on the channel alone, so 256 evaluations
// per call serve the whole image.
ChannelTable contrastTable(float amount) { return contrastTableOfFactor(contrastFactor(amount)); }

namespace {

// Hosts apply the same amount frame after frame, and on a small image
// building the table and finding its line costs more than applying it; both
// depend on the factor alone, so the last one is kept. Calls never overlap,
// and a zero-initialised object needs no constructor at load.
struct ContrastCurve {
  bool known;
  bool hasLine;
  uint32_t factorBits;
  ChannelLine line;
  ChannelTable table;
};
ContrastCurve lastCurve;

const ContrastCurve& curveOfFactor(float factor) {
  uint32_t bits = 0;
  std::memcpy(&bits, &factor, sizeof bits);
  if (!lastCurve.known || lastCurve.factorBits != bits) {
    lastCurve.table = contrastTableOfFactor(factor);
    const std::optional<ChannelLine> line = channelLineOf(lastCurve.table);
    lastCurve.hasLine = line.has_value();
    if (line) lastCurve.line = *line;
    lastCurve.factorBits = bits;
    lastCurve.known = true;
  }
  return lastCurve;
}

}  // namespace

void EffectContext::contrast(float amount) {
  // A NaN amount has no meaning; leave the image as it is.
  if (std::isnan(amount) || pixelCount <= 0) return;
  const ContrastCurve& curve = curveOfFactor(contrastFactor(amount));
  const RowKernels& k = rowKernels();
  const auto count = static_cast<size_t>(pixelCount);
  // The vector paths compute a line faster than they look bytes up. Every
  // single-precision factor's table has one, with at most one exception
  // (checked once over all of them); the lookup stays the general case.
  if (curve.hasLine)
    k.channelLineRow(pixels, count, curve.line);
  else
    k.channelTableRow(pixels, count, curve.table);
}

}  // namespace gfx
