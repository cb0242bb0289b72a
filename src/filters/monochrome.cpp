// monochrome: a black-and-white ordered halftone in 3x3 cells, each painted
// with one of eight dot patterns chosen by its top-left pixel's brightness
// after a slight contrast stretch.
#include "colour/contrast_table.h"
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"
#include "filters/halftone_patterns.h"

namespace gfx {
namespace {

constexpr Pixel kWhite = 0xFFFFFFFFu;
constexpr Pixel kBlack = 0x00000000u;

// contrast(2) as a line: its table has this closed form at every channel
// value and no exceptions, as the tests check, so no call builds the table.
constexpr ChannelLine kStretchByTwo = {17045, -84230, 14, 0, {}, {}};

// Only the top-left pixel of a cell decides it and every pixel is then
// overwritten, so the contrast step is applied to those pixels alone.
uint32_t cellLevel(Pixel topLeft, const ChannelLine& stretch) {
  return (stretch.at(redOf(topLeft)) + stretch.at(greenOf(topLeft)) + stretch.at(blueOf(topLeft))) / 96u;
}

// The cells of a band from column x0 on, one at a time.
void halftoneCellsFrom(Pixel* band, size_t width, size_t rows, size_t x0, const ChannelLine& stretch) {
  for (; x0 < width; x0 += 3) {
    const uint8_t* pattern = kHalftonePatterns[cellLevel(band[x0], stretch)];
    const size_t columns = width - x0 < 3 ? width - x0 : 3;
    for (size_t j = 0; j < rows; ++j)
      for (size_t i = 0; i < columns; ++i) band[j * width + x0 + i] = pattern[3 * i + j] ? kWhite : kBlack;
  }
}

}  // namespace

ChannelLine stretchByTwoLine() { return kStretchByTwo; }

void halftoneBand_c(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch) {
  halftoneCellsFrom(band, width, rows, 0, stretch);
}

#if GFX_X86_KERNELS
namespace {

// For each cell row j and level, the cell columns that are white, as bits.
struct RowMasks {
  int32_t level[3][8];
};

constexpr RowMasks rowMasks() {
  RowMasks m{};
  for (int j = 0; j < 3; ++j)
    for (int level = 0; level < 8; ++level) m.level[j][level] = whiteColumnsOf(level, j);
  return m;
}

constexpr RowMasks kRowMasks = rowMasks();

// The levels of eight cells from their 24 pixels of the band's top row: the
// top-left words 0, 3, ..., 21 come out of the three vectors with one
// permutation, then each channel goes through the line and is clamped.
// Sums up to 765 divide by 96 exactly as (sum * 683) >> 16.
GFX_INLINE_AVX2 __m256i cellLevels_avx2(const Pixel* top, const ChannelLine& line) {
  const __m256i pick = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  const __m256i a =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)), pick);
  const __m256i b =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 8)), pick);
  const __m256i c =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 16)), pick);
  const __m256i words = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x38), c, 0xC0);
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i multiplier = _mm256_set1_epi32(line.multiplier);
  const __m256i offset = _mm256_set1_epi32(line.offset);
  const __m128i shift = _mm_cvtsi32_si128(line.shift);
  const __m256i zero = _mm256_setzero_si256();
  __m256i sum = zero;
  for (int channel = 0; channel < 3; ++channel) {
    const __m256i n = _mm256_and_si256(_mm256_srli_epi32(words, 8 * channel), low);
    const __m256i v = _mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(n, multiplier), offset), shift);
    sum = _mm256_add_epi32(sum, _mm256_min_epi32(_mm256_max_epi32(v, zero), low));
  }
  return _mm256_mulhi_epu16(sum, _mm256_set1_epi32(683));
}

// Row j of eight cells as three vectors of words: word k of vector v is cell
// (8v + k) / 3, column (8v + k) % 3.
GFX_INLINE_AVX2 void paintCellRow_avx2(Pixel* out, __m256i levels, int j) {
  const __m256i masks = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kRowMasks.level[j])), levels);
  const __m256i cell[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2),
                           _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                           _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
  const __m256i column[3] = {_mm256_setr_epi32(1, 2, 4, 1, 2, 4, 1, 2),
                             _mm256_setr_epi32(4, 1, 2, 4, 1, 2, 4, 1),
                             _mm256_setr_epi32(2, 4, 1, 2, 4, 1, 2, 4)};
  for (int v = 0; v < 3; ++v) {
    const __m256i bits = _mm256_and_si256(_mm256_permutevar8x32_epi32(masks, cell[v]), column[v]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * v), _mm256_cmpeq_epi32(bits, column[v]));
  }
}

}  // namespace

GFX_INLINE_AVX2 void paintCells_avx2(Pixel* band, size_t width, size_t rows, size_t x, __m256i levels) {
  for (size_t j = 0; j < rows; ++j) paintCellRow_avx2(band + j * width + x, levels, static_cast<int>(j));
}

// Eight cells (24 pixels) at a time; each group reads its top row before it
// writes, and the next group reads only to its right. The cells left over
// are done as one more group that ends as far right as the grid allows,
// overlapping the others: its levels are read before any group writes, and
// it paints the overlapped cells as they were already painted. Returns the
// columns done.
GFX_TARGET_AVX2 GFX_VECTOR_COLUMNS size_t halftoneVectors_avx2(Pixel* band, size_t width, size_t rows,
                                                               const ChannelLine& stretch) {
  // A line with exceptions is left to the scalar cells; the stretch by 2
  // has none.
  if (stretch.exceptions != 0 || width < 24) return 0;
  const size_t last = (width - 24) / 3 * 3;
  const __m256i lastLevels = cellLevels_avx2(band + last, stretch);
  for (size_t x = 0; x < last; x += 24)
    paintCells_avx2(band, width, rows, x, cellLevels_avx2(band + x, stretch));
  paintCells_avx2(band, width, rows, last, lastLevels);
  return last + 24;
}

void halftoneBand_avx2(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch) {
  halftoneCellsFrom(band, width, rows, halftoneVectors_avx2(band, width, rows, stretch), stretch);
}
#endif

void EffectContext::monochrome() {
  if (pixelCount <= 0) return;
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t y0 = 0; y0 < height; y0 += 3) {
    const auto rows = static_cast<size_t>(height - y0 < 3 ? height - y0 : 3);
    k.halftoneBand(pixels + static_cast<size_t>(y0) * w, w, rows, kStretchByTwo);
  }
}

}  // namespace gfx
