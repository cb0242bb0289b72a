// invert: each channel v becomes 255 - v; the top byte is kept.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void xorRow_c(Pixel* row, size_t count, Pixel bits) {
  for (size_t i = 0; i < count; ++i) row[i] ^= bits;
}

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

// Bound by memory: the compiler's own loop is as fast at SSE4.1, and
// AVX-512 adds nothing, so AVX2 is the only width.
#define GFX_NARROWEST_BITS 256
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "colour/invert.cpp"
#include "common/x86_widths.h"

#else  // one pass per x86 width
void gfx::GFX_KERNEL(xorRow)(Pixel* row, size_t count, Pixel bits) {
  using namespace GFX_WIDTH_NAMESPACE;
  runWithTail<kLanes>(eachVectorWithConstant<bitXor>, row, count, bits);
}
#endif
