#include "common/cpu_features.h"

#include <cstdint>

#include "common/simd.h"

#if GFX_X86_KERNELS
#include <cpuid.h>
#endif

namespace gfx {

#if GFX_X86_KERNELS

namespace {

// The operating system must save the YMM registers on context switches.
bool osSavesAvxState() {
  uint32_t eax = 0, edx = 0;
  __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (eax & 0x6u) == 0x6u;
}

}  // namespace

CpuFeatures detectCpuFeatures() {
  CpuFeatures f{false, false};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.sse41 = (ecx & bit_SSE4_1) != 0;
  const bool avx = (ecx & bit_AVX) != 0 && (ecx & bit_OSXSAVE) != 0 && osSavesAvxState();
  if (avx && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) f.avx2 = (ebx & bit_AVX2) != 0;
  return f;
}

#else

CpuFeatures detectCpuFeatures() { return CpuFeatures{false, false}; }

#endif

}  // namespace gfx
