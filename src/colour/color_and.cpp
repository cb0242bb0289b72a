// colorAnd: every word is ANDed with the mask over all 32 bits.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

void andRow_c(Pixel* row, size_t count, Pixel mask) {
  for (size_t i = 0; i < count; ++i) row[i] &= mask;
}

void EffectContext::colorAnd(uint32_t mask) {
  if (pixelCount <= 0) return;
  rowKernels().andRow(pixels, static_cast<size_t>(pixelCount), mask);
}

}  // namespace gfx
