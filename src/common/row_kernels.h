// Row kernels: the inner loops of every operation. Each has a portable scalar
// version (suffix _c), which defines the result; faster versions for other
// instruction sets must produce exactly the same words. The operations call
// them through the table that rowKernels() picks once.
//
// Images have no gap between rows, so a per-pixel operation runs as one long
// row over the whole image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pixel.h"

namespace gfx {

// Divisibility by a divisor fixed for a call, without dividing: for
// d = odd x 2^shift, n is a multiple of d exactly when n times the inverse
// of odd modulo 2^32, rotated right by shift, is at most (2^32 - 1) / d.
struct DivisibilityTest {
  uint32_t inverse;
  uint32_t shift;
  uint32_t limit;

  explicit DivisibilityTest(uint32_t divisor);
  bool divides(uint32_t n) const {
    const uint32_t product = n * inverse;
    const uint32_t rotated = shift == 0 ? product : (product >> shift) | (product << (32 - shift));
    return rotated <= limit;
  }
};

// A channel curve in closed form: clamp((n * multiplier + offset) >> shift)
// to 0..255 for n = 0..255, with multiplier 0..32767 so that vector kernels
// can multiply 16-bit halves, and offset small enough that no sum overflows;
// except at up to kMaxExceptions channel values, which have values of their
// own (unused slots repeat a used one, so a kernel may apply all of them).
struct ChannelLine {
  static constexpr int kMaxExceptions = 4;

  int32_t multiplier;
  int32_t offset;
  int32_t shift;
  int32_t exceptions;
  uint8_t exceptionAt[kMaxExceptions];
  uint8_t exceptionValue[kMaxExceptions];

  uint32_t lineAt(uint32_t n) const {
    const int32_t v = (static_cast<int32_t>(n) * multiplier + offset) >> shift;
    return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
  }
  uint32_t at(uint32_t n) const {
    for (int e = 0; e < exceptions; ++e)
      if (n == exceptionAt[e]) return exceptionValue[e];
    return lineAt(n);
  }
};

struct RowKernels {
  const char* name;

  void (*fillRow)(Pixel* row, size_t count, Pixel value);
  void (*andRow)(Pixel* row, size_t count, Pixel mask);
  void (*xorRow)(Pixel* row, size_t count, Pixel bits);
  void (*brightnessRow)(Pixel* row, size_t count, int32_t delta);
  void (*channelTableRow)(Pixel* row, size_t count, const ChannelTable& table);
  // The same for a table that has a closed form.
  void (*channelLineRow)(Pixel* row, size_t count, const ChannelLine& line);
  void (*grayscaleRow)(Pixel* row, size_t count);
  void (*sephiaRow)(Pixel* row, size_t count);

  void (*reverseRow)(Pixel* row, size_t count);
  void (*swapRows)(Pixel* a, Pixel* b, size_t count);

