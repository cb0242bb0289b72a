// grayscale: every pixel becomes the integer mean of its three channels.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

void grayscaleRow_c(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; ++i) row[i] = greyPixel(greyLevelOf(row[i]));
}

void EffectContext::grayscale() {
  if (pixelCount <= 0) return;
  rowKernels().grayscaleRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx
