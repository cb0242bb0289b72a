// blur: each pixel becomes the floored mean of itself and its right, lower
// and lower-right neighbours, in place in raster order, wrapping at the right
// and bottom edges.
#ifndef GFX_VECTOR_PASS
#include <algorithm>
#include <cstring>

#include "common/row_kernels.h"
#include "common/simd.h"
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

// Blurs columns `from` .. width - 1 of a row; see blurRow_c.
uint32_t blurRowFrom_c(Pixel* row, const Pixel* below, size_t from, size_t width) {
  uint32_t changed = 0;
  const size_t last = width - 1;
  for (size_t x = from; x < last; ++x) {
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

}  // namespace

// `below` is the next row down, or row 0 for the last row (already rewritten
// in this sweep), or the row itself for an image one row high. Every read of
// a pixel happens before it is rewritten, except the wrapped ones in the last
// column, which read column 0 as already rewritten, as the raster order does.
uint32_t blurRow_c(Pixel* row, const Pixel* below, size_t width) { return blurRowFrom_c(row, below, 0, width); }

#if GFX_ARM_KERNELS
namespace {

// Floor of the mean of four bytes, per byte, through 16-bit sums.
GFX_INLINE_NEON uint8x16_t meanOfFour_neon(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint16x8_t low =
      vaddq_u16(vaddl_u8(vget_low_u8(a), vget_low_u8(b)), vaddl_u8(vget_low_u8(c), vget_low_u8(d)));
  const uint16x8_t high = vaddq_u16(vaddl_high_u8(a, b), vaddl_high_u8(c, d));
  return vshrn_high_n_u16(vshrn_n_u16(low, 2), high, 2);
}

GFX_INLINE_NEON uint8x16_t bytesAt(const Pixel* row, size_t x) {
  return vreinterpretq_u8_u32(vld1q_u32(row + x));
}

}  // namespace

// Four pixels at a time up to the last column, in place for the same reason
// as on x86: a block's loads come before its stores, and the next block's
// reads start at its first unwritten word.
uint32_t blurRow_neon(Pixel* row, const Pixel* below, size_t width) {
  const uint32x4_t channels = vdupq_n_u32(kChannelMask);
  uint32x4_t changed = vdupq_n_u32(0);
  size_t x = 0;
  for (; x + 5 <= width; x += 4) {
    const uint8x16_t here = bytesAt(row, x);
    const uint32x4_t p = vandq_u32(vreinterpretq_u32_u8(meanOfFour_neon(
                                       here, bytesAt(row, x + 1), bytesAt(below, x), bytesAt(below, x + 1))),
                                   channels);
    changed = vorrq_u32(changed, veorq_u32(p, vreinterpretq_u32_u8(here)));
    vst1q_u32(row + x, p);
  }
  const uint32_t vectorChanged = vmaxvq_u32(changed) != 0 ? 1u : 0u;
  return vectorChanged | blurRowFrom_c(row, below, x, width);
}
#endif

namespace {

uint32_t blurPass(const RowKernels& k, Pixel* pixels, size_t width, int32_t height) {
  uint32_t changed = 0;
  for (int32_t y = 0; y < height; ++y) {
    Pixel* row = pixels + static_cast<size_t>(y) * width;
    const Pixel* below = y + 1 < height ? row + width : pixels;
    changed |= k.blurRow(row, below, width);
  }
  return changed;
}

constexpr int32_t kPassesPerSweep = 4;

// Several passes in one sweep over memory, each a row behind the one before:
// pass p rewrites row y - p, reading rows y - p and y - p + 1, which pass
// p - 1 has just finished, and its last row reads its own row 0, as a sweep
// of its own would. Pass p's row 0 is rewritten by pass p + 1 before that, so
// a copy of it is kept in `savedRows` (count - 1 rows of scratch). For at
// least two rows and at most as many passes as rows.
void blurPasses(const RowKernels& k, Pixel* pixels, Pixel* savedRows, size_t width, int32_t height, int32_t count,
                uint32_t changed[kPassesPerSweep]) {
  auto rowAt = [&](int32_t y) { return pixels + static_cast<size_t>(y) * width; };
  auto savedRowOf = [&](int32_t pass) { return savedRows + static_cast<size_t>(pass) * width; };
  for (int32_t step = 0; step < height + count - 1; ++step) {
    for (int32_t pass = 0; pass < count; ++pass) {
      const int32_t y = step - pass;
      if (y < 0 || y >= height) continue;
      const bool lastPass = pass == count - 1;
      const Pixel* below = y + 1 < height ? rowAt(y + 1) : (lastPass ? pixels : savedRowOf(pass));
      changed[pass] |= k.blurRow(rowAt(y), below, width);
      if (y == 0 && !lastPass) std::memcpy(savedRowOf(pass), pixels, width * sizeof(Pixel));
    }
  }
}

}  // namespace

void EffectContext::blur(int32_t passes) {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  // A pass is a fixed function of the image: once one changes nothing, so
  // would every later one (and a pass after it changes nothing either).
  int32_t pass = 0;
  while (height >= 2 && passes - pass >= 2) {
    const int32_t count = std::min({kPassesPerSweep, passes - pass, height});
    uint32_t changed[kPassesPerSweep] = {};
    blurPasses(k, pixels, scratch, w, height, count, changed);
    pass += count;
    for (int32_t p = 0; p < count; ++p)
      if (changed[p] == 0) return;
  }
  for (; pass < passes; ++pass)
    if (blurPass(k, pixels, w, height) == 0) return;
}

}  // namespace gfx

