// flipH, flipV, flipHV: mirror the image. Swapping words in place gives the
// same image as writing every pixel back from a copy, without the copy.
#include <utility>

#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {

void reverseRow_c(Pixel* row, size_t count) {
  if (count < 2) return;
  for (size_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(row[i], row[j]);
}

void swapRows_c(Pixel* a, Pixel* b, size_t count) {
  for (size_t i = 0; i < count; ++i) std::swap(a[i], b[i]);
}

void EffectContext::flipH() {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) k.reverseRow(pixels + static_cast<size_t>(y) * w, w);
}

void EffectContext::flipV() {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    k.swapRows(pixels + static_cast<size_t>(top) * w, pixels + static_cast<size_t>(bottom) * w, w);
}

// Turning by 180 degrees sends linear index i to pixelCount - 1 - i.
void EffectContext::flipHV() {
  if (pixelCount <= 0) return;
  rowKernels().reverseRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx
