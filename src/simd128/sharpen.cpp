// Sharpen's two-row kernel on four pixels a vector, with a chunk's column
// sums kept in memory: the form the x86 kernels of src/filters/sharpen.cpp
// had before their sums slid along the row in registers. That shared body,
// compiled for SIMD128 (common/vector_widths.h), gives the same words but
// measured 1.4 to 2 times as slow in node at 4K (22 to 37 ms against 13
// to 14 ms for this kernel on Zen 5, and 33 against 23 ms with both in one
// process), likely because its two steps of sums, twelve vectors live at
// once, are more than the engine keeps in registers.
// Per column of the window, in 16-bit lanes: v5, the column's sum over the
// five rows, and d, three times its sum over the middle three rows minus
// v5; the weighted sum at column x is then 14 x centre + d[x-1] + d[x] +
// d[x+1] - v5[x-2] - v5[x+2].
// Two output rows share four of their six source rows, so they are done
// together in three planes of one pixel per 32-bit lane: planes 0 and 1 hold
// blue and red of rows 0 and 1 in the two halves of the lane, plane 2 the
// green of both rows.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include <cstring>

namespace gfx {
namespace {

constexpr int kChunk = 128;

// Column x of a row, for any x: offsets wrap modulo the width.
size_t wrappedColumn(int64_t x, int32_t width) {
  if (x >= 0 && x < width) return static_cast<size_t>(x);
  const int64_t m = x % width;
  return static_cast<size_t>(m < 0 ? m + width : m);
}

// Without a second output row, its sums are formed from a stand-in row and
// unused. Returns whether both rows are kept, which the column blocks then
// do as they load.
bool prepareVectorRows(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2],
                       const Pixel* source[6]) {
  for (int i = 0; i < 5; ++i) source[i] = rows[i];
  source[5] = out[1] != nullptr ? rows[5] : rows[4];
  return keep[0] != nullptr && keep[1] != nullptr;
}

// The kept rows' columns that the column blocks did not copy.
void keepEdgeColumns(const Pixel* const rows[6], Pixel* const keep[2], int32_t width, bool keeping) {
  const auto w = static_cast<size_t>(width);
  const size_t head = w < 8 ? w : 8, tail = w < 16 ? w : 16;
  for (int i = 0; i < 2; ++i) {
    if (keep[i] == nullptr) continue;
    if (!keeping) {
      std::memcpy(keep[i], rows[4 + i], w * sizeof(Pixel));
      continue;
    }
    std::memcpy(keep[i], rows[4 + i], head * sizeof(Pixel));
    std::memcpy(keep[i] + (w - tail), rows[4 + i] + (w - tail), tail * sizeof(Pixel));
  }
}

struct ColumnSums {
  static constexpr int kEntries = kChunk + 16;
  alignas(16) int32_t v5[3][kEntries];  // [plane][entry]; entry j is column x0 - 2 + j
  alignas(16) int32_t d[3][kEntries];
};

inline v128_t blueAndRed(v128_t v) { return wasm_v128_and(v, wasm_i32x4_splat(0x00FF00FF)); }

inline v128_t greenOfBoth(v128_t low, v128_t high) {
  const v128_t mask = wasm_i32x4_splat(0x0000FF00);
  return wasm_v128_or(wasm_u32x4_shr(wasm_v128_and(low, mask), 8), wasm_i32x4_shl(wasm_v128_and(high, mask), 8));
}

inline void storeEntries(ColumnSums& s, int plane, int32_t j, v128_t middle, v128_t outer) {
  wasm_v128_store(s.v5[plane] + j, wasm_i16x8_add(middle, outer));
  wasm_v128_store(s.d[plane] + j, wasm_i16x8_sub(wasm_i16x8_shl(middle, 1), outer));
}

template <bool kKeep>
inline void columnBlock(const Pixel* const p[6], ColumnSums& s, int32_t j, Pixel* const keep[2]) {
  v128_t v[6], br[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = wasm_v128_load(p[i]);
    if (kKeep && i >= 4) wasm_v128_store(keep[i - 4], v[i]);
    br[i] = blueAndRed(v[i]);
  }
  const v128_t shared = wasm_i16x8_add(br[2], br[3]);
  storeEntries(s, 0, j, wasm_i16x8_add(br[1], shared), wasm_i16x8_add(br[0], br[4]));
  storeEntries(s, 1, j, wasm_i16x8_add(shared, br[4]), wasm_i16x8_add(br[1], br[5]));
  v128_t g[5];
  for (int i = 0; i < 5; ++i) g[i] = greenOfBoth(v[i], v[i + 1]);
  storeEntries(s, 2, j, wasm_i16x8_add(wasm_i16x8_add(g[1], g[2]), g[3]), wasm_i16x8_add(g[0], g[4]));
}

void wrappedColumnBlock(const Pixel* const rows[6], ColumnSums& s, int32_t width, int32_t column, int32_t j) {
  Pixel gathered[6][4];
  for (int t = 0; t < 4; ++t) {
    const size_t x = wrappedColumn(int64_t{column} + t, width);
    for (int i = 0; i < 6; ++i) gathered[i][t] = rows[i][x];
  }
  const Pixel* const p[6] = {gathered[0], gathered[1], gathered[2], gathered[3], gathered[4], gathered[5]};
  columnBlock<false>(p, s, j, nullptr);
}

inline v128_t planeSums(const ColumnSums& s, int plane, int32_t i, v128_t centre) {
  const int32_t* d = s.d[plane];
  const int32_t* v5 = s.v5[plane];
  const v128_t near = wasm_i16x8_add(wasm_i16x8_add(wasm_v128_load(d + i + 1), wasm_v128_load(d + i + 2)),
                                     wasm_i16x8_add(wasm_v128_load(d + i + 3), wasm_i16x8_mul(centre, wasm_i16x8_splat(14))));
  const v128_t far = wasm_i16x8_add(wasm_v128_load(v5 + i), wasm_v128_load(v5 + i + 4));
  return wasm_i16x8_shr(wasm_i16x8_sub(near, far), 4);
}

// The narrows clamp to 0..255 and give blue and red of a row, then the green
// of both rows; the shuffles put each row's pixels back together.
inline void fourPixelsOfBoth(const ColumnSums& s, int32_t i, v128_t centre0, v128_t centre1, v128_t& out0,
                             v128_t& out1) {
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t green = planeSums(s, 2, i, greenOfBoth(centre0, centre1));
  const v128_t packed0 = wasm_u8x16_narrow_i16x8(planeSums(s, 0, i, blueAndRed(centre0)), green);
  const v128_t packed1 = wasm_u8x16_narrow_i16x8(planeSums(s, 1, i, blueAndRed(centre1)), green);
  out0 = wasm_i8x16_shuffle(packed0, zero, 0, 8, 1, 16, 2, 10, 3, 16, 4, 12, 5, 16, 6, 14, 7, 16);
  out1 = wasm_i8x16_shuffle(packed1, zero, 0, 9, 1, 16, 2, 11, 3, 16, 4, 13, 5, 16, 6, 15, 7, 16);
}

uint32_t storeOutputs(const ColumnSums& s, const Pixel* const centre[2], Pixel* const target[2], int32_t n) {
  const bool second = target[1] != nullptr;
  const Pixel* const centre1 = second ? centre[1] : centre[0];
  v128_t changed = wasm_i32x4_splat(0);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const v128_t here0 = wasm_v128_load(centre[0] + i);
    const v128_t here1 = wasm_v128_load(centre1 + i);
    v128_t p0, p1;
    fourPixelsOfBoth(s, i, here0, here1, p0, p1);
    changed = wasm_v128_or(changed, wasm_v128_xor(p0, here0));
    wasm_v128_store(target[0] + i, p0);
    if (second) {
      changed = wasm_v128_or(changed, wasm_v128_xor(p1, here1));
      wasm_v128_store(target[1] + i, p1);
    }
  }
  uint32_t tailChanged = 0;
  if (i < n) {
    // The last partial vector of both rows, worked out in a small buffer.
    const int32_t count = n - i;
    alignas(16) Pixel word[2][4] = {};
    for (int32_t t = 0; t < count; ++t) {
      word[0][t] = centre[0][i + t];
      word[1][t] = centre1[i + t];
    }
    v128_t p0, p1;
    fourPixelsOfBoth(s, i, wasm_v128_load(word[0]), wasm_v128_load(word[1]), p0, p1);
    wasm_v128_store(word[0], p0);
    wasm_v128_store(word[1], p1);
    for (int row = 0; row < 2 && target[row] != nullptr; ++row) {
      const Pixel* const before = row == 0 ? centre[0] + i : centre1 + i;
      for (int32_t t = 0; t < count; ++t) {
        tailChanged |= word[row][t] ^ before[t];
        target[row][i + t] = word[row][t];
      }
    }
  }
  return (wasm_v128_any_true(changed) ? 1u : 0u) | tailChanged;
}

template <bool kKeep>
uint32_t sharpenChunk(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width,
                      int32_t x0, int32_t n) {
  ColumnSums s;
  const int32_t entries = ((n + 3) & ~3) + 4;
  const int32_t first = x0 - 2;
  int32_t j = 0;
  for (; j < entries && first + j < 0; j += 4) wrappedColumnBlock(rows, s, width, first + j, j);
  const Pixel* r[6];
  for (int i = 0; i < 6; ++i) r[i] = rows[i] + first;
  for (; j < entries && first + j + 4 <= width; j += 4) {
    const Pixel* const p[6] = {r[0] + j, r[1] + j, r[2] + j, r[3] + j, r[4] + j, r[5] + j};
    Pixel* const kept[2] = {kKeep ? keep[0] + first + j : nullptr, kKeep ? keep[1] + first + j : nullptr};
    columnBlock<kKeep>(p, s, j, kept);
  }
  for (; j < entries; j += 4) wrappedColumnBlock(rows, s, width, first + j, j);
  const Pixel* const centre[2] = {rows[2] + x0, rows[3] + x0};
  Pixel* const target[2] = {out[0] + x0, out[1] != nullptr ? out[1] + x0 : nullptr};
  return storeOutputs(s, centre, target, n);
}

}  // namespace

uint32_t sharpenRows_simd128(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width) {
  const Pixel* source[6];
  const bool keeping = prepareVectorRows(rows, out, keep, source);
  uint32_t changed = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kChunk) {
    const int32_t n = width - x0 < kChunk ? width - x0 : kChunk;
    changed |= keeping ? sharpenChunk<true>(source, out, keep, width, x0, n)
                       : sharpenChunk<false>(source, out, keep, width, x0, n);
  }
  keepEdgeColumns(rows, keep, width, keeping);
  return changed;
}

}  // namespace gfx
#endif
