// pruneColor: posterise by clearing the low bits of every channel.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// Only the low five bits of the argument count. Shifting a channel right and
// back left by k clears its low k bits, and every channel for k >= 8; the
// top byte is always cleared, so the whole operation is one AND.
Pixel pruneMask(int32_t bits) {
  const uint32_t k = static_cast<uint32_t>(bits) & 31u;
  const uint32_t channel = k < 8 ? (0xFFu << k) & 0xFFu : 0u;
  return channel * 0x010101u;
}

}  // namespace

void EffectContext::pruneColor(int32_t bits) {
  if (pixelCount <= 0) return;
  rowKernels().andRow(pixels, static_cast<size_t>(pixelCount), pruneMask(bits));
}

}  // namespace gfx
