// sobelGradient: a grey edge map of the packed 24-bit colour value, after a
// strong contrast stretch. The 3x3 window's top-left pixel is the output
// pixel; taps past the right or bottom edge count as 0.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The contrast step with the amount 100 has the factor 4 exactly, and
// ((n / 255 - 0.5) x 4 + 0.5) x 255 = 4n - 382.5 is never within rounding of
// an integer, so its table is 4n - 383 clamped to 0..255: the same as the
// extended-precision contrast table, without building that on every call.
constexpr ChannelTable stretchTable() {
  ChannelTable table{};
  for (int n = 0; n < 256; ++n) table.value[n] = static_cast<uint8_t>(clampToByte(int32_t{4 * n - 383}));
  return table;
}

constexpr ChannelTable kStretchTable = stretchTable();

constexpr int32_t packed(Pixel p) { return static_cast<int32_t>(p & kChannelMask); }

// The magnitude is |vertical| + |horizontal| of the packed values, up to
// 6 x 0xFFFFFF; the grey level is the mean of its three low bytes, whatever
// lies in them.
constexpr Pixel sobelPixel(int32_t a, int32_t b, int32_t c, int32_t d, int32_t f, int32_t g, int32_t h,
                           int32_t i) {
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
void sobelRowWith(Pixel* row, const Pixel* below1, const Pixel* below2, size_t from, size_t width) {
  size_t x = from;
  for (; x + 2 < width; ++x) {
    const int32_t d = HasRow1 ? packed(below1[x]) : 0, f = HasRow1 ? packed(below1[x + 2]) : 0;
    const int32_t g = HasRow2 ? packed(below2[x]) : 0, h = HasRow2 ? packed(below2[x + 1]) : 0,
                  i = HasRow2 ? packed(below2[x + 2]) : 0;
    row[x] = sobelPixel(packed(row[x]), packed(row[x + 1]), packed(row[x + 2]), d, f, g, h, i);
  }
  for (; x < width; ++x) {
    row[x] = sobelPixel(packed(row[x]), tapOrZero(row, x + 1, width), tapOrZero(row, x + 2, width),
                        tapOrZero(below1, x, width), tapOrZero(below1, x + 2, width), tapOrZero(below2, x, width),
                        tapOrZero(below2, x + 1, width), tapOrZero(below2, x + 2, width));
  }
}

void sobelRowFrom_c(Pixel* row, const Pixel* below1, const Pixel* below2, size_t from, size_t width) {
  if (below2 != nullptr)
    sobelRowWith<true, true>(row, below1, below2, from, width);
  else if (below1 != nullptr)
    sobelRowWith<true, false>(row, below1, nullptr, from, width);
  else
    sobelRowWith<false, false>(row, nullptr, nullptr, from, width);
}

}  // namespace

// `below1` and `below2` are the next two rows, null past the bottom edge.
void sobelRow_c(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  sobelRowFrom_c(row, below1, below2, 0, width);
}

void sobelStretchRow_c(Pixel* row, size_t count, const ChannelTable& table) { channelTableRow_c(row, count, table); }

#if GFX_ARM_KERNELS
namespace {

GFX_INLINE_NEON int32x4_t packedAt_neon(const Pixel* row, size_t x) {
  return vreinterpretq_s32_u32(vandq_u32(vld1q_u32(row + x), vdupq_n_u32(kChannelMask)));
}

GFX_INLINE_NEON int32x4_t tapsOf_neon(int32x4_t left, int32x4_t middle, int32x4_t right) {
  return vaddq_s32(vaddq_s32(left, vaddq_s32(middle, middle)), right);
}

// The same 4n - 383 as on x86: the widening shift gives 4n, and the
// saturating narrow of the signed difference is the clamp to 0..255.
void sobelStretchVectors_neon(Pixel* row, size_t count) {
  const int16x8_t offset = vdupq_n_s16(383);
  const uint32x4_t channels = vdupq_n_u32(kChannelMask);
  for (size_t i = 0; i < count; i += 4) {
    const uint8x16_t v = vreinterpretq_u8_u32(vld1q_u32(row + i));
    const int16x8_t low = vsubq_s16(vreinterpretq_s16_u16(vshll_n_u8(vget_low_u8(v), 2)), offset);
    const int16x8_t high = vsubq_s16(vreinterpretq_s16_u16(vshll_high_n_u8(v, 2)), offset);
    vst1q_u32(row + i, vandq_u32(vreinterpretq_u32_u8(vqmovun_high_s16(vqmovun_s16(low), high)), channels));
  }
}

}  // namespace

// Four windows at a time while all their taps lie inside the row, in place
// for the same reason as on x86; a missing row below reads as zeros.
void sobelRow_neon(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  const int32x4_t zero = vdupq_n_s32(0);
  size_t x = 0;
  for (; x + 6 <= width; x += 4) {
    const int32x4_t a = packedAt_neon(row, x), b = packedAt_neon(row, x + 1), c = packedAt_neon(row, x + 2);
    const int32x4_t d = below1 ? packedAt_neon(below1, x) : zero,
                    f = below1 ? packedAt_neon(below1, x + 2) : zero;
    const int32x4_t g = below2 ? packedAt_neon(below2, x) : zero,
                    h = below2 ? packedAt_neon(below2, x + 1) : zero,
                    i = below2 ? packedAt_neon(below2, x + 2) : zero;
    const int32x4_t vertical = vsubq_s32(tapsOf_neon(g, h, i), tapsOf_neon(a, b, c));
    const int32x4_t horizontal = vsubq_s32(tapsOf_neon(a, d, g), tapsOf_neon(c, f, i));
    const int32x4_t magnitude = vaddq_s32(vabsq_s32(vertical), vabsq_s32(horizontal));
    vst1q_u32(row + x, greyOfLowBytes_neon(vreinterpretq_u32_s32(magnitude)));
  }
  sobelRowFrom_c(row, below1, below2, x, width);
}

