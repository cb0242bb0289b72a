// grayscale: every pixel becomes the integer mean of its three channels.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void grayscaleRow_c(Pixel* row, size_t count) {
  for (size_t i = 0; i < count; ++i) row[i] = greyPixel(greyLevelOf(row[i]));
}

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

// AVX-512 measured no faster here (see the kernel tables).
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "colour/grayscale.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

void grayscaleVectors(Pixel* row, size_t count) { eachVectorTwoAStep<greyOfLowBytes>(row, count); }

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(grayscaleRow)(Pixel* row, size_t count) {
  runWithTail<GFX_WIDTH_NAMESPACE::kLanes>(GFX_WIDTH_NAMESPACE::grayscaleVectors, row, count);
}
#endif
