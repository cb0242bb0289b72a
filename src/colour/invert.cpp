// invert: each channel v becomes 255 - v; the top byte is kept.
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void xorRow_c(Pixel* row, size_t count, Pixel bits) {
  for (size_t i = 0; i < count; ++i) row[i] ^= bits;
}

#if GFX_X86_KERNELS
namespace {

GFX_TARGET_AVX2 void xorVectors_avx2(Pixel* row, size_t count, Pixel bits) {
  const __m256i m = _mm256_set1_epi32(static_cast<int>(bits));
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    _mm256_storeu_si256(p, _mm256_xor_si256(_mm256_loadu_si256(p), m));
  }
}

}  // namespace

void xorRow_avx2(Pixel* row, size_t count, Pixel bits) { runWithTail<8>(xorVectors_avx2, row, count, bits); }
#endif

#if GFX_ARM_KERNELS
namespace {

void xorVectors_neon(Pixel* row, size_t count, Pixel bits) {
  const uint32x4_t m = vdupq_n_u32(bits);
  for (size_t i = 0; i < count; i += 4) vst1q_u32(row + i, veorq_u32(vld1q_u32(row + i), m));
}

}  // namespace

void xorRow_neon(Pixel* row, size_t count, Pixel bits) { runWithTail<4>(xorVectors_neon, row, count, bits); }
#endif

void EffectContext::invert() {
  if (pixelCount <= 0) return;
  rowKernels().xorRow(pixels, static_cast<size_t>(pixelCount), kChannelMask);
}

}  // namespace gfx
