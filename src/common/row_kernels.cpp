#include "common/row_kernels.h"

#include <atomic>

#include "common/cpu_features.h"
#include "common/simd.h"
#include "simd128/simd128.h"

namespace gfx {
namespace {

constexpr RowKernels kScalarKernels = {
    .name = "c",
    .fillRow = fillRow_c,
    .andRow = andRow_c,
    .xorRow = xorRow_c,
    .brightnessRow = brightnessRow_c,
    .channelTableRow = channelTableRow_c,
    .channelLineRow = channelLineRow_c,
    .grayscaleRow = grayscaleRow_c,
    .sephiaRow = sephiaRow_c,
    .reverseRow = reverseRow_c,
    .swapRows = swapRows_c,
    .blurRow = blurRow_c,
    .sharpenRows = sharpenRows_c,
    .embossRow = embossRow_c,
    .halftoneBand = halftoneBand_c,
    .sobelStretchRow = sobelStretchRow_c,
    .sobelRow = sobelRow_c,
    .firstPicked = firstPicked_c,
    .extendSequence = extendSequence_c,
    .everyPixelNoiseRow = everyPixelNoiseRow_c,
    .glowImage = glowImage_c,
};

#if GFX_X86_KERNELS
// For processors with SSE4.1 but not AVX2. The other kernels point at the
// scalar ones, never at the AVX2 ones, which such a processor cannot run.
// Fill, AND, XOR and the row swap have no version here: the compiler already
// vectorises their scalar loops at the baseline, and 128-bit versions
// measured no faster on a 4K image.
// The channel table, the halftone, the noise and the glow have none yet, and
// run their scalar kernels on such processors.
constexpr RowKernels kSse41Kernels = {
    .name = "sse41",
    .fillRow = fillRow_c,
    .andRow = andRow_c,
    .xorRow = xorRow_c,
    .brightnessRow = brightnessRow_sse41,
    .channelTableRow = channelTableRow_c,
    .channelLineRow = channelLineRow_sse41,
    .grayscaleRow = grayscaleRow_sse41,
    .sephiaRow = sephiaRow_sse41,
    .reverseRow = reverseRow_sse41,
    .swapRows = swapRows_c,
    .blurRow = blurRow_sse41,
    .sharpenRows = sharpenRows_sse41,
    .embossRow = embossRow_sse41,
    .halftoneBand = halftoneBand_c,
    .sobelStretchRow = sobelStretchRow_sse41,
    .sobelRow = sobelRow_sse41,
    .firstPicked = firstPicked_c,
    .extendSequence = extendSequence_c,
    .everyPixelNoiseRow = everyPixelNoiseRow_c,
    .glowImage = glowImage_c,
};

constexpr RowKernels kAvx2Kernels = {
    .name = "avx2",
    .fillRow = fillRow_avx2,
    .andRow = andRow_avx2,
    .xorRow = xorRow_avx2,
    .brightnessRow = brightnessRow_avx2,
    .channelTableRow = channelTableRow_avx2,
    .channelLineRow = channelLineRow_avx2,
    .grayscaleRow = grayscaleRow_avx2,
    .sephiaRow = sephiaRow_avx2,
    .reverseRow = reverseRow_avx2,
    .swapRows = swapRows_avx2,
    .blurRow = blurRow_avx2,
    .sharpenRows = sharpenRows_avx2,
    .embossRow = embossRow_avx2,
    .halftoneBand = halftoneBand_avx2,
    .sobelStretchRow = sobelStretchRow_avx2,
    .sobelRow = sobelRow_avx2,
    .firstPicked = firstPicked_avx2,
    .extendSequence = extendSequence_avx2,
    .everyPixelNoiseRow = everyPixelNoiseRow_avx2,
    .glowImage = glowImage_avx2,
};
#endif

#if GFX_ARM_KERNELS
// Kernels without a NEON version point at the scalar ones; no field may be
// left out, since a missing one would be null.
constexpr RowKernels kNeonKernels = {
    .name = "neon",
    .fillRow = fillRow_neon,
    .andRow = andRow_neon,
    .xorRow = xorRow_neon,
    .brightnessRow = brightnessRow_neon,
    .channelTableRow = channelTableRow_neon,
    .channelLineRow = channelLineRow_c,
    .grayscaleRow = grayscaleRow_neon,
    .sephiaRow = sephiaRow_neon,
    .reverseRow = reverseRow_neon,
    .swapRows = swapRows_neon,
    .blurRow = blurRow_neon,
    .sharpenRows = sharpenRows_c,
    .embossRow = embossRow_neon,
    .halftoneBand = halftoneBand_c,
    .sobelStretchRow = sobelStretchRow_neon,
    .sobelRow = sobelRow_neon,
    .firstPicked = firstPicked_neon,
    .extendSequence = extendSequence_neon,
    .everyPixelNoiseRow = everyPixelNoiseRow_c,
    .glowImage = glowImage_c,
};
#endif

#if GFX_WASM_KERNELS
// Filled kernel by kernel from 4K timings in node against the scalar
// kernels compiled with -msimd128 (wasm/bench/compare.py). Fill, AND, XOR
// and the row swap are vectorised well enough by the compiler;
// brightness, the channel table and the noise kernels run their scalar
// versions within 3.2 x the native AVX2 time and have no version here yet.
constexpr RowKernels kSimd128Kernels = {
    .name = "simd128",
    .fillRow = fillRow_c,
    .andRow = andRow_c,
    .xorRow = xorRow_c,
    .brightnessRow = brightnessRow_c,
    .channelTableRow = channelTableRow_c,
    .channelLineRow = channelLineRow_simd128,
    .grayscaleRow = grayscaleRow_simd128,
    .sephiaRow = sephiaRow_simd128,
    .reverseRow = reverseRow_simd128,
    .swapRows = swapRows_c,
    .blurRow = blurRow_simd128,
    .sharpenRows = sharpenRows_simd128,
    .embossRow = embossRow_simd128,
    .halftoneBand = halftoneBand_simd128,
    .sobelStretchRow = sobelStretchRow_simd128,
    .sobelRow = sobelRow_simd128,
    .firstPicked = firstPicked_simd128,
    .extendSequence = extendSequence_c,
    .everyPixelNoiseRow = everyPixelNoiseRow_c,
    .glowImage = glowImage_simd128,
};
#endif

// Every kernel table this build has, slowest first.
constexpr const RowKernels* kCompiledKernels[] = {
    &kScalarKernels,
#if GFX_X86_KERNELS
    &kSse41Kernels,
    &kAvx2Kernels,
#endif
#if GFX_ARM_KERNELS
    &kNeonKernels,
#endif
#if GFX_WASM_KERNELS
    &kSimd128Kernels,
#endif
};

bool processorSupports(const RowKernels& kernels) {
#if GFX_X86_KERNELS
  if (&kernels == &kSse41Kernels) return detectCpuFeatures().sse41;
  if (&kernels == &kAvx2Kernels) return detectCpuFeatures().avx2;
#endif
#if GFX_ARM_KERNELS
  // NEON is part of the aarch64 baseline: every such processor has it.
  if (&kernels == &kNeonKernels) return true;
#endif
#if GFX_WASM_KERNELS
  // A module built with SIMD128 loads only where the engine has it.
  if (&kernels == &kSimd128Kernels) return true;
#endif
  return &kernels == &kScalarKernels;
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