  // The filters' row kernels return a non-zero word when they changed any
  // word, so that repeated passes can stop once the image has settled.
  uint32_t (*blurRow)(Pixel* row, const Pixel* below, size_t width);
  // Two output rows from their six source rows; out[1] may be null. keep[i],
  // unless null, receives a copy of rows[4 + i].
  uint32_t (*sharpenRows)(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width);
  void (*embossRow)(Pixel* row, const Pixel* below, size_t width);
  // One band of monochrome cells (`rows` of 1 to 3 rows of `width` pixels):
  // each cell's level from its top-left pixel after `stretch`, then its dot
  // pattern.
  void (*halftoneBand)(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch);
  // The Sobel gradient's contrast step; `table` is that step's channel table.
  void (*sobelStretchRow)(Pixel* row, size_t count, const ChannelTable& table);
  void (*sobelRow)(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
  // The index of the first word whose number (the word shifted right by
  // one) passes `pick`, or `count` if none does: the noise's scan for the
  // next picked pixel.
  size_t (*firstPicked)(const uint32_t* words, size_t count, const DivisibilityTest& pick);
  // The noise generator's block step: words[i] = words[i - 3] + words[i - 31]
  // for i from `from` (at least 37) up to `to`.
  void (*extendSequence)(uint32_t* words, size_t from, size_t to);
  // The strongest noise, where every pixel is picked: pixel j takes the
  // numbers of words[7j] .. words[7j + 6].
  void (*everyPixelNoiseRow)(Pixel* pixels, size_t count, const uint32_t* words);

  // The whole soft glow for a radius of 1 to 255: stamping the bright
  // samples into a glow map and brightening every pixel by it. `glowMap` is
  // scratch space of width x height words.
  void (*glowImage)(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius);
};

// The kernels for this processor, chosen on first use.
const RowKernels& rowKernels();

// The portable kernels, always available.
const RowKernels& scalarRowKernels();

// Internal switches for tests and benchmarks; not exported from the shared
// library, and nothing in it reads the environment.
//
// Writes up to `capacity` pointers to the kernel tables this processor can
// run, scalar first, and returns how many there are.
size_t supportedRowKernels(const RowKernels** out, size_t capacity);
// Makes rowKernels() return `kernels` until called again with null.
void forceRowKernelsForTesting(const RowKernels* kernels);

void fillRow_c(Pixel* row, size_t count, Pixel value);
void andRow_c(Pixel* row, size_t count, Pixel mask);
void xorRow_c(Pixel* row, size_t count, Pixel bits);
void brightnessRow_c(Pixel* row, size_t count, int32_t delta);
void channelTableRow_c(Pixel* row, size_t count, const ChannelTable& table);
void channelLineRow_c(Pixel* row, size_t count, const ChannelLine& line);
void grayscaleRow_c(Pixel* row, size_t count);
void sephiaRow_c(Pixel* row, size_t count);
void reverseRow_c(Pixel* row, size_t count);
void swapRows_c(Pixel* a, Pixel* b, size_t count);
uint32_t blurRow_c(Pixel* row, const Pixel* below, size_t width);
uint32_t sharpenRows_c(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width);
void embossRow_c(Pixel* row, const Pixel* below, size_t width);
void halftoneBand_c(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch);
void sobelStretchRow_c(Pixel* row, size_t count, const ChannelTable& table);
void sobelRow_c(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
size_t firstPicked_c(const uint32_t* words, size_t count, const DivisibilityTest& pick);
void extendSequence_c(uint32_t* words, size_t from, size_t to);
void everyPixelNoiseRow_c(Pixel* pixels, size_t count, const uint32_t* words);
void glowImage_c(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius);

#if defined(__x86_64__)
void fillRow_avx2(Pixel* row, size_t count, Pixel value);
void andRow_avx2(Pixel* row, size_t count, Pixel mask);
void xorRow_avx2(Pixel* row, size_t count, Pixel bits);
void brightnessRow_avx2(Pixel* row, size_t count, int32_t delta);
void channelTableRow_avx2(Pixel* row, size_t count, const ChannelTable& table);
void channelLineRow_avx2(Pixel* row, size_t count, const ChannelLine& line);
void grayscaleRow_avx2(Pixel* row, size_t count);
void sephiaRow_avx2(Pixel* row, size_t count);
size_t firstPicked_avx2(const uint32_t* words, size_t count, const DivisibilityTest& pick);
void extendSequence_avx2(uint32_t* words, size_t from, size_t to);
void everyPixelNoiseRow_avx2(Pixel* pixels, size_t count, const uint32_t* words);
void reverseRow_avx2(Pixel* row, size_t count);
void swapRows_avx2(Pixel* a, Pixel* b, size_t count);
uint32_t blurRow_avx2(Pixel* row, const Pixel* below, size_t width);
uint32_t sharpenRows_avx2(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width);
void embossRow_avx2(Pixel* row, const Pixel* below, size_t width);
void halftoneBand_avx2(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch);
void sobelStretchRow_avx2(Pixel* row, size_t count, const ChannelTable& table);
void sobelRow_avx2(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
void glowImage_avx2(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius);

void brightnessRow_sse41(Pixel* row, size_t count, int32_t delta);
void channelLineRow_sse41(Pixel* row, size_t count, const ChannelLine& line);
void grayscaleRow_sse41(Pixel* row, size_t count);
void sephiaRow_sse41(Pixel* row, size_t count);
void reverseRow_sse41(Pixel* row, size_t count);
uint32_t blurRow_sse41(Pixel* row, const Pixel* below, size_t width);
uint32_t sharpenRows_sse41(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width);
void sobelStretchRow_sse41(Pixel* row, size_t count, const ChannelTable& table);
void sobelRow_sse41(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
void embossRow_sse41(Pixel* row, const Pixel* below, size_t width);
#endif

#if defined(__aarch64__)
void fillRow_neon(Pixel* row, size_t count, Pixel value);
void andRow_neon(Pixel* row, size_t count, Pixel mask);
void xorRow_neon(Pixel* row, size_t count, Pixel bits);
void brightnessRow_neon(Pixel* row, size_t count, int32_t delta);
void channelTableRow_neon(Pixel* row, size_t count, const ChannelTable& table);
void grayscaleRow_neon(Pixel* row, size_t count);
void sephiaRow_neon(Pixel* row, size_t count);
void reverseRow_neon(Pixel* row, size_t count);
void swapRows_neon(Pixel* a, Pixel* b, size_t count);
uint32_t blurRow_neon(Pixel* row, const Pixel* below, size_t width);
void embossRow_neon(Pixel* row, const Pixel* below, size_t width);
void sobelStretchRow_neon(Pixel* row, size_t count, const ChannelTable& table);
void sobelRow_neon(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
size_t firstPicked_neon(const uint32_t* words, size_t count, const DivisibilityTest& pick);
void extendSequence_neon(uint32_t* words, size_t from, size_t to);
#endif

}  // namespace gfx
