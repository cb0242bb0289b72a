// brightness: adds one limited amount to every channel.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The amount is limited to -127..127: -128 gives -127, not -128.
int32_t limitDelta(int32_t delta) {
  if (delta > 127) return 127;
  if (delta < -127) return -127;
  return delta;
}

ChannelTable brightnessTable(int32_t delta) {
  ChannelTable table{};
  for (int32_t n = 0; n < 256; ++n) table.value[n] = static_cast<uint8_t>(clampToByte(n + delta));
  return table;
}

}  // namespace

void EffectContext::brightness(int32_t delta) {
  if (pixelCount <= 0) return;
  const ChannelTable table = brightnessTable(limitDelta(delta));
  rowKernels().channelTableRow(pixels, static_cast<size_t>(pixelCount), table);
}

}  // namespace gfx
