// emboss: each pixel becomes 128 + |pixel - lower-right neighbour| per
// channel; the last row and column keep their words.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr uint32_t embossedChannel(uint32_t a, uint32_t b) {
  return minByte((a > b ? a - b : b - a) + 128u);
}

}  // namespace

// In place: each pixel reads only itself and the next row, which this sweep
// rewrites later, so the result equals working from a copy.
void embossRow_c(Pixel* row, const Pixel* below, size_t width) {
  for (size_t x = 0; x + 1 < width; ++x) {
    const Pixel p = row[x], q = below[x + 1];
    row[x] = packRgb(embossedChannel(redOf(p), redOf(q)), embossedChannel(greenOf(p), greenOf(q)),
                     embossedChannel(blueOf(p), blueOf(q)));
  }
}

void EffectContext::emboss() {
  if (width < 2 || height < 2) return;
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y + 1 < height; ++y) {
    Pixel* row = pixels + static_cast<size_t>(y) * w;
    k.embossRow(row, row + w, w);
  }
}

}  // namespace gfx
