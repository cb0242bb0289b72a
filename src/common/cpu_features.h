// What the processor can run, asked of the processor itself (no global state
// of the runtime's, so that concurrent first calls are race-free).
#pragma once

#include <cstdint>

namespace gfx {

// Instruction sets a kernel table may need, as bits of a set. kAvx512 stands
// for AVX-512 F, BW and VL together, with the operating system saving the
// mask and all ZMM registers.
using CpuFeatureSet = uint32_t;
constexpr CpuFeatureSet kSse41 = 1u << 0;
constexpr CpuFeatureSet kAvx2 = 1u << 1;
constexpr CpuFeatureSet kAvx512 = 1u << 2;
// Part of the aarch64 baseline, so every such processor has it.
constexpr CpuFeatureSet kNeon = 1u << 3;
// WebAssembly cannot ask the engine what it runs: a module compiled with
// SIMD128 needs it throughout, and loads only where the engine has it.
constexpr CpuFeatureSet kSimd128 = 1u << 4;

struct CpuFeatures {
  bool sse41;
  bool avx2;
  bool avx512;
  bool neon;
  bool simd128;

  constexpr CpuFeatureSet set() const {
    return (sse41 ? kSse41 : 0u) | (avx2 ? kAvx2 : 0u) | (avx512 ? kAvx512 : 0u) | (neon ? kNeon : 0u) |
           (simd128 ? kSimd128 : 0u);
  }
};

CpuFeatures detectCpuFeatures();

}  // namespace gfx
