// blur: each pixel becomes the floored mean of itself and its right, lower
// and lower-right neighbours, in place in raster order, wrapping at the right
// and bottom edges.
#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The three channel sums packed at once: each sum is at most 1020, so 10 bits
// of headroom between the channels keep them apart.
constexpr uint64_t spread(Pixel p) {
  return (uint64_t{redOf(p)} << 32) | (uint64_t{greenOf(p)} << 16) | blueOf(p);
}

constexpr Pixel meanOfSpreadSum(uint64_t sum) {
  const auto r = static_cast<uint32_t>(sum >> 34) & 0xFFu;
  const auto g = static_cast<uint32_t>(sum >> 18) & 0xFFu;
  const auto b = static_cast<uint32_t>(sum >> 2) & 0xFFu;
  return packRgb(r, g, b);
}

}  // namespace

// `below` is the next row down, or row 0 for the last row (already rewritten
// in this sweep), or the row itself for an image one row high. Every read of
// a pixel happens before it is rewritten, except the wrapped ones in the last
// column, which read column 0 as already rewritten, as the raster order does.
uint32_t blurRow_c(Pixel* row, const Pixel* below, size_t width) {
  uint32_t changed = 0;
  const size_t last = width - 1;
  for (size_t x = 0; x < last; ++x) {
    const Pixel p = meanOfSpreadSum(spread(row[x]) + spread(row[x + 1]) + spread(below[x]) +
                                    spread(below[x + 1]));
    changed |= p ^ row[x];
    row[x] = p;
  }
  const Pixel p =
      meanOfSpreadSum(spread(row[last]) + spread(row[0]) + spread(below[last]) + spread(below[0]));
  changed |= p ^ row[last];
  row[last] = p;
  return changed;
}

void EffectContext::blur(int32_t passes) {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t pass = 0; pass < passes; ++pass) {
    uint32_t changed = 0;
    for (int32_t y = 0; y < height; ++y) {
      Pixel* row = pixels + static_cast<size_t>(y) * w;
      const Pixel* below = y + 1 < height ? row + w : pixels;
      changed |= k.blurRow(row, below, w);
    }
    // A pass is a fixed function of the image: once one changes nothing, so
    // would every later one.
    if (changed == 0) return;
  }
}

}  // namespace gfx
