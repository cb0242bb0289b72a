// emboss: each pixel becomes 128 + |pixel - lower-right neighbour| per
// channel; the last row and column keep their words.
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr uint32_t embossedChannel(uint32_t a, uint32_t b) {
  return minByte((a > b ? a - b : b - a) + 128u);
}

void embossRowFrom_c(Pixel* row, const Pixel* below, size_t from, size_t width) {
  for (size_t x = from; x + 1 < width; ++x) {
    const Pixel p = row[x], q = below[x + 1];
    row[x] = packRgb(embossedChannel(redOf(p), redOf(q)), embossedChannel(greenOf(p), greenOf(q)),
                     embossedChannel(blueOf(p), blueOf(q)));
  }
}

}  // namespace

// In place: each pixel reads only itself and the next row, which this sweep
// rewrites later, so the result equals working from a copy.
void embossRow_c(Pixel* row, const Pixel* below, size_t width) { embossRowFrom_c(row, below, 0, width); }

#if GFX_X86_KERNELS
// |p - q| per byte is the larger of the two saturated differences, and the
// saturating add of 128 is the clamp to 255.
GFX_TARGET_AVX2 void embossRow_avx2(Pixel* row, const Pixel* below, size_t width) {
  const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannelMask));
  const __m256i lift = _mm256_set1_epi8(static_cast<char>(128));
  size_t x = 0;
  for (; x + 9 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x + 1));
    const __m256i difference = _mm256_or_si256(_mm256_subs_epu8(p, q), _mm256_subs_epu8(q, p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x),
                        _mm256_and_si256(_mm256_adds_epu8(difference, lift), channels));
  }
  leaveAvx2();
  embossRowFrom_c(row, below, x, width);
}

GFX_TARGET_SSE41 void embossRow_sse41(Pixel* row, const Pixel* below, size_t width) {
  const __m128i channels = _mm_set1_epi32(static_cast<int>(kChannelMask));
  const __m128i lift = _mm_set1_epi8(static_cast<char>(128));
  size_t x = 0;
  for (; x + 5 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x + 1));
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(p, q), _mm_subs_epu8(q, p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(_mm_adds_epu8(difference, lift), channels));
  }
  embossRowFrom_c(row, below, x, width);
}
#endif

#if GFX_ARM_KERNELS
// The absolute byte difference is one instruction here; the saturating add
// of 128 is the clamp to 255.
void embossRow_neon(Pixel* row, const Pixel* below, size_t width) {
  const uint32x4_t channels = vdupq_n_u32(kChannelMask);
  const uint8x16_t lift = vdupq_n_u8(128);
  size_t x = 0;
  for (; x + 5 <= width; x += 4) {
    const uint8x16_t p = vreinterpretq_u8_u32(vld1q_u32(row + x));
    const uint8x16_t q = vreinterpretq_u8_u32(vld1q_u32(below + x + 1));
    vst1q_u32(row + x, vandq_u32(vreinterpretq_u32_u8(vqaddq_u8(vabdq_u8(p, q), lift)), channels));
  }
  embossRowFrom_c(row, below, x, width);
}
#endif

void EffectContext::emboss() {
  if (width < 2 || height < 2) return;
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y + 1 < height; ++y) {
    Pixel* row = pixels + static_cast<size_t>(y) * w;
    k.embossRow(row, row + w, w);
  }
}

}  // namespace gfx
