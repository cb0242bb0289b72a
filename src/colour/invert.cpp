// invert: each channel v becomes 255 - v; the top byte is kept.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

void xorRow_c(Pixel* row, size_t count, Pixel bits) {
  for (size_t i = 0; i < count; ++i) row[i] ^= bits;
}

void EffectContext::invert() {
  if (pixelCount <= 0) return;
  rowKernels().xorRow(pixels, static_cast<size_t>(pixelCount), kChannelMask);
}

}  // namespace gfx
