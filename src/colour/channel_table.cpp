// The row kernels shared by the operations whose output channel depends only
// on the same input channel (contrast, and the contrast steps of the Sobel
// gradient and the halftone), and the search for a table's closed form.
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

#if GFX_X86_KERNELS
namespace {

// The table as sixteen 16-entry pieces for byte shuffles, each piece XORed
// with the one before it within its half. A shuffle gives 0 where the index
// byte is negative; counting an index down by 16 per piece (saturating), a
// byte n of the lower half reaches pieces 0 to n / 16 and no others, whose
// XOR is the piece of n. The upper half runs the same way with its top bit
// flipped. Gathers and a tree of byte blends were both slower than this.
struct ShuffleTable {
  __m256i piece[16];
};

GFX_TARGET_AVX2 ShuffleTable shuffleTableOf(const ChannelTable& table) {
  ShuffleTable t;
  for (int s = 0; s < 16; ++s) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.value + 16 * s));
    const __m128i before =
        s % 8 == 0 ? _mm_setzero_si128()
                   : _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.value + 16 * (s - 1)));
    t.piece[s] = _mm256_broadcastsi128_si256(_mm_xor_si128(piece, before));
  }
  return t;
}

GFX_TARGET_AVX2 void channelTableVectors_avx2(Pixel* row, size_t count, const ShuffleTable& t) {
  const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannelMask));
  const __m256i step = _mm256_set1_epi8(16);
  const __m256i topBit = _mm256_set1_epi8(static_cast<char>(0x80));
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    __m256i low = _mm256_loadu_si256(p);
    __m256i high = _mm256_xor_si256(low, topBit);
    __m256i lowOut = _mm256_shuffle_epi8(t.piece[0], low);
    __m256i highOut = _mm256_shuffle_epi8(t.piece[8], high);
    for (int s = 1; s < 8; ++s) {
      low = _mm256_subs_epi8(low, step);
      high = _mm256_subs_epi8(high, step);
      lowOut = _mm256_xor_si256(lowOut, _mm256_shuffle_epi8(t.piece[s], low));
      highOut = _mm256_xor_si256(highOut, _mm256_shuffle_epi8(t.piece[8 + s], high));
    }
    _mm256_storeu_si256(p, _mm256_and_si256(_mm256_xor_si256(lowOut, highOut), channels));
  }
}

// Blue and red sit in the 16-bit halves of (word & 0x00FF00FF), green and
// the top byte in those of (word >> 8 & 0x00FF00FF); a multiply-add with
// the multiplier in one half and 0 in the other gives one channel's
// product per 32-bit lane. The saturating packs then clamp to 0..255, and
// the first kExceptions exceptions replace the bytes they match.
template <int kExceptions>
GFX_TARGET_AVX2 void channelLineVectors_avx2(Pixel* row, size_t count, const ChannelLine& line) {
  const __m256i halves = _mm256_set1_epi32(0x00FF00FF);
  const __m256i lowHalf = _mm256_set1_epi32(line.multiplier);
  const __m256i highHalf =
      _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(line.multiplier) << 16));
  const __m256i offset = _mm256_set1_epi32(line.offset);
  const __m128i shift = _mm_cvtsi32_si128(line.shift);
  // After the packs each 128-bit lane holds four blues, four greens, four
  // reds and four zeros; this puts every pixel's bytes back together.
  const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                         5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannelMask));
  __m256i at[ChannelLine::kMaxExceptions], value[ChannelLine::kMaxExceptions];
  for (int e = 0; e < ChannelLine::kMaxExceptions; ++e) {
    at[e] = _mm256_set1_epi8(static_cast<char>(line.exceptionAt[e]));
    value[e] = _mm256_set1_epi8(static_cast<char>(line.exceptionValue[e]));
  }
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    const __m256i w = _mm256_loadu_si256(p);
    const __m256i blueRed = _mm256_and_si256(w, halves);
    const __m256i greenTop = _mm256_and_si256(_mm256_srli_epi32(w, 8), halves);
    const __m256i b = _mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, lowHalf), offset), shift);
    const __m256i g = _mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(greenTop, lowHalf), offset), shift);
    const __m256i r = _mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, highHalf), offset), shift);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, zero));
    __m256i out = _mm256_shuffle_epi8(bytes, order);
    if constexpr (kExceptions > 0) {
      for (int e = 0; e < kExceptions; ++e)
        out = _mm256_blendv_epi8(out, value[e], _mm256_cmpeq_epi8(w, at[e]));
      out = _mm256_and_si256(out, channels);
    }
    _mm256_storeu_si256(p, out);
  }
}

