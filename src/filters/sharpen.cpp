// sharpen: a 5x5 kernel (-1 on the outer ring, 2 on the inner ring, 16 at the
// centre, divided by 16), wrapping around at every edge, repeated.
#include <cstring>

#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The kernel is 14 x centre + 3 x (3x3 box) - (5x5 box), and both boxes are
// separable sums: column sums over the rows, then sums along the row. The
// three channels are summed at once in 16-bit lanes (a 5x5 box sum is at
// most 25 x 255 = 6375).
constexpr uint64_t spread(Pixel p) {
  return (uint64_t{redOf(p)} << 32) | (uint64_t{greenOf(p)} << 16) | blueOf(p);
}

constexpr int32_t lane(uint64_t sums, int shift) { return static_cast<int32_t>((sums >> shift) & 0xFFFFu); }

// The sum divided by 16 truncates toward zero; negative sums end at 0 anyway.
constexpr uint32_t sharpenedChannel(int32_t centre, int32_t box3, int32_t box5) {
  const int32_t sum = 14 * centre + 3 * box3 - box5;
  return sum < 0 ? 0u : minByte(static_cast<uint32_t>(sum >> 4));
}

// Column x of a row, for any x: offsets wrap modulo the width, so a narrow
// image reads the same column for several offsets.
size_t wrappedColumn(int64_t x, int32_t width) {
  if (x >= 0 && x < width) return static_cast<size_t>(x);
  const int64_t m = x % width;
  return static_cast<size_t>(m < 0 ? m + width : m);
}

constexpr int kChunk = 256;

}  // namespace

// `rows` are the source rows at offsets -2..2 from the output row (already
// wrapped); `out` receives the output row.
uint32_t sharpenRow_c(const Pixel* const rows[5], Pixel* out, int32_t width) {
  uint64_t columns5[kChunk + 4];
  uint64_t columns3[kChunk + 4];
  uint32_t changed = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kChunk) {
    const int32_t n = width - x0 < kChunk ? width - x0 : kChunk;
    for (int32_t i = 0; i < n + 4; ++i) {
      const size_t x = wrappedColumn(int64_t{x0} - 2 + i, width);
      const uint64_t inner = spread(rows[1][x]) + spread(rows[2][x]) + spread(rows[3][x]);
      columns3[i] = inner;
      columns5[i] = inner + spread(rows[0][x]) + spread(rows[4][x]);
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint64_t box5 = columns5[i] + columns5[i + 1] + columns5[i + 2] + columns5[i + 3] + columns5[i + 4];
      const uint64_t box3 = columns3[i + 1] + columns3[i + 2] + columns3[i + 3];
      const Pixel centre = rows[2][x0 + i];
      const Pixel p = packRgb(sharpenedChannel(static_cast<int32_t>(redOf(centre)), lane(box3, 32), lane(box5, 32)),
                              sharpenedChannel(static_cast<int32_t>(greenOf(centre)), lane(box3, 16), lane(box5, 16)),
                              sharpenedChannel(static_cast<int32_t>(blueOf(centre)), lane(box3, 0), lane(box5, 0)));
      changed |= p ^ centre;
      out[x0 + i] = p;
    }
  }
  return changed;
}

void EffectContext::sharpen(int32_t passes) {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t pass = 0; pass < passes; ++pass) {
    uint32_t changed = 0;
    for (int32_t y = 0; y < height; ++y) {
      const Pixel* rows[5];
      for (int32_t dy = -2; dy <= 2; ++dy) {
        int32_t sourceRow = (y + dy) % height;
        if (sourceRow < 0) sourceRow += height;
        rows[dy + 2] = pixels + static_cast<size_t>(sourceRow) * w;
      }
      changed |= k.sharpenRow(rows, scratch + static_cast<size_t>(y) * w, width);
    }
    // A pass is a fixed function of the image: once one changes nothing, so
    // would every later one.
    if (changed == 0) return;
    std::memcpy(pixels, scratch, static_cast<size_t>(pixelCount) * sizeof(Pixel));
  }
}

}  // namespace gfx
