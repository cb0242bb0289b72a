// grayscale: every pixel becomes the integer mean of its three channels.
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void grayscaleRow_c(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; ++i) row[i] = greyPixel(greyLevelOf(row[i]));
}

#if GFX_X86_KERNELS
namespace {

GFX_TARGET_AVX2 void grayscaleVectors_avx2(Pixel* row, size_t count) {
  eachVectorTwoAStep_avx2<greyOfLowBytes_avx2>(row, count);
}

GFX_TARGET_SSE41 void grayscaleVectors_sse41(Pixel* row, size_t count) {
  eachVectorTwoAStep_sse41<greyOfLowBytes_sse41>(row, count);
}

}  // namespace

void grayscaleRow_avx2(Pixel* row, size_t count) { runWithTail<8>(grayscaleVectors_avx2, row, count); }
void grayscaleRow_sse41(Pixel* row, size_t count) { runWithTail<4>(grayscaleVectors_sse41, row, count); }
#endif

#if GFX_ARM_KERNELS
namespace {

void grayscaleVectors_neon(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; i += 4) vst1q_u32(row + i, greyOfLowBytes_neon(vld1q_u32(row + i)));
}

}  // namespace

void grayscaleRow_neon(Pixel* row, size_t count) { runWithTail<4>(grayscaleVectors_neon, row, count); }
#endif

void EffectContext::grayscale() {
  if (pixelCount <= 0) return;
  rowKernels().grayscaleRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx
