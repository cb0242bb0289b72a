// colorAnd: every word is ANDed with the mask over all 32 bits.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void andRow_c(Pixel* row, size_t count, Pixel mask) {
  for (size_t i = 0; i < count; ++i) row[i] &= mask;
}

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

// Bound by memory: the compiler's own loop is as fast at SSE4.1, and
// AVX-512 adds nothing, so AVX2 is the only width.
#define GFX_NARROWEST_BITS 256
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "colour/color_and.cpp"
#include "common/x86_widths.h"

#else  // one pass per x86 width
void gfx::GFX_KERNEL(andRow)(Pixel* row, size_t count, Pixel mask) {
  using namespace GFX_WIDTH_NAMESPACE;
  runWithTail<kLanes>(eachVectorWithConstant<bitAnd>, row, count, mask);
}
#endif
