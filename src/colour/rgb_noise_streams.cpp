// The strongest noise, where every pixel is picked, in sixteen streams of
// the sequence at once. One run of the sequence is a chain: each word waits
// on the one three places before it. Sixteen runs far apart, each started
// by a jump and laid across the lanes of the vectors, make every word of a
// vector independent of its neighbours, so a vector of sixteen new words is
// one add of two older vectors, with no shuffle at all; the numbers then
// come back to pixel order by one transpose per block of pixels.
#ifndef GFX_VECTOR_PASS
#include <cstring>

#include "colour/random_sequence.h"
#include "colour/rgb_noise.h"
#include "common/row_kernels.h"
#include "common/simd.h"

namespace gfx {

void everyPixelNoiseStreams_c(Pixel* pixels, size_t length, const SequenceJump& jump, uint32_t* state) {
  uint32_t next[2 * kSequenceLag - 1];
  std::memcpy(next, state, kSequenceLag * sizeof next[0]);
  for (size_t k = 0; k < kNoiseStreams; ++k) {
    std::memcpy(state, next, kSequenceLag * sizeof next[0]);
    if (k + 1 < kNoiseStreams) jumpWindow(next, jump);
    everyPixelNoiseFromState(pixels + k * length, length, state);
  }
}

}  // namespace gfx

#define GFX_VECTOR_SOURCE "colour/rgb_noise_streams.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

constexpr size_t kGroups = kNoiseStreams / kLanes;  // vectors a row of the streams
constexpr size_t kBatch = 16;                       // pixels a stream between row moves
constexpr size_t kRows = kSequenceLag + kNumbersPerPickedPixel * kBatch;
static_assert(kBatch % kLanes == 0);

using StreamRows = uint32_t[kRows][kNoiseStreams];

// Row t of every stream's window, `jump` after the window before it: the
// window's words extended to 61, then each jumped word a sum of 31 of them,
// every 31-word window of the extension being the next words' terms.
void startStreams(const uint32_t* state, const SequenceJump& jump, StreamRows& rows) {
  constexpr size_t kWindow = 2 * kSequenceLag;  // 61 words and one a vector may read
  alignas(64) uint32_t window[kWindow + 2] = {};
  alignas(64) uint32_t jumped[kWindow + 2] = {};
  std::memcpy(window, state, kSequenceLag * sizeof window[0]);
  for (size_t k = 0;; ++k) {
    for (size_t t = 0; t < kSequenceLag; ++t) rows[t][k] = window[t];
    if (k + 1 == kNoiseStreams) return;
    extendSequence_c(window, kSequenceLag, kWindow - 1);
    for (size_t t = 0; t < kSequenceLag; t += kLanes) {
      V sum = zeroVector();
      for (size_t j = 0; j < kSequenceLag; ++j)
        sum = add32(sum, mulLow32(set32(jump.coefficient[j]), loadWords(window + j + t)));
      storeWords(jumped + t, sum);
    }
    std::memcpy(window, jumped, kSequenceLag * sizeof window[0]);
  }
}

// Rows kSequenceLag .. kRows - 1 of the streams of one group, each the sum
// of the rows 3 and 31 before it. The three newest stay in registers, three
// rows a step so that each takes the place of the one three before it.
GFX_VECTOR_INLINE void extendStreams(StreamRows& rows, size_t column) {
  const auto older = [&rows, column](size_t t) { return loadAligned(rows[t - kSequenceLag] + column); };
  V a = loadAligned(rows[kSequenceLag - 3] + column);
  V b = loadAligned(rows[kSequenceLag - 2] + column);
  V c = loadAligned(rows[kSequenceLag - 1] + column);
  size_t t = kSequenceLag;
  for (; t + 3 <= kRows; t += 3) {
    a = add32(a, older(t));
    storeAligned(rows[t] + column, a);
    b = add32(b, older(t + 1));
    storeAligned(rows[t + 1] + column, b);
    c = add32(c, older(t + 2));
    storeAligned(rows[t + 2] + column, c);
  }
  for (; t < kRows; ++t) {
    const V made = add32(a, older(t));
    storeAligned(rows[t] + column, made);
    a = b;
    b = c;
    c = made;
  }
}

