// sharpen: a 5x5 kernel (-1 on the outer ring, 2 on the inner ring, 16 at the
// centre, divided by 16), wrapping around at every edge, repeated.
#include <cstring>

#include "common/row_kernels.h"
#include "common/simd.h"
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

// Output columns x0 .. x0 + n - 1 (n at most kChunk) of one row, any
// columns, wrapping as needed.
uint32_t sharpenColumns_c(const Pixel* const rows[5], Pixel* out, int32_t width, int32_t x0, int32_t n) {
  uint64_t columns5[kChunk + 4];
  uint64_t columns3[kChunk + 4];
  for (int32_t i = 0; i < n + 4; ++i) {
    const size_t x = wrappedColumn(int64_t{x0} - 2 + i, width);
    const uint64_t inner = spread(rows[1][x]) + spread(rows[2][x]) + spread(rows[3][x]);
    columns3[i] = inner;
    columns5[i] = inner + spread(rows[0][x]) + spread(rows[4][x]);
  }
  uint32_t changed = 0;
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
  return changed;
}

}  // namespace

// `rows` are the source rows at offsets -2..2 from the output row (already
// wrapped); `out` receives the output row.
uint32_t sharpenRow_c(const Pixel* const rows[5], Pixel* out, int32_t width) {
  uint32_t changed = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kChunk)
    changed |= sharpenColumns_c(rows, out, width, x0, width - x0 < kChunk ? width - x0 : kChunk);
  return changed;
}

#if GFX_X86_KERNELS
namespace {

// Per column of the window, in 16-bit lanes: v5, the column's sum over the
// five rows; d, three times its sum over the middle three rows minus v5; f,
// d plus 14 times the centre pixel. The weighted sum at column x is then
// d[x-1] + f[x] + d[x+1] - v5[x-2] - v5[x+2]: five loads per output vector,
// the centre folded in. The channels are split by masks rather than widened
// by shuffles, which are the scarcer unit: plane 0 holds blue and red in the
// two halves of a 32-bit lane, plane 1 green (and 0), one pixel per lane.
// Entry j is column x0 - 2 + j.
struct ColumnSums {
  static constexpr int kEntries = kChunk + 16;
  alignas(32) int32_t v5[2][kEntries];
  alignas(32) int32_t d[2][kEntries];
  alignas(32) int32_t f[2][kEntries];
};

GFX_INLINE_AVX2 __m256i bluesAndReds(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF)); }
GFX_INLINE_AVX2 __m256i greens(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xFF));
}

// The ranges stay in 16 bits: v5 <= 1275, -510 <= d <= 1530, f <= 5100.
GFX_INLINE_AVX2 void storePlane_avx2(ColumnSums& s, int plane, int32_t j, __m256i r0, __m256i r1, __m256i r2,
                                     __m256i r3, __m256i r4) {
  const __m256i middle = _mm256_add_epi16(_mm256_add_epi16(r1, r2), r3);
  const __m256i outer = _mm256_add_epi16(r0, r4);
  const __m256i d = _mm256_sub_epi16(_mm256_slli_epi16(middle, 1), outer);
  _mm256_store_si256(reinterpret_cast<__m256i*>(s.v5[plane] + j), _mm256_add_epi16(middle, outer));
  _mm256_store_si256(reinterpret_cast<__m256i*>(s.d[plane] + j), d);
  _mm256_store_si256(reinterpret_cast<__m256i*>(s.f[plane] + j),
                     _mm256_add_epi16(d, _mm256_mullo_epi16(r2, _mm256_set1_epi16(14))));
}

// Entries j .. j + 7 from eight consecutive columns of each row.
GFX_INLINE_AVX2 void columnBlock_avx2(const Pixel* const p[5], ColumnSums& s, int32_t j) {
  __m256i v[5];
  for (int i = 0; i < 5; ++i) v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i]));
  storePlane_avx2(s, 0, j, bluesAndReds(v[0]), bluesAndReds(v[1]), bluesAndReds(v[2]), bluesAndReds(v[3]),
                  bluesAndReds(v[4]));
  storePlane_avx2(s, 1, j, greens(v[0]), greens(v[1]), greens(v[2]), greens(v[3]), greens(v[4]));
}

