// The row kernels shared by the operations whose output channel depends only
// on the same input channel (contrast, and the contrast steps of the Sobel
// gradient and the halftone), and the search for a table's closed form.
#ifndef GFX_VECTOR_PASS
#include <algorithm>
#include <limits>

#include "colour/contrast_table.h"
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"

namespace gfx {
namespace {

constexpr int64_t kUnbounded = int64_t{1} << 50;
// The vector kernels multiply signed 16-bit halves; with shifts up to 22 the
// offset of any table stays well inside 32 bits.
constexpr int64_t kMaxLineMultiplier = 32767;
constexpr int kMaxLineShift = 22;

// The values of offset that make the line give table[n] at every n, for a
// given multiplier and shift: each entry bounds n * multiplier + offset
// from below (unless it is 0, which the clamp also gives) and from above
// (unless it is 255).
struct OffsetRange {
  int64_t low = -kUnbounded;
  int64_t high = kUnbounded;
};

OffsetRange offsetRange(const ChannelTable& table, int64_t multiplier, int shift) {
  OffsetRange r;
  const int64_t unit = int64_t{1} << shift;
  for (int n = 0; n < 256; ++n) {
    const int64_t v = table.value[n];
    const int64_t product = n * multiplier;
    if (v > 0) r.low = std::max(r.low, v * unit - product);
    if (v < 255) r.high = std::min(r.high, (v + 1) * unit - 1 - product);
  }
  return r;
}

// By how much the offset range of `multiplier` is empty (negative where it
// is not), less that of multiplier + 1.
int64_t gapStep(const ChannelTable& table, int64_t multiplier, int shift) {
  OffsetRange r, next;
  const int64_t unit = int64_t{1} << shift;
  for (int n = 0; n < 256; ++n) {
    const int64_t v = table.value[n];
    const int64_t product = n * multiplier;
    if (v > 0) {
      r.low = std::max(r.low, v * unit - product);
      next.low = std::max(next.low, v * unit - product - n);
    }
    if (v < 255) {
      r.high = std::min(r.high, (v + 1) * unit - 1 - product);
      next.high = std::min(next.high, (v + 1) * unit - 1 - product - n);
    }
  }
  return (r.low - r.high) - (next.low - next.high);
}

// low is a maximum and high a minimum of lines in the multiplier, so the
// gap is convex in it: its smallest value is where its steps stop falling.
int64_t bestMultiplier(const ChannelTable& table, int shift, int64_t lowest, int64_t highest) {
  int64_t from = lowest, to = highest;
  while (from < to) {
    const int64_t mid = (from + to) / 2;
    if (gapStep(table, mid, shift) <= 0)
      to = mid;
    else
      from = mid + 1;
  }
  return from;
}

// Where no offset suits every entry, one that suits the most: each entry
// allows an interval of offsets, and the deepest overlap runs from the start
// of one of them to the next start or the nearest end; within it, the
// offset nearest 0.
int64_t offsetForMost(const ChannelTable& table, int64_t multiplier, int shift) {
  const int64_t unit = int64_t{1} << shift;
  int64_t starts[256], ends[256];
  for (int n = 0; n < 256; ++n) {
    const int64_t v = table.value[n];
    starts[n] = v > 0 ? v * unit - n * multiplier : -kUnbounded;
    ends[n] = v < 255 ? (v + 1) * unit - 1 - n * multiplier : kUnbounded;
  }
  std::sort(starts, starts + 256);
  std::sort(ends, ends + 256);
  int best = 0, open = 0;
  int64_t offset = 0;
  for (int i = 0, j = 0; i < 256; ++i) {
    while (j < 256 && ends[j] < starts[i]) {
      ++j;
      --open;
    }
    if (++open > best) {
      best = open;
      const int64_t nextStart = i + 1 < 256 ? starts[i + 1] - 1 : kUnbounded;
      offset = std::clamp<int64_t>(0, starts[i], std::max(starts[i], std::min(nextStart, ends[j])));
    }
  }
  return offset;
}

// The line of this multiplier, shift and offset with the entries it misses
// as exceptions, or false where they are too many or a sum could overflow.
bool lineWithExceptions(const ChannelTable& table, int64_t multiplier, int shift, int64_t offset,
                        ChannelLine& line) {
  constexpr int64_t kOffsetLimit = std::numeric_limits<int32_t>::max() - 255 * kMaxLineMultiplier;
  if (offset < -kOffsetLimit || offset > kOffsetLimit) return false;
  ChannelLine l{};
  l.multiplier = static_cast<int32_t>(multiplier);
  l.offset = static_cast<int32_t>(offset);
  l.shift = shift;
  for (uint32_t n = 0; n < 256; ++n) {
    if (l.lineAt(n) == table.value[n]) continue;
    if (l.exceptions == ChannelLine::kMaxExceptions) return false;
    l.exceptionAt[l.exceptions] = static_cast<uint8_t>(n);
    l.exceptionValue[l.exceptions++] = table.value[n];
  }
  for (int e = l.exceptions; e < ChannelLine::kMaxExceptions && l.exceptions > 0; ++e) {
    l.exceptionAt[e] = l.exceptionAt[0];
    l.exceptionValue[e] = l.exceptionValue[0];
  }
  line = l;
  return true;
}

}  // namespace

std::optional<ChannelLine> channelLineOf(const ChannelTable& table) {
  const ChannelTable& t = table;
  // The values first leave their start at n = first and last fall short of
  // their end at n = last. From first - 1 to last + 1 the line must rise by
  // more than their difference less one, and from first to last by less
  // than theirs plus one: bounds on the multiplier, and so on the shift.
  int first = 0, last = 255;
  while (first < 256 && t.value[first] == t.value[0]) ++first;
  while (last >= 0 && t.value[last] == t.value[255]) --last;
  const int64_t rise = static_cast<int64_t>(t.value[255]) - t.value[0] - 1;
  const int64_t run = std::min(last + 1, 255) - std::max(first - 1, 0);
  const bool inner = first < last && t.value[first] > 0 && t.value[last] < 255;
  // More bits of shift make a closer line, so the largest shift that the
  // bounds allow is tried first; failing an exact line there, a few smaller
  // ones, and the line with the fewest exceptions found on the way.
  std::optional<ChannelLine> best;
  int tried = 0;
  for (int shift = kMaxLineShift; shift >= 0 && tried < 4; --shift) {
    const int64_t unit = int64_t{1} << shift;
    const int64_t lowest = rise > 0 && run > 0 ? (rise * unit + run) / run : 0;
    if (lowest > kMaxLineMultiplier) continue;
    int64_t highest = kMaxLineMultiplier;
    if (inner)
      highest = std::min(highest, ((t.value[last] + 1 - t.value[first]) * unit - 1) / (last - first));
    ++tried;
    const int64_t multiplier = bestMultiplier(table, shift, lowest, std::max(lowest, highest));
    const OffsetRange r = offsetRange(table, multiplier, shift);
    ChannelLine line{};
    // Any offset in the range fits; the one nearest 0 keeps the sums small.
    if (r.low <= r.high &&
        lineWithExceptions(table, multiplier, shift, std::clamp<int64_t>(0, r.low, r.high), line) &&
        line.exceptions == 0)
      return line;
    // The best multiplier first, its neighbours only if it needs more than
    // one exception.
    for (const int64_t m : {multiplier, multiplier - 1, multiplier + 1}) {
      if (best && best->exceptions <= 1) break;
      if (m < 0 || m > kMaxLineMultiplier) continue;
      if (lineWithExceptions(table, m, shift, offsetForMost(table, m, shift), line) &&
          (!best || line.exceptions < best->exceptions))
        best = line;
    }
  }
  return best;
}

void channelTableRow_c(Pixel* row, size_t count, const ChannelTable& table) {
  for (size_t i = 0; i < count; ++i) row[i] = applyChannelTable(table, row[i]);
}

void channelLineRow_c(Pixel* row, size_t count, const ChannelLine& line) {
  for (size_t i = 0; i < count; ++i) {
    const Pixel p = row[i];
    row[i] = packRgb(line.at(redOf(p)), line.at(greenOf(p)), line.at(blueOf(p)));
  }
}

#if GFX_ARM_KERNELS
namespace {

struct TableQuarters {
  uint8x16x4_t quarter[4];
};

// A four-register lookup covers 64 entries and gives 0 for an index past
// them, which the extending lookups keep, so each byte takes its entry from
// the one quarter its index falls in.
void channelTableVectors_neon(Pixel* row, size_t count, const TableQuarters& t) {
  const uint8x16_t step = vdupq_n_u8(64);
  const uint32x4_t channels = vdupq_n_u32(kChannelMask);
  for (size_t i = 0; i < count; i += 4) {
    uint8x16_t index = vreinterpretq_u8_u32(vld1q_u32(row + i));
    uint8x16_t v = vqtbl4q_u8(t.quarter[0], index);
    for (int q = 1; q < 4; ++q) {
      index = vsubq_u8(index, step);
      v = vqtbx4q_u8(v, t.quarter[q], index);
    }
    vst1q_u32(row + i, vandq_u32(vreinterpretq_u32_u8(v), channels));
  }
}

}  // namespace

void channelTableRow_neon(Pixel* row, size_t count, const ChannelTable& table) {
  TableQuarters t;
  for (int q = 0; q < 4; ++q) t.quarter[q] = vld1q_u8_x4(table.value + 64 * q);
  runWithTail<4>(channelTableVectors_neon, row, count, t);
}
#endif

}  // namespace gfx