// (word >> 1) mod 127. With 2^8 = 2, 2^16 = 4 and 2^24 = 8 modulo 127, the
// number's bytes weighted 1, 2, 4, 8 sum (two multiply-adds) to at most
// 255 + 510 + 1020 + 8 * 127 = 2801 with the same remainder, and for such
// sums x / 127 is (x * 33027) >> 22.
constexpr bool quotientsBy127Hold(uint32_t largest) {
  for (uint32_t x = 0; x <= largest; ++x)
    if ((x * 33027) >> 22 != x / 127) return false;
  return true;
}
static_assert(quotientsBy127Hold(2801));

GFX_VECTOR_INLINE V numberModulo127(V word) {
  const V number = shiftRight32<1>(word);
#if GFX_WASM_KERNELS
  // SIMD128 has no byte multiply-add: the bytes weighted 1 and 2 in each
  // half by masks, a shift and an add, then the halves weighted 1 and 4.
  const V lowBytes = bitAnd(number, set32(0x00FF00FF));
  const V highBytes = bitAnd(shiftRight32<8>(number), set32(0x00FF00FF));
  const V sum = mulAddPairs16(add32(lowBytes, shiftLeft32<1>(highBytes)), set32(0x00040001));
#else
  const V sum = mulAddPairs16(mulAddPairsU8(number, set32(0x08040201)), set32(0x00010001));
#endif
  const V quotient = shiftRight32<6>(mulHighOfSmallWords(sum, set32(33027)));
  return sub32(sum, sub32(shiftLeft32<7>(quotient), quotient));
}

// The channel increments of one pixel of every stream of a group, from the
// pixel's first row; its numbers 2, 4 and 6 give red, green and blue.
GFX_VECTOR_INLINE V incrementsAt(const StreamRows& rows, size_t row, size_t column) {
  const V red = numberModulo127(loadAligned(rows[row + 2] + column));
  const V green = numberModulo127(loadAligned(rows[row + 4] + column));
  const V blue = numberModulo127(loadAligned(rows[row + 6] + column));
  return bitOr(bitOr(shiftLeft32<16>(red), shiftLeft32<8>(green)), blue);
}

// One batch of the group's streams: kLanes pixels of kLanes streams at a
// time, their increments turned from one stream a lane into one pixel a
// lane. Increments are below 128 and channels at most 255, so a saturating
// byte add is the clamp at 255; a picked pixel's top byte becomes 0.
GFX_VECTOR_INLINE void brightenBatch(Pixel* pixels, size_t length, size_t first, const StreamRows& rows,
                                     size_t column) {
  const V channels = set32(0x00FFFFFF);
  for (size_t block = 0; block < kBatch; block += kLanes) {
    V increments[kLanes];
    for (size_t i = 0; i < kLanes; ++i)
      increments[i] = incrementsAt(rows, kSequenceLag + kNumbersPerPickedPixel * (block + i), column);
    transposeWords(increments);
    // Every load before any store: the streams' pixels lie a whole number
    // of 4 KB apart for some lengths, and a load behind a store to such an
    // address waits for it.
    for (size_t i = 0; i < kLanes; ++i)
      increments[i] = addSaturatedU8(
          bitAnd(loadWords(pixels + (column + i) * length + first + block), channels), increments[i]);
    for (size_t i = 0; i < kLanes; ++i)
      storeWords(pixels + (column + i) * length + first + block, increments[i]);
  }
}

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(everyPixelNoiseStreams)(Pixel* pixels, size_t length, const SequenceJump& jump,
                                             uint32_t* state) {
  using namespace GFX_WIDTH_NAMESPACE;
  alignas(64) StreamRows rows;
  startStreams(state, jump, rows);
  for (size_t first = 0; first < length; first += kBatch) {
    for (size_t group = 0; group < kGroups; ++group) {
      extendStreams(rows, group * kLanes);
      brightenBatch(pixels, length, first, rows, group * kLanes);
    }
    // Whole vectors, as the next batch reads them: a loaded vector that a
    // copy's narrower stores wrote would wait for them to reach the cache.
    for (size_t t = 0; t < kSequenceLag; ++t)
      for (size_t column = 0; column < kNoiseStreams; column += kLanes)
        storeAligned(rows[t] + column, loadAligned(rows[kRows - kSequenceLag + t] + column));
  }
  for (size_t t = 0; t < kSequenceLag; ++t) state[t] = rows[t][kNoiseStreams - 1];
}
#endif