// channelLineVectors_avx2 on four pixels.
template <int kExceptions>
GFX_TARGET_SSE41 void channelLineVectors_sse41(Pixel* row, size_t count, const ChannelLine& line) {
  const __m128i halves = _mm_set1_epi32(0x00FF00FF);
  const __m128i lowHalf = _mm_set1_epi32(line.multiplier);
  const __m128i highHalf = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(line.multiplier) << 16));
  const __m128i offset = _mm_set1_epi32(line.offset);
  const __m128i shift = _mm_cvtsi32_si128(line.shift);
  const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i zero = _mm_setzero_si128();
  const __m128i channels = _mm_set1_epi32(static_cast<int>(kChannelMask));
  __m128i at[ChannelLine::kMaxExceptions], value[ChannelLine::kMaxExceptions];
  for (int e = 0; e < ChannelLine::kMaxExceptions; ++e) {
    at[e] = _mm_set1_epi8(static_cast<char>(line.exceptionAt[e]));
    value[e] = _mm_set1_epi8(static_cast<char>(line.exceptionValue[e]));
  }
  for (size_t i = 0; i < count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i);
    const __m128i w = _mm_loadu_si128(p);
    const __m128i blueRed = _mm_and_si128(w, halves);
    const __m128i greenTop = _mm_and_si128(_mm_srli_epi32(w, 8), halves);
    const __m128i b = _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(blueRed, lowHalf), offset), shift);
    const __m128i g = _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(greenTop, lowHalf), offset), shift);
    const __m128i r = _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(blueRed, highHalf), offset), shift);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, zero));
    __m128i out = _mm_shuffle_epi8(bytes, order);
    if constexpr (kExceptions > 0) {
      for (int e = 0; e < kExceptions; ++e) out = _mm_blendv_epi8(out, value[e], _mm_cmpeq_epi8(w, at[e]));
      out = _mm_and_si128(out, channels);
    }
    _mm_storeu_si128(p, out);
  }
}

}  // namespace

void channelTableRow_avx2(Pixel* row, size_t count, const ChannelTable& table) {
  runWithTail<8>(channelTableVectors_avx2, row, count, shuffleTableOf(table));
}

void channelLineRow_avx2(Pixel* row, size_t count, const ChannelLine& line) {
  // Contrast's lines have at most one exception; more take all the slots.
  switch (line.exceptions) {
    case 0:
      runWithTail<8>(channelLineVectors_avx2<0>, row, count, line);
      break;
    case 1:
      runWithTail<8>(channelLineVectors_avx2<1>, row, count, line);
      break;
    default:
      runWithTail<8>(channelLineVectors_avx2<ChannelLine::kMaxExceptions>, row, count, line);
      break;
  }
}

void channelLineRow_sse41(Pixel* row, size_t count, const ChannelLine& line) {
  switch (line.exceptions) {
    case 0:
      runWithTail<4>(channelLineVectors_sse41<0>, row, count, line);
      break;
    case 1:
      runWithTail<4>(channelLineVectors_sse41<1>, row, count, line);
      break;
    default:
      runWithTail<4>(channelLineVectors_sse41<ChannelLine::kMaxExceptions>, row, count, line);
      break;
  }
}
#endif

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
