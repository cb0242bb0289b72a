// fill: every word becomes the given value, all 32 bits.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

void fillRow_c(Pixel* row, size_t count, Pixel value) {
  for (size_t i = 0; i < count; ++i) row[i] = value;
}

void EffectContext::fill(uint32_t value) {
  if (pixelCount <= 0) return;
  rowKernels().fillRow(pixels, static_cast<size_t>(pixelCount), value);
}

}  // namespace gfx
