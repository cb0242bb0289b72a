// fill: every word becomes the given value, all 32 bits.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void fillRow_c(Pixel* row, size_t count, Pixel value) {
  for (size_t i = 0; i < count; ++i) row[i] = value;
}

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

// Bound by memory: the compiler's own loop is as fast at SSE4.1, and
// AVX-512 adds nothing, so AVX2 is the only width.
#define GFX_NARROWEST_BITS 256
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "colour/fill.cpp"
#include "common/x86_widths.h"

#else  // one pass per x86 width
void gfx::GFX_KERNEL(fillRow)(Pixel* row, size_t count, Pixel value) {
  using namespace GFX_WIDTH_NAMESPACE;
  runWithTail<kLanes>(eachVectorWithConstant<secondOf>, row, count, value);
}
#endif
