// sobelGradient: a grey edge map of the packed 24-bit colour value, after a
// strong contrast stretch. The 3x3 window's top-left pixel is the output
// pixel; taps past the right or bottom edge count as 0.
#include "colour/contrast_table.h"
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr int32_t packed(Pixel p) { return static_cast<int32_t>(p & kChannelMask); }

// The magnitude is |vertical| + |horizontal| of the packed values, up to
// 6 x 0xFFFFFF; the grey level is the mean of its three low bytes, whatever
// lies in them.
constexpr Pixel sobelPixel(int32_t a, int32_t b, int32_t c, int32_t d, int32_t f, int32_t g,
                           int32_t h, int32_t i) {
  const int32_t vertical = (g + 2 * h + i) - (a + 2 * b + c);
  const int32_t horizontal = (a + 2 * d + g) - (c + 2 * f + i);
  const auto magnitude = static_cast<uint32_t>((vertical < 0 ? -vertical : vertical) +
                                               (horizontal < 0 ? -horizontal : horizontal));
  return greyPixel(greyLevelOf(magnitude));
}

int32_t tapOrZero(const Pixel* row, size_t x, size_t width) {
  return row != nullptr && x < width ? packed(row[x]) : 0;
}

// Window rows: a, b, c on the output row, d, e, f below, g, h, i below that.
// Each pixel is read before it is overwritten: later windows of this row
// only look to the right.
template <bool HasRow1, bool HasRow2>
void sobelRowWith(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  size_t x = 0;
  for (; x + 2 < width; ++x) {
    const int32_t d = HasRow1 ? packed(below1[x]) : 0, f = HasRow1 ? packed(below1[x + 2]) : 0;
    const int32_t g = HasRow2 ? packed(below2[x]) : 0, h = HasRow2 ? packed(below2[x + 1]) : 0,
                  i = HasRow2 ? packed(below2[x + 2]) : 0;
    row[x] = sobelPixel(packed(row[x]), packed(row[x + 1]), packed(row[x + 2]), d, f, g, h, i);
  }
  for (; x < width; ++x) {
    row[x] = sobelPixel(packed(row[x]), tapOrZero(row, x + 1, width), tapOrZero(row, x + 2, width),
                        tapOrZero(below1, x, width), tapOrZero(below1, x + 2, width),
                        tapOrZero(below2, x, width), tapOrZero(below2, x + 1, width),
                        tapOrZero(below2, x + 2, width));
  }
}

}  // namespace

// `below1` and `below2` are the next two rows, null past the bottom edge.
void sobelRow_c(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  if (below2 != nullptr)
    sobelRowWith<true, true>(row, below1, below2, width);
  else if (below1 != nullptr)
    sobelRowWith<true, false>(row, below1, nullptr, width);
  else
    sobelRowWith<false, false>(row, nullptr, nullptr, width);
}

void EffectContext::sobelGradient() {
  if (pixelCount <= 0) return;
  const RowKernels& k = rowKernels();
  k.channelTableRow(pixels, static_cast<size_t>(pixelCount), contrastTable(100.0f));
  // Rows are rewritten top to bottom in place: output row y reads rows y to
  // y + 2, and no later row reads row y.
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) {
    Pixel* row = pixels + static_cast<size_t>(y) * w;
    const Pixel* below1 = y + 1 < height ? row + w : nullptr;
    const Pixel* below2 = y + 2 < height ? row + 2 * w : nullptr;
    k.sobelRow(row, below1, below2, w);
  }
}

}  // namespace gfx
