// contrast: pushes every channel away from (or towards) mid-grey by the
// square of (amount + 100) / 100.
#include <cmath>

#include "colour/contrast_table.h"
#include "common/extended_float.h"
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

// The result is defined by extended-precision arithmetic, rounded after every
// step in this exact order; the per-channel result depends on the channel
// alone, so 256 evaluations per call serve the whole image.
ChannelTable contrastTable(float amount) {
  using X = ExtendedFloat;
  // The factor is stored as single precision before it is squared: 40 gives
  // 1.39999998, not 1.4.
  const X factor = (X::fromFloat(amount) + X::fromInteger(100)).dividedBy(100).roundedToFloat();
  const X k = factor * factor;
  const X half = X::fromFloat(0.5f);
  const X full = X::fromInteger(255);
  ChannelTable table{};
  for (int n = 0; n < 256; ++n) {
    const X v = (((X::fromInteger(n).dividedBy(255) - half) * k) + half) * full;
    int64_t channel = 0;
    if (v.greaterThan(255))
      channel = 255;
    else if (!v.lessThan(0))
      channel = v.truncated();
    table.value[n] = static_cast<uint8_t>(channel);
  }
  return table;
}

void EffectContext::contrast(float amount) {
  // A NaN amount has no meaning; leave the image as it is.
  if (std::isnan(amount) || pixelCount <= 0) return;
  const ChannelTable table = contrastTable(amount);
  const RowKernels& k = rowKernels();
  const auto count = static_cast<size_t>(pixelCount);
  // The vector paths compute a line faster than they look bytes up. Every
  // single-precision factor's table has one, with at most one exception
  // (checked once over all of them); the lookup stays the general case.
  if (const std::optional<ChannelLine> line = channelLineOf(table))
    k.channelLineRow(pixels, count, *line);
  else
    k.channelTableRow(pixels, count, table);
}

}  // namespace gfx
