// colorAnd: every word is ANDed with the mask over all 32 bits.
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void andRow_c(Pixel* row, size_t count, Pixel mask) {
  for (size_t i = 0; i < count; ++i) row[i] &= mask;
}

#if GFX_X86_KERNELS
namespace {

GFX_TARGET_AVX2 void andVectors_avx2(Pixel* row, size_t count, Pixel mask) {
  const __m256i m = _mm256_set1_epi32(static_cast<int>(mask));
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    _mm256_storeu_si256(p, _mm256_and_si256(_mm256_loadu_si256(p), m));
  }
}

}  // namespace

void andRow_avx2(Pixel* row, size_t count, Pixel mask) { runWithTail<8>(andVectors_avx2, row, count, mask); }
#endif

#if GFX_ARM_KERNELS
namespace {

void andVectors_neon(Pixel* row, size_t count, Pixel mask) {
  const uint32x4_t m = vdupq_n_u32(mask);
  for (size_t i = 0; i < count; i += 4) vst1q_u32(row + i, vandq_u32(vld1q_u32(row + i), m));
}

}  // namespace

void andRow_neon(Pixel* row, size_t count, Pixel mask) { runWithTail<4>(andVectors_neon, row, count, mask); }
#endif

void EffectContext::colorAnd(uint32_t mask) {
  if (pixelCount <= 0) return;
  rowKernels().andRow(pixels, static_cast<size_t>(pixelCount), mask);
}

}  // namespace gfx