// The same from columns that may lie past either edge.
GFX_TARGET_AVX2 void wrappedColumnBlock_avx2(const Pixel* const rows[5], ColumnSums& s, int32_t width,
                                              int32_t column, int32_t j) {
  Pixel gathered[5][8];
  for (int t = 0; t < 8; ++t) {
    const size_t x = wrappedColumn(int64_t{column} + t, width);
    for (int i = 0; i < 5; ++i) gathered[i][t] = rows[i][x];
  }
  const Pixel* const p[5] = {gathered[0], gathered[1], gathered[2], gathered[3], gathered[4]};
  columnBlock_avx2(p, s, j);
}

GFX_INLINE_AVX2 __m256i entriesAt(const int32_t* entries, int32_t j) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries + j));
}

// One plane of outputs i .. i + 7, divided by 16 (a negative sum may round
// down instead of toward zero: it clamps to 0 either way).
GFX_INLINE_AVX2 __m256i planeSums_avx2(const ColumnSums& s, int plane, int32_t i) {
  const __m256i near = _mm256_add_epi16(
      _mm256_add_epi16(entriesAt(s.d[plane], i + 1), entriesAt(s.d[plane], i + 3)), entriesAt(s.f[plane], i + 2));
  const __m256i far = _mm256_add_epi16(entriesAt(s.v5[plane], i), entriesAt(s.v5[plane], i + 4));
  return _mm256_srai_epi16(_mm256_sub_epi16(near, far), 4);
}

// Unsigned saturation clamps to 0..255; per 128-bit lane the pack leaves
// four pixels' blue and red, then their green and 0, which one byte shuffle
// puts back into words.
GFX_INLINE_AVX2 __m256i eightPixels_avx2(const ColumnSums& s, int32_t i) {
  const __m256i packed = _mm256_packus_epi16(planeSums_avx2(s, 0, i), planeSums_avx2(s, 1, i));
  const __m256i order = _mm256_setr_epi8(0, 8, 1, -128, 2, 10, 3, -128, 4, 12, 5, -128, 6, 14, 7, -128, 0, 8, 1,
                                         -128, 2, 10, 3, -128, 4, 12, 5, -128, 6, 14, 7, -128);
  return _mm256_shuffle_epi8(packed, order);
}

// Output columns x0 .. x0 + n - 1 (n at most kChunk). Column blocks that
// reach past either edge gather their wrapped columns first; the last
// partial vector of outputs goes through a small buffer.
GFX_TARGET_AVX2 uint32_t sharpenChunk_avx2(const Pixel* const rows[5], Pixel* out, int32_t width, int32_t x0,
                                           int32_t n) {
  ColumnSums s;
  const int32_t entries = ((n + 7) & ~7) + 8;
  const int32_t first = x0 - 2;
  int32_t j = 0;
  for (; j < entries && first + j < 0; j += 8) wrappedColumnBlock_avx2(rows, s, width, first + j, j);
  const Pixel* const r0 = rows[0] + first;
  const Pixel* const r1 = rows[1] + first;
  const Pixel* const r2 = rows[2] + first;
  const Pixel* const r3 = rows[3] + first;
  const Pixel* const r4 = rows[4] + first;
  for (; j < entries && first + j + 8 <= width; j += 8) {
    const Pixel* const p[5] = {r0 + j, r1 + j, r2 + j, r3 + j, r4 + j};
    columnBlock_avx2(p, s, j);
  }
  for (; j < entries; j += 8) wrappedColumnBlock_avx2(rows, s, width, first + j, j);
  const Pixel* centre = rows[2] + x0;
  Pixel* target = out + x0;
  __m256i changed = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i p = eightPixels_avx2(s, i);
    changed = _mm256_or_si256(
        changed, _mm256_xor_si256(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + i))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), p);
  }
  uint32_t tailChanged = 0;
  if (i < n) {
    alignas(32) Pixel tail[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), eightPixels_avx2(s, i));
    for (int32_t t = 0; i + t < n; ++t) {
      tailChanged |= tail[t] ^ centre[i + t];
      target[i + t] = tail[t];
    }
  }
  return (_mm256_testz_si256(changed, changed) ? 0u : 1u) | tailChanged;
}

}  // namespace

