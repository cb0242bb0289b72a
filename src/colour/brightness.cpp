// brightness: adds one limited amount to every channel.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The amount is limited to -127..127: -128 gives -127, not -128.
int32_t limitDelta(int32_t delta) {
  if (delta > 127) return 127;
  if (delta < -127) return -127;
  return delta;
}

}  // namespace

void brightnessRow_c(Pixel* row, size_t count, int32_t delta) {
  for (size_t i = 0; i < count; ++i) {
    const Pixel p = row[i];
    row[i] = packRgb(static_cast<uint32_t>(clampToByte(static_cast<int32_t>(redOf(p)) + delta)),
                     static_cast<uint32_t>(clampToByte(static_cast<int32_t>(greenOf(p)) + delta)),
                     static_cast<uint32_t>(clampToByte(static_cast<int32_t>(blueOf(p)) + delta)));
  }
}

#if GFX_ARM_KERNELS
namespace {

// As on x86: the saturating byte add or subtract is exactly the clamp.
void brightnessVectors_neon(Pixel* row, size_t count, int32_t delta) {
  const auto magnitude = static_cast<uint32_t>(delta < 0 ? -delta : delta);
  const uint8x16_t amount = vreinterpretq_u8_u32(vdupq_n_u32(magnitude * 0x010101u));
  const uint32x4_t channels = vdupq_n_u32(kChannelMask);
  for (size_t i = 0; i < count; i += 4) {
    const uint8x16_t v = vreinterpretq_u8_u32(vld1q_u32(row + i));
    const uint8x16_t moved = delta < 0 ? vqsubq_u8(v, amount) : vqaddq_u8(v, amount);
    vst1q_u32(row + i, vandq_u32(vreinterpretq_u32_u8(moved), channels));
  }
}

}  // namespace

void brightnessRow_neon(Pixel* row, size_t count, int32_t delta) {
  runWithTail<4>(brightnessVectors_neon, row, count, delta);
}
#endif

void EffectContext::brightness(int32_t delta) {
  if (pixelCount <= 0) return;
  rowKernels().brightnessRow(pixels, static_cast<size_t>(pixelCount), limitDelta(delta));
}

}  // namespace gfx

// AVX-512 measured no faster here (see the kernel tables).
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "colour/brightness.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

// Adding with unsigned saturation is exactly the clamp to 0..255.
void brightnessVectors(Pixel* row, size_t count, int32_t delta) {
  const auto magnitude = static_cast<uint32_t>(delta < 0 ? -delta : delta);
  const V amount = set32(magnitude * 0x010101u);
  const V channels = set32(kChannelMask);
  for (size_t i = 0; i < count; i += kLanes) {
    const V v = loadWords(row + i);
    const V moved = delta < 0 ? subSaturatedU8(v, amount) : addSaturatedU8(v, amount);
    storeWords(row + i, bitAnd(moved, channels));
  }
}

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(brightnessRow)(Pixel* row, size_t count, int32_t delta) {
  runWithTail<GFX_WIDTH_NAMESPACE::kLanes>(GFX_WIDTH_NAMESPACE::brightnessVectors, row, count, delta);
}
#endif
