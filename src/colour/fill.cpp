// fill: every word becomes the given value, all 32 bits.
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void fillRow_c(Pixel* row, size_t count, Pixel value) {
  for (size_t i = 0; i < count; ++i) row[i] = value;
}

#if GFX_X86_KERNELS
namespace {

GFX_TARGET_AVX2 void fillVectors_avx2(Pixel* row, size_t count, Pixel value) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  for (size_t i = 0; i < count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), v);
}

}  // namespace

void fillRow_avx2(Pixel* row, size_t count, Pixel value) { runWithTail<8>(fillVectors_avx2, row, count, value); }
#endif

#if GFX_ARM_KERNELS
namespace {

void fillVectors_neon(Pixel* row, size_t count, Pixel value) {
  const uint32x4_t v = vdupq_n_u32(value);
  for (size_t i = 0; i < count; i += 4) vst1q_u32(row + i, v);
}

}  // namespace

void fillRow_neon(Pixel* row, size_t count, Pixel value) {
  runWithTail<4>(fillVectors_neon, row, count, value);
}
#endif

void EffectContext::fill(uint32_t value) {
  if (pixelCount <= 0) return;
  rowKernels().fillRow(pixels, static_cast<size_t>(pixelCount), value);
}

}  // namespace gfx