uint32_t sharpenRow_avx2(const Pixel* const rows[5], Pixel* out, int32_t width) {
  uint32_t changed = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kChunk)
    changed |= sharpenChunk_avx2(rows, out, width, x0, width - x0 < kChunk ? width - x0 : kChunk);
  return changed;
}
#endif

namespace {

// One pass in place, for images at least five rows high. Output row y needs
// source rows y - 2 .. y + 2; by the time it is written, rows above y have
// been rewritten, so row y is copied into a ring of three rows just before
// (it is still in cache: the two rows above read it). Rows 0 and 1, which
// the last two rows read again, are saved first; rows height - 2 and
// height - 1, which the first two rows read, are rewritten last.
uint32_t sharpenPassInPlace(const RowKernels& k, Pixel* pixels, Pixel* scratch, int32_t width, int32_t height) {
  const auto w = static_cast<size_t>(width);
  auto rowAt = [w](Pixel* base, int32_t y) { return base + static_cast<size_t>(y) * w; };
  Pixel* const savedTop = rowAt(scratch, 3);
  std::memcpy(savedTop, pixels, 2 * w * sizeof(Pixel));
  uint32_t changed = 0;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(rowAt(scratch, y % 3), rowAt(pixels, y), w * sizeof(Pixel));
    const Pixel* rows[5];
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t u = y - 2 + i;
      if (u < 0)
        rows[i] = rowAt(pixels, u + height);
      else if (u <= y)
        rows[i] = rowAt(scratch, u % 3);
      else if (u < height)
        rows[i] = rowAt(pixels, u);
      else
        rows[i] = rowAt(savedTop, u - height);
    }
    changed |= k.sharpenRow(rows, rowAt(pixels, y), width);
  }
  return changed;
}

// Images of fewer than five rows read some rows for several offsets: the
// pass reads from a copy of the whole image.
uint32_t sharpenPassFromCopy(const RowKernels& k, Pixel* pixels, Pixel* scratch, int32_t width, int32_t height) {
  const auto w = static_cast<size_t>(width);
  std::memcpy(scratch, pixels, w * static_cast<size_t>(height) * sizeof(Pixel));
  uint32_t changed = 0;
  for (int32_t y = 0; y < height; ++y) {
    const Pixel* rows[5];
    for (int32_t dy = -2; dy <= 2; ++dy) {
      int32_t sourceRow = (y + dy) % height;
      if (sourceRow < 0) sourceRow += height;
      rows[dy + 2] = scratch + static_cast<size_t>(sourceRow) * w;
    }
    changed |= k.sharpenRow(rows, pixels + static_cast<size_t>(y) * w, width);
  }
  return changed;
}

}  // namespace

void EffectContext::sharpen(int32_t passes) {
  if (pixelCount <= 0) return;
  const RowKernels& k = rowKernels();
  for (int32_t pass = 0; pass < passes; ++pass) {
    const uint32_t changed = height >= 5 ? sharpenPassInPlace(k, pixels, scratch, width, height)
                                         : sharpenPassFromCopy(k, pixels, scratch, width, height);
    // A pass is a fixed function of the image: once one changes nothing, so
    // would every later one.
    if (changed == 0) return;
  }
}

}  // namespace gfx
