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

#include "common/cpu_features.h"
#include "common/pixel.h"
#include "common/simd.h"

namespace gfx {

struct SequenceJump;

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

// A table entry: the kernel and the instruction sets it needs. It has no
// default and takes no null pointer, so a table can leave no entry empty.
template <class Function>
struct Kernel {
  Function run;
  CpuFeatureSet needs;

  constexpr Kernel(Function kernel, CpuFeatureSet kernelNeeds) : run(kernel), needs(kernelNeeds) {}
  Kernel(decltype(nullptr), CpuFeatureSet) = delete;
  template <class... Args>
  auto operator()(Args&&... args) const {
    return run(static_cast<Args&&>(args)...);
  }
};

// One table per instruction set, each made from the one below it (scalar,
// SSE4.1, AVX2, AVX-512) by overriding the kernels it has, and needing
// `needs` of the processor. A new instruction set is one feature test in
// detectCpuFeatures() and one table of overrides in row_kernels.cpp (and,
// for a new vector width, one pass in common/x86_width_pass.h).
struct RowKernels {
  const char* name;
  CpuFeatureSet needs;

  Kernel<void (*)(Pixel* row, size_t count, Pixel value)> fillRow;
  Kernel<void (*)(Pixel* row, size_t count, Pixel mask)> andRow;
  Kernel<void (*)(Pixel* row, size_t count, Pixel bits)> xorRow;
  Kernel<void (*)(Pixel* row, size_t count, int32_t delta)> brightnessRow;
  Kernel<void (*)(Pixel* row, size_t count, const ChannelTable& table)> channelTableRow;
  // The same for a table that has a closed form.
  Kernel<void (*)(Pixel* row, size_t count, const ChannelLine& line)> channelLineRow;
  Kernel<void (*)(Pixel* row, size_t count)> grayscaleRow;
  Kernel<void (*)(Pixel* row, size_t count)> sephiaRow;

  Kernel<void (*)(Pixel* row, size_t count)> reverseRow;
  Kernel<void (*)(Pixel* a, Pixel* b, size_t count)> swapRows;

  // The filters' row kernels return a non-zero word when they changed any
  // word, so that repeated passes can stop once the image has settled.
  Kernel<uint32_t (*)(Pixel* row, const Pixel* below, size_t width)> blurRow;
  // Two output rows from their six source rows; out[1] may be null. keep[i],
  // unless null, receives a copy of rows[4 + i].
  Kernel<uint32_t (*)(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width)> sharpenRows;
  Kernel<void (*)(Pixel* row, const Pixel* below, size_t width)> embossRow;
  // One band of monochrome cells (`rows` of 1 to 3 rows of `width` pixels):
  // each cell's level from its top-left pixel after `stretch`, then its dot
  // pattern.
  Kernel<void (*)(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch)> halftoneBand;
  // The Sobel gradient's contrast step; `table` is that step's channel table.
  Kernel<void (*)(Pixel* row, size_t count, const ChannelTable& table)> sobelStretchRow;
  Kernel<void (*)(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width)> sobelRow;
  // The index of the first word whose number (the word shifted right by
  // one) passes `pick`, or `count` if none does: the noise's scan for the
  // next picked pixel.
  Kernel<size_t (*)(const uint32_t* words, size_t count, const DivisibilityTest& pick)> firstPicked;
  // The noise generator's block step: words[i] = words[i - 3] + words[i - 31]
  // for i from `from` (at least 37) up to `to`.
  Kernel<void (*)(uint32_t* words, size_t from, size_t to)> extendSequence;
  // The strongest noise, where every pixel is picked and takes the next
  // seven numbers, in 16 streams of the sequence at once: stream k brightens
  // pixels k * length .. (k + 1) * length - 1 (length a multiple of 16)
  // from the words 7 * length * k on from pixel 0's, each stream's start
  // reached from the one before by `jump`, sequenceJump(7 * length).
  // `state` holds the 31 words before pixel 0's, and on return those
  // before pixel 16 * length's.
  Kernel<void (*)(Pixel* pixels, size_t length, const SequenceJump& jump, uint32_t* state)> everyPixelNoiseStreams;

  // The whole soft glow for a radius of 1 to 255: stamping the bright
  // samples into a glow map and brightening every pixel by it. `glowMap` is
  // scratch space of width x height words.
  Kernel<void (*)(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius)> glowImage;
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
void everyPixelNoiseStreams_c(Pixel* pixels, size_t length, const SequenceJump& jump, uint32_t* state);
void glowImage_c(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius);

#if GFX_X86_KERNELS
// The x86 kernels, one set per width; a table may only name those that
// its width's file defines.
#define GFX_KERNEL(name) name##_sse41
#include "common/x86_kernels.h"
#undef GFX_KERNEL
#define GFX_KERNEL(name) name##_avx2
#include "common/x86_kernels.h"
#undef GFX_KERNEL
#define GFX_KERNEL(name) name##_avx512
#include "common/x86_kernels.h"
#undef GFX_KERNEL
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
