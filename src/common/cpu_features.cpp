#include "common/cpu_features.h"

#include "common/simd.h"

#if GFX_X86_KERNELS
#include <cpuid.h>
#endif

namespace gfx {

#if GFX_X86_KERNELS

namespace {

// The register state the operating system saves on context switches (XCR0).
uint32_t osSavedState() {
  uint32_t eax = 0, edx = 0;
  __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return eax;
}

// XMM and YMM state (bits 1 and 2); for AVX-512 also the mask registers and
// both halves of the ZMM state (bits 5 to 7).
constexpr uint32_t kAvxState = 0x06u;
constexpr uint32_t kAvx512State = 0xE6u;

bool hasAll(uint32_t bits, uint32_t wanted) { return (bits & wanted) == wanted; }

}  // namespace

CpuFeatures detectCpuFeatures() {
  CpuFeatures f{};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.sse41 = (ecx & bit_SSE4_1) != 0;
  if (!hasAll(ecx, bit_AVX | bit_OSXSAVE)) return f;
  const uint32_t state = osSavedState();
  if (!hasAll(state, kAvxState) || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  f.avx2 = (ebx & bit_AVX2) != 0;
  f.avx512 = f.avx2 && hasAll(ebx, bit_AVX512F | bit_AVX512BW | bit_AVX512VL) && hasAll(state, kAvx512State);
  return f;
}

#else

CpuFeatures detectCpuFeatures() {
  CpuFeatures f{};
  f.neon = GFX_ARM_KERNELS != 0;
#if defined(__wasm_simd128__)
  f.simd128 = true;
#endif
  return f;
}

#endif

}  // namespace gfx
