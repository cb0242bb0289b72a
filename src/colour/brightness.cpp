// brightness: adds one limited amount to every channel.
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

#if GFX_X86_KERNELS
namespace {

// Adding with unsigned saturation is exactly the clamp to 0..255.
GFX_TARGET_AVX2 void brightnessVectors_avx2(Pixel* row, size_t count, int32_t delta) {
  const auto magnitude = static_cast<uint32_t>(delta < 0 ? -delta : delta);
  const __m256i amount = _mm256_set1_epi32(static_cast<int>(magnitude * 0x010101u));
  const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannelMask));
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    const __m256i v = _mm256_loadu_si256(p);
    const __m256i moved = delta < 0 ? _mm256_subs_epu8(v, amount) : _mm256_adds_epu8(v, amount);
    _mm256_storeu_si256(p, _mm256_and_si256(moved, channels));
  }
}

GFX_TARGET_SSE41 void brightnessVectors_sse41(Pixel* row, size_t count, int32_t delta) {
  const auto magnitude = static_cast<uint32_t>(delta < 0 ? -delta : delta);
  const __m128i amount = _mm_set1_epi32(static_cast<int>(magnitude * 0x010101u));
  const __m128i channels = _mm_set1_epi32(static_cast<int>(kChannelMask));
  for (size_t i = 0; i < count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i);
    const __m128i v = _mm_loadu_si128(p);
    const __m128i moved = delta < 0 ? _mm_subs_epu8(v, amount) : _mm_adds_epu8(v, amount);
    _mm_storeu_si128(p, _mm_and_si128(moved, channels));
  }
}

}  // namespace

void brightnessRow_avx2(Pixel* row, size_t count, int32_t delta) {
  runWithTail<8>(brightnessVectors_avx2, row, count, delta);
}

void brightnessRow_sse41(Pixel* row, size_t count, int32_t delta) {
  runWithTail<4>(brightnessVectors_sse41, row, count, delta);
}
#endif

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