#define GFX_VECTOR_SOURCE "filters/blur.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

// A column's two words, a pixel and the one below it, as their rounded-up
// byte means and their XOR, whose low bit in each byte tells where the mean
// rounded up.
struct ColumnPair {
  V mean, odd;
};

GFX_VECTOR_INLINE ColumnPair columnPair(V top, V bottom) {
  return {meanRoundedUpU8(top, bottom), bitXor(top, bottom)};
}

// Floor of the mean of two column pairs' four words, per channel; the top
// byte becomes 0. The rounded-up mean w of the two pairs' means is the floor
// when none of the three means rounded up, and one more otherwise, as the
// four bytes' sum is twice the sum of the two means less their round-ups
// (checked over every four bytes). Three byte means and some bit logic are
// fewer steps than widening the channels.
GFX_VECTOR_INLINE V meanOfColumnPairs(ColumnPair left, ColumnPair right) {
  const V roundedUp = bitAnd(bitOr(bitOr(left.odd, right.odd), bitXor(left.mean, right.mean)), set8(1));
  return bitAnd(sub8(meanRoundedUpU8(left.mean, right.mean), roundedUp), set32(kChannelMask));
}

GFX_VECTOR_INLINE V meanAt(const Pixel* row, const Pixel* below, size_t x) {
  return meanOfColumnPairs(columnPair(loadWords(row + x), loadWords(below + x)),
                           columnPair(loadWords(row + x + 1), loadWords(below + x + 1)));
}

// One block of the loop below: its mean from its own column pairs and the
// next block's, which it loads and hands on, stored over `here`.
GFX_VECTOR_INLINE void blurBlock(Pixel* row, const Pixel* below, size_t x, V here, ColumnPair left,
                                 V& nextHere, ColumnPair& next, V& difference) {
  nextHere = loadWords(row + x + kLanes);
  next = columnPair(nextHere, loadWords(below + x + kLanes));
  const V p = meanOfColumnPairs(left, {slideWords<1>(left.mean, next.mean), slideWords<1>(left.odd, next.odd)});
  difference = bitOr(difference, bitXor(p, here));
  storeWords(row + x, p);
}

// Whole vectors up to the last column, reading the row as it was before
// the sweep: a block's words are all loaded before the block to their left
// is stored. The right neighbours' column pairs are this block's and the
// next one's one word on, so each word is loaded once; two blocks a step,
// so that the words handed on change places instead of being copied, which
// cost about as much as the arithmetic. The loop stops short of the block
// that ends just before the last column; that block and the one between
// (if any) are both worked out before either is stored, the last over the
// columns they share, which both give the same values. Only the wrapped
// last column, which reads column 0 as already rewritten, goes the scalar
// way.
GFX_VECTOR_COLUMNS size_t blurVectors(Pixel* row, const Pixel* below, size_t width, uint32_t& changed) {
  changed = 0;
  if (width < kLanes + 1) return 0;
  const size_t end = width - 1 - kLanes;
  V difference = zeroVector();
  size_t x = 0;
  V here = loadWords(row), secondHere;
  ColumnPair left = columnPair(here, loadWords(below)), secondLeft;
  for (; x + 2 * kLanes <= end; x += 2 * kLanes) {
    blurBlock(row, below, x, here, left, secondHere, secondLeft, difference);
    blurBlock(row, below, x + kLanes, secondHere, secondLeft, here, left, difference);
  }
  if (x + kLanes <= end) {
    blurBlock(row, below, x, here, left, here, left, difference);
    x += kLanes;
  }
  const V endHere = loadWords(row + end);
  const V endMean = meanAt(row, below, end);
  difference = bitOr(difference, bitXor(endMean, endHere));
  if (x < end) {
    const V p = meanAt(row, below, x);
    difference = bitOr(difference, bitXor(p, here));
    storeWords(row + x, p);
  }
  storeWords(row + end, endMean);
  changed = anyBitSet(difference) ? 1u : 0u;
  return width - 1;
}

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

uint32_t gfx::GFX_KERNEL(blurRow)(Pixel* row, const Pixel* below, size_t width) {
  uint32_t changed = 0;
  const size_t done = GFX_WIDTH_NAMESPACE::blurVectors(row, below, width, changed);
  return changed | blurRowFrom_c(row, below, done, width);
}
#endif
