// The monochrome halftone, four 3x3 cells (twelve columns) at a time.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "filters/halftone_patterns.h"

namespace gfx {
namespace {

// For each cell row j, byte `level` holds the cell columns that are white,
// as bits.
struct RowMasks {
  uint8_t level[3][16];
};

constexpr RowMasks rowMasks() {
  RowMasks m{};
  for (int j = 0; j < 3; ++j)
    for (int level = 0; level < 8; ++level) m.level[j][level] = whiteColumnsOf(level, j);
  return m;
}

alignas(16) constexpr RowMasks kRowMasks = rowMasks();

// The levels of four cells, one a lane, from the twelve words of the band's
// top row: each channel of the top-left words 0, 3, 6, 9 through the line,
// clamped; sums up to 765 divide by 96 exactly as (sum * 683) >> 16.
inline v128_t cellLevels(const Pixel* top, const ChannelLine& line) {
  const v128_t v0 = wasm_v128_load(top), v1 = wasm_v128_load(top + 4), v2 = wasm_v128_load(top + 8);
  const v128_t words = wasm_i32x4_shuffle(wasm_i32x4_shuffle(v0, v1, 0, 3, 6, 6), v2, 0, 1, 2, 5);
  const v128_t low = wasm_i32x4_splat(0xFF), zero = wasm_i32x4_splat(0);
  const v128_t multiplier = wasm_i32x4_splat(line.multiplier), offset = wasm_i32x4_splat(line.offset);
  // Kept beside its shifts, which LLVM 14 otherwise does lane by lane.
  auto shift = static_cast<uint32_t>(line.shift);
  __asm__ volatile("" : "+r"(shift));
  v128_t sum = zero;
  for (int channel = 0; channel < 3; ++channel) {
    const v128_t n = wasm_v128_and(wasm_u32x4_shr(words, 8 * channel), low);
    const v128_t v = wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_mul(n, multiplier), offset), shift);
    sum = wasm_i32x4_add(sum, wasm_i32x4_min(wasm_i32x4_max(v, zero), low));
  }
  return wasm_u32x4_shr(wasm_i32x4_mul(sum, wasm_i32x4_splat(683)), 16);
}

// Rows 0 .. rows - 1 of four cells; word k of output vector v is cell
// (4v + k) / 3, column (4v + k) % 3. White is every bit set.
inline void paintCells(Pixel* band, size_t stride, size_t rows, v128_t levels) {
  for (size_t j = 0; j < rows; ++j) {
    const v128_t masks = wasm_i8x16_swizzle(wasm_v128_load(kRowMasks.level[j]), levels);
    const v128_t cell[3] = {wasm_i32x4_shuffle(masks, masks, 0, 0, 0, 1), wasm_i32x4_shuffle(masks, masks, 1, 1, 2, 2),
                            wasm_i32x4_shuffle(masks, masks, 2, 3, 3, 3)};
    const v128_t column[3] = {wasm_i32x4_make(1, 2, 4, 1), wasm_i32x4_make(2, 4, 1, 2), wasm_i32x4_make(4, 1, 2, 4)};
    Pixel* out = band + j * stride;
    for (int v = 0; v < 3; ++v) {
      // Only the low byte of a lane holds the mask; the swizzle put the
      // level 0 entry into the others, which the column bits leave out.
      const v128_t bits = wasm_v128_and(cell[v], column[v]);
      wasm_v128_store(out + 4 * v, wasm_i32x4_eq(bits, column[v]));
    }
  }
}

}  // namespace

// Each group reads its top-left words before it writes, and later groups
// read only to its right. The last few columns go through a twelve-column
// copy, whose cells past the image are painted and dropped.
void halftoneBand_simd128(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch) {
  // A line with exceptions is left to the scalar kernel; the stretch by 2
  // has none.
  if (stretch.exceptions != 0) return halftoneBand_c(band, width, rows, stretch);
  size_t x = 0;
  for (; x + 12 <= width; x += 12) paintCells(band + x, width, rows, cellLevels(band + x, stretch));
  const size_t rest = width - x;
  if (rest == 0) return;
  alignas(16) Pixel copy[3][12] = {};
  for (size_t j = 0; j < rows; ++j)
    for (size_t i = 0; i < rest; ++i) copy[j][i] = band[j * width + x + i];
  paintCells(copy[0], 12, rows, cellLevels(copy[0], stretch));
  for (size_t j = 0; j < rows; ++j)
    for (size_t i = 0; i < rest; ++i) band[j * width + x + i] = copy[j][i];
}

}  // namespace gfx
#endif
