#include "common/row_kernels.h"

#include <atomic>

#include "common/cpu_features.h"
#include "common/simd.h"
#include "simd128/simd128.h"

namespace gfx {
namespace {

// The portable kernels: the definition of every result, and the bottom of
// every chain.
#define GFX_SCALAR(name) .name = {name##_c, 0}
constexpr RowKernels kScalarKernels = {
    .name = "c",
    .needs = 0,
    GFX_SCALAR(fillRow),
    GFX_SCALAR(andRow),
    GFX_SCALAR(xorRow),
    GFX_SCALAR(brightnessRow),
    GFX_SCALAR(channelTableRow),
    GFX_SCALAR(channelLineRow),
    GFX_SCALAR(grayscaleRow),
    GFX_SCALAR(sephiaRow),
    GFX_SCALAR(reverseRow),
    GFX_SCALAR(swapRows),
    GFX_SCALAR(blurRow),
    GFX_SCALAR(sharpenRows),
    GFX_SCALAR(embossRow),
    GFX_SCALAR(halftoneBand),
    GFX_SCALAR(sobelStretchRow),
    GFX_SCALAR(sobelRow),
    GFX_SCALAR(firstPicked),
    GFX_SCALAR(extendSequence),
    GFX_SCALAR(everyPixelNoiseStreams),
    GFX_SCALAR(glowImage),
};
#undef GFX_SCALAR

// A table that starts as a copy of the one below it; each override names
// only the kernel, whose width gives its entry the instruction sets it
// needs. (A build with no faster kernels has no table to make.)
[[maybe_unused]] constexpr RowKernels fallingBackTo(const RowKernels& below, const char* name, CpuFeatureSet needs) {
  RowKernels k = below;
  k.name = name;
  k.needs = needs;
  return k;
}
#define GFX_OVERRIDE(table, name, width) table.name = {name##_##width, kNeeds_##width}

#if GFX_X86_KERNELS
constexpr CpuFeatureSet kNeeds_sse41 = kSse41;
constexpr CpuFeatureSet kNeeds_avx2 = kNeeds_sse41 | kAvx2;
constexpr CpuFeatureSet kNeeds_avx512 = kNeeds_avx2 | kAvx512;

// Fill, AND, XOR and the row swap have no version here: the compiler already
// vectorises their scalar loops at the baseline, and 128-bit versions
// measured no faster on a 4K image. The channel table, the halftone, the
// weaker noise's scan and generator and the glow have none yet, and run
// their scalar kernels on such processors.
constexpr RowKernels sse41Kernels() {
  RowKernels k = fallingBackTo(kScalarKernels, "sse41", kNeeds_sse41);
  GFX_OVERRIDE(k, brightnessRow, sse41);
  GFX_OVERRIDE(k, channelLineRow, sse41);
  GFX_OVERRIDE(k, grayscaleRow, sse41);
  GFX_OVERRIDE(k, sephiaRow, sse41);
  GFX_OVERRIDE(k, reverseRow, sse41);
  GFX_OVERRIDE(k, blurRow, sse41);
  GFX_OVERRIDE(k, sharpenRows, sse41);
  GFX_OVERRIDE(k, embossRow, sse41);
  GFX_OVERRIDE(k, sobelStretchRow, sse41);
  GFX_OVERRIDE(k, sobelRow, sse41);
  GFX_OVERRIDE(k, everyPixelNoiseStreams, sse41);
  return k;
}
constexpr RowKernels kSse41Kernels = sse41Kernels();

constexpr RowKernels avx2Kernels() {
  RowKernels k = fallingBackTo(kSse41Kernels, "avx2", kNeeds_avx2);
  GFX_OVERRIDE(k, fillRow, avx2);
  GFX_OVERRIDE(k, andRow, avx2);
  GFX_OVERRIDE(k, xorRow, avx2);
  GFX_OVERRIDE(k, brightnessRow, avx2);
  GFX_OVERRIDE(k, channelTableRow, avx2);
  GFX_OVERRIDE(k, channelLineRow, avx2);
  GFX_OVERRIDE(k, grayscaleRow, avx2);
  GFX_OVERRIDE(k, sephiaRow, avx2);
  GFX_OVERRIDE(k, reverseRow, avx2);
  GFX_OVERRIDE(k, swapRows, avx2);
  GFX_OVERRIDE(k, blurRow, avx2);
  GFX_OVERRIDE(k, sharpenRows, avx2);
  GFX_OVERRIDE(k, embossRow, avx2);
  GFX_OVERRIDE(k, halftoneBand, avx2);
  GFX_OVERRIDE(k, sobelStretchRow, avx2);
  GFX_OVERRIDE(k, sobelRow, avx2);
  GFX_OVERRIDE(k, firstPicked, avx2);
  GFX_OVERRIDE(k, extendSequence, avx2);
  GFX_OVERRIDE(k, everyPixelNoiseStreams, avx2);
  GFX_OVERRIDE(k, glowImage, avx2);
  return k;
}
constexpr RowKernels kAvx2Kernels = avx2Kernels();

// AVX-512 F+BW+VL kernels only where they measured at least 1.15 times as fast
// as the AVX2 ones in the same run: sepia, the Sobel window, the channel line
// of contrast, the glow's stamp kernel (one word permute as the lookup),
// sharpen (1.6 to 1.75: its column sums slide across a pair of registers in
// one instruction) and blur (1.8 to 2.4 times for four passes at 4K and one at
// 640 x 480; 1.0 to 1.5 for one pass at 4K, bound by memory), whose right
// neighbours are one word align of the loaded vectors rather than loads one
// word off the vector size, which split every cache line at 512 bits; the
// strongest noise in streams (1.5 to 1.75 for the whole of rgbNoise(1000)
// at 4K: one stream a lane, so a row is one vector) and the noise's pick
// scan (1.45 to 1.5 alone; 1.07 to 1.4 for rgbNoise(50) in most runs: mask
// compares, a lane rotate for even divisors, a masked load for the last
// words). Staying on AVX2: fill, AND, XOR, brightness, grayscale, the Sobel
// stretch and emboss, which keep up with memory at 4K already (emboss was
// slower at 512 bits, its loads one word off the vector size splitting
// every cache line); the channel table, which no effect reaches while every
// contrast has a line; the noise generator of one run of the sequence (the
// weaker noise, whose picks decide where the numbers go), whose sixteen-word
// forms ran no faster than the four-word steps: one whose vectors waited on
// the one before (1.00 alone, 1.04 to 1.07 in the whole effect), and ones
// whose terms all lie 33 or more words back, so that a vector waits only on
// those two back (0.87 to 0.92 alone): unrolled eleven times with sums of
// three terms, or doubled to
// r_i = r_(i-48) + H_i + H_(i-24) with H from sums of four terms, six word
// aligns and six adds a vector. A word align across the 128-bit lanes takes
// about five cycles on Zen 5, and each such form still passes a window of a
// recent vector from align to align along its chain. The flips and the
// halftone have no 512-bit form.
constexpr RowKernels avx512Kernels() {
  RowKernels k = fallingBackTo(kAvx2Kernels, "avx512", kNeeds_avx512);
  GFX_OVERRIDE(k, channelLineRow, avx512);
  GFX_OVERRIDE(k, sephiaRow, avx512);
  GFX_OVERRIDE(k, blurRow, avx512);
  GFX_OVERRIDE(k, sobelRow, avx512);
  GFX_OVERRIDE(k, sharpenRows, avx512);
  GFX_OVERRIDE(k, glowImage, avx512);
  GFX_OVERRIDE(k, firstPicked, avx512);
  GFX_OVERRIDE(k, everyPixelNoiseStreams, avx512);
  return k;
}
constexpr RowKernels kAvx512Kernels = avx512Kernels();
#endif

#if GFX_ARM_KERNELS
constexpr CpuFeatureSet kNeeds_neon = kNeon;

constexpr RowKernels neonKernels() {
  RowKernels k = fallingBackTo(kScalarKernels, "neon", kNeeds_neon);
  GFX_OVERRIDE(k, fillRow, neon);
  GFX_OVERRIDE(k, andRow, neon);
  GFX_OVERRIDE(k, xorRow, neon);
  GFX_OVERRIDE(k, brightnessRow, neon);
  GFX_OVERRIDE(k, channelTableRow, neon);
  GFX_OVERRIDE(k, grayscaleRow, neon);
  GFX_OVERRIDE(k, sephiaRow, neon);
  GFX_OVERRIDE(k, reverseRow, neon);
  GFX_OVERRIDE(k, swapRows, neon);
  GFX_OVERRIDE(k, blurRow, neon);
  GFX_OVERRIDE(k, embossRow, neon);
  GFX_OVERRIDE(k, sobelStretchRow, neon);
  GFX_OVERRIDE(k, sobelRow, neon);
  GFX_OVERRIDE(k, firstPicked, neon);
  GFX_OVERRIDE(k, extendSequence, neon);
  return k;
}
constexpr RowKernels kNeonKernels = neonKernels();
#endif

#if GFX_WASM_KERNELS
constexpr CpuFeatureSet kNeeds_simd128 = kSimd128;

// Filled kernel by kernel from 4K timings in node against the scalar
// kernels compiled with -msimd128 (wasm/bench/compare.py). Brightness, the
// channel line, grayscale, sepia, blur, emboss and the Sobel gradient's two
// kernels are the x86 vector bodies compiled for SIMD128
// (common/vector_widths.h): as fast as the hand-written kernels they
// replaced, blur's about 1.3 times as fast, and brightness twice the speed
// of its scalar kernel. The rest are in src/simd128/ (sharpen's shared body
// measured 1.4 to 2 times as slow there). Fill, AND, XOR and the row swap are
// vectorised well enough by the compiler; the channel table and the rest of
// the noise run their scalar versions and have no version here yet.
constexpr RowKernels simd128Kernels() {
  RowKernels k = fallingBackTo(kScalarKernels, "simd128", kNeeds_simd128);
  GFX_OVERRIDE(k, brightnessRow, simd128);
  GFX_OVERRIDE(k, channelLineRow, simd128);
  GFX_OVERRIDE(k, grayscaleRow, simd128);
  GFX_OVERRIDE(k, sephiaRow, simd128);
  GFX_OVERRIDE(k, reverseRow, simd128);
  GFX_OVERRIDE(k, blurRow, simd128);
  GFX_OVERRIDE(k, sharpenRows, simd128);
  GFX_OVERRIDE(k, embossRow, simd128);
  GFX_OVERRIDE(k, halftoneBand, simd128);
  GFX_OVERRIDE(k, sobelStretchRow, simd128);
  GFX_OVERRIDE(k, sobelRow, simd128);
  GFX_OVERRIDE(k, firstPicked, simd128);
  GFX_OVERRIDE(k, everyPixelNoiseStreams, simd128);
  GFX_OVERRIDE(k, glowImage, simd128);
  return k;
}
constexpr RowKernels kSimd128Kernels = simd128Kernels();
#endif
#undef GFX_OVERRIDE

// Every kernel table this build has, slowest first.
constexpr const RowKernels* kCompiledKernels[] = {
    &kScalarKernels,
#if GFX_X86_KERNELS
    &kSse41Kernels,
    &kAvx2Kernels,
    &kAvx512Kernels,
#endif
#if GFX_ARM_KERNELS
    &kNeonKernels,
#endif
#if GFX_WASM_KERNELS
    &kSimd128Kernels,
#endif
};

bool processorSupports(const RowKernels& kernels) {
  return (kernels.needs & ~detectCpuFeatures().set()) == 0;
}

// Published once; threads that race on the first call compute the same
// answer, so the race is harmless and the atomics keep it well-defined.
std::atomic<const RowKernels*> chosenKernels{nullptr};
std::atomic<const RowKernels*> kernelsForcedForTesting{nullptr};

const RowKernels* fastestSupportedKernels() {
  const RowKernels* best = &kScalarKernels;
  for (const RowKernels* k : kCompiledKernels)
    if (processorSupports(*k)) best = k;
  return best;
}

}  // namespace

const RowKernels& scalarRowKernels() { return kScalarKernels; }

const RowKernels& rowKernels() {
  if (const RowKernels* forced = kernelsForcedForTesting.load(std::memory_order_acquire)) return *forced;
  const RowKernels* k = chosenKernels.load(std::memory_order_acquire);
  if (k == nullptr) {
    k = fastestSupportedKernels();
    chosenKernels.store(k, std::memory_order_release);
  }
  return *k;
}

size_t supportedRowKernels(const RowKernels** out, size_t capacity) {
  size_t n = 0;
  for (const RowKernels* k : kCompiledKernels)
    if (processorSupports(*k) && n < capacity) out[n++] = k;
  return n;
}

void forceRowKernelsForTesting(const RowKernels* kernels) {
  kernelsForcedForTesting.store(kernels, std::memory_order_release);
}

}  // namespace gfx