#define GFX_VECTOR_SOURCE "colour/channel_table.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

#if GFX_VECTOR_BITS == 256  // no effect reaches the table at other widths
// The table as sixteen 16-entry pieces for byte shuffles, each piece XORed
// with the one before it within its half. A shuffle gives 0 where the index
// byte is negative; counting an index down by 16 per piece (saturating), a
// byte n of the lower half reaches pieces 0 to n / 16 and no others, whose
// XOR is the piece of n. The upper half runs the same way with its top bit
// flipped. Gathers and a tree of byte blends were both slower than this.
struct ShuffleTable {
  V piece[16];
};

ShuffleTable shuffleTableOf(const ChannelTable& table) {
  ShuffleTable t;
  for (int s = 0; s < 16; ++s) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.value + 16 * s));
    const __m128i before =
        s % 8 == 0 ? _mm_setzero_si128() : _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.value + 16 * (s - 1)));
    t.piece[s] = eachLane(_mm_xor_si128(piece, before));
  }
  return t;
}

void channelTableVectors(Pixel* row, size_t count, const ShuffleTable& t) {
  const V channels = set32(kChannelMask);
  const V step = set8(16);
  const V topBit = set8(0x80);
  for (size_t i = 0; i < count; i += kLanes) {
    V low = loadWords(row + i);
    V high = bitXor(low, topBit);
    V lowOut = shuffleBytes(t.piece[0], low);
    V highOut = shuffleBytes(t.piece[8], high);
    for (int s = 1; s < 8; ++s) {
      low = subSaturatedI8(low, step);
      high = subSaturatedI8(high, step);
      lowOut = bitXor(lowOut, shuffleBytes(t.piece[s], low));
      highOut = bitXor(highOut, shuffleBytes(t.piece[8 + s], high));
    }
    storeWords(row + i, bitAnd(bitXor(lowOut, highOut), channels));
  }
}
#endif

// Blue and red sit in the 16-bit halves of (word & 0x00FF00FF), green and
// the top byte in those of (word >> 8 & 0x00FF00FF); a multiply-add with
// the multiplier in one half and 0 in the other gives one channel's
// product per 32-bit lane. The saturating packs then clamp to 0..255, and
// the first kExceptions exceptions replace the bytes they match.
template <int kExceptions>
void channelLineVectors(Pixel* row, size_t count, const ChannelLine& line) {
  const V halves = set32(0x00FF00FF);
  const V lowHalf = set32(static_cast<uint32_t>(line.multiplier));
  const V highHalf = set32(static_cast<uint32_t>(line.multiplier) << 16);
  const V offset = set32(static_cast<uint32_t>(line.offset));
  const ShiftCount shift = shiftCount(line.shift);
  const V zero = zeroVector();
  const V channels = set32(kChannelMask);
  V at[ChannelLine::kMaxExceptions], value[ChannelLine::kMaxExceptions];
  for (int e = 0; e < ChannelLine::kMaxExceptions; ++e) {
    at[e] = set8(line.exceptionAt[e]);
    value[e] = set8(line.exceptionValue[e]);
  }
  for (size_t i = 0; i < count; i += kLanes) {
    const V w = loadWords(row + i);
    const V blueRed = bitAnd(w, halves);
    const V greenTop = bitAnd(shiftRight32<8>(w), halves);
    const V b = shiftRightSigned32By(add32(mulAddPairs16(blueRed, lowHalf), offset), shift);
    const V g = shiftRightSigned32By(add32(mulAddPairs16(greenTop, lowHalf), offset), shift);
    const V r = shiftRightSigned32By(add32(mulAddPairs16(blueRed, highHalf), offset), shift);
    // After the packs each 128-bit lane holds four blues, four greens, four
    // reds and four zeros; the shuffle puts every pixel's bytes back together.
    V out = shuffleBytesBy<0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15>(
        packU16ToU8(packI32ToI16(b, g), packI32ToI16(r, zero)));
    if constexpr (kExceptions > 0) {
      for (int e = 0; e < kExceptions; ++e) out = replaceBytesWhereEqual(out, w, at[e], value[e]);
      out = bitAnd(out, channels);
    }
    storeWords(row + i, out);
  }
}

// Contrast's lines have at most one exception; more take all the slots.
void channelLineRow(Pixel* row, size_t count, const ChannelLine& line) {
  switch (line.exceptions) {
    case 0:
      runWithTail<kLanes>(channelLineVectors<0>, row, count, line);
      break;
    case 1:
      runWithTail<kLanes>(channelLineVectors<1>, row, count, line);
      break;
    default:
      runWithTail<kLanes>(channelLineVectors<ChannelLine::kMaxExceptions>, row, count, line);
      break;
  }
}

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

#if GFX_VECTOR_BITS == 256
void gfx::GFX_KERNEL(channelTableRow)(Pixel* row, size_t count, const ChannelTable& table) {
  runWithTail<GFX_WIDTH_NAMESPACE::kLanes>(GFX_WIDTH_NAMESPACE::channelTableVectors, row, count,
                                           GFX_WIDTH_NAMESPACE::shuffleTableOf(table));
}
#endif

void gfx::GFX_KERNEL(channelLineRow)(Pixel* row, size_t count, const ChannelLine& line) {
  GFX_WIDTH_NAMESPACE::channelLineRow(row, count, line);
}
#endif
