// cls: every word becomes 0, top byte included.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

void EffectContext::cls() {
  if (pixelCount <= 0) return;
  rowKernels().fillRow(pixels, static_cast<size_t>(pixelCount), 0u);
}

}  // namespace gfx
