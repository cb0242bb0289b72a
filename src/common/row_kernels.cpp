#include "common/row_kernels.h"

#include <atomic>

namespace gfx {
namespace {

constexpr RowKernels kScalarKernels = {
    "c",
    fillRow_c,
    andRow_c,
    xorRow_c,
    channelTableRow_c,
    grayscaleRow_c,
    sephiaRow_c,
    reverseRow_c,
    swapRows_c,
    blurRow_c,
    sharpenRow_c,
    embossRow_c,
    sobelRow_c,
    glowBrightenRow_c,
};

// Every kernel table this build has, slowest first.
constexpr const RowKernels* kCompiledKernels[] = {&kScalarKernels};

bool processorSupports(const RowKernels& kernels) { return &kernels == &kScalarKernels; }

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