void sobelStretchRow_neon(Pixel* row, size_t count, const ChannelTable&) {
  runWithTail<4>(sobelStretchVectors_neon, row, count);
}
#endif

void EffectContext::sobelGradient() {
  if (pixelCount <= 0) return;
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  auto rowAt = [&](int32_t y) { return pixels + static_cast<size_t>(y) * w; };
  const ChannelTable& stretch = kStretchTable;
  // Rows are stretched just before they first enter a window and rewritten
  // top to bottom in place: output row y reads rows y to y + 2, and no later
  // row reads row y. The image is thus read and written about once.
  for (int32_t y = 0; y < height && y < 2; ++y) k.sobelStretchRow(rowAt(y), w, stretch);
  for (int32_t y = 0; y < height; ++y) {
    if (y + 2 < height) k.sobelStretchRow(rowAt(y + 2), w, stretch);
    k.sobelRow(rowAt(y), y + 1 < height ? rowAt(y + 1) : nullptr, y + 2 < height ? rowAt(y + 2) : nullptr, w);
  }
}

}  // namespace gfx

#define GFX_VECTOR_SOURCE "filters/sobel_gradient.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

GFX_VECTOR_INLINE V packedAt(const Pixel* row, size_t x) { return bitAnd(loadWords(row + x), set32(kChannelMask)); }

GFX_VECTOR_INLINE V tapsOf(V left, V middle, V right) { return add32(add32(left, add32(middle, middle)), right); }

template <bool HasRow1, bool HasRow2>
GFX_VECTOR_INLINE V sobelWindows(const Pixel* row, const Pixel* below1, const Pixel* below2, size_t x) {
  const V zero = zeroVector();
  const V a = packedAt(row, x), b = packedAt(row, x + 1), c = packedAt(row, x + 2);
  const V d = HasRow1 ? packedAt(below1, x) : zero, f = HasRow1 ? packedAt(below1, x + 2) : zero;
  const V g = HasRow2 ? packedAt(below2, x) : zero, h = HasRow2 ? packedAt(below2, x + 1) : zero,
          i = HasRow2 ? packedAt(below2, x + 2) : zero;
  const V vertical = sub32(tapsOf(g, h, i), tapsOf(a, b, c));
  const V horizontal = sub32(tapsOf(a, d, g), tapsOf(c, f, i));
  return greyOfLowBytes(add32(abs32(vertical), abs32(horizontal)));
}

// Whole vectors of windows while all their taps lie inside the row; a
// block's loads come before its stores, and the next block's reads start to
// their right, so working in place is safe, and the block that ends where
// the taps do is worked out first and stored last, over columns it gives
// the same values. A missing row below reads as zeros.
template <bool HasRow1, bool HasRow2>
GFX_VECTOR_COLUMNS size_t sobelVectors(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  if (width < kLanes + 2) return 0;
  const size_t end = width - 2 - kLanes;
  const V last = sobelWindows<HasRow1, HasRow2>(row, below1, below2, end);
  for (size_t x = 0; x < end; x += kLanes) storeWords(row + x, sobelWindows<HasRow1, HasRow2>(row, below1, below2, x));
  storeWords(row + end, last);
  return width - 2;
}

size_t sobelColumns(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  if (below2 != nullptr) return sobelVectors<true, true>(row, below1, below2, width);
  if (below1 != nullptr) return sobelVectors<true, false>(row, below1, nullptr, width);
  return sobelVectors<false, false>(row, nullptr, nullptr, width);
}

#if GFX_VECTOR_BITS < 512  // AVX-512 measured no faster for the stretch
// The stretch table's closed form, 4n - 383 clamped to 0..255, in
// saturating bytes: 4(n - 96) + 1 from n = 96 on, 0 below (the tests
// compare it with the table on every path).
void sobelStretchVectors(Pixel* row, size_t count) {
  const V channels = set32(kChannelMask);
  for (size_t i = 0; i < count; i += kLanes) {
    const V v = loadWords(row + i);
    const V above = subSaturatedU8(v, set8(96));
    const V twice = addSaturatedU8(above, above);
    const V one = minU8(subSaturatedU8(v, set8(95)), set8(1));
    storeWords(row + i, bitAnd(addSaturatedU8(addSaturatedU8(twice, twice), one), channels));
  }
}
#endif

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(sobelRow)(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width) {
  sobelRowFrom_c(row, below1, below2, GFX_WIDTH_NAMESPACE::sobelColumns(row, below1, below2, width), width);
}

#if GFX_VECTOR_BITS < 512
void gfx::GFX_KERNEL(sobelStretchRow)(Pixel* row, size_t count, const ChannelTable&) {
  runWithTail<GFX_WIDTH_NAMESPACE::kLanes>(GFX_WIDTH_NAMESPACE::sobelStretchVectors, row, count);
}
#endif
#endif
