// flipH, flipV, flipHV: mirror the image. Swapping words in place gives the
// same image as writing every pixel back from a copy, without the copy.
#include <utility>

#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

void reverseRow_c(Pixel* row, size_t count) {
  if (count < 2) return;
  for (size_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(row[i], row[j]);
}

void swapRows_c(Pixel* a, Pixel* b, size_t count) {
  for (size_t i = 0; i < count; ++i) std::swap(a[i], b[i]);
}

#if GFX_X86_KERNELS
// Eight words from each end at a time; the middle that is left goes the
// scalar way.
GFX_TARGET_AVX2 void reverseRow_avx2(Pixel* row, size_t count) {
  const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  size_t low = 0, high = count;
  for (; high - low >= 16; low += 8, high -= 8) {
    auto* a = reinterpret_cast<__m256i*>(row + low);
    auto* b = reinterpret_cast<__m256i*>(row + high - 8);
    const __m256i front = _mm256_loadu_si256(a), back = _mm256_loadu_si256(b);
    _mm256_storeu_si256(a, _mm256_permutevar8x32_epi32(back, reversed));
    _mm256_storeu_si256(b, _mm256_permutevar8x32_epi32(front, reversed));
  }
  reverseRow_c(row + low, high - low);
}

GFX_TARGET_AVX2 void swapRows_avx2(Pixel* a, Pixel* b, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* pa = reinterpret_cast<__m256i*>(a + i);
    auto* pb = reinterpret_cast<__m256i*>(b + i);
    const __m256i va = _mm256_loadu_si256(pa), vb = _mm256_loadu_si256(pb);
    _mm256_storeu_si256(pa, vb);
    _mm256_storeu_si256(pb, va);
  }
  swapRows_c(a + i, b + i, count - i);
}

// The same with four words. The row swap has no such version: the compiler
// vectorises its scalar loop already, but leaves this one word by word.
GFX_TARGET_SSE41 void reverseRow_sse41(Pixel* row, size_t count) {
  size_t low = 0, high = count;
  for (; high - low >= 8; low += 4, high -= 4) {
    auto* a = reinterpret_cast<__m128i*>(row + low);
    auto* b = reinterpret_cast<__m128i*>(row + high - 4);
    const __m128i front = _mm_loadu_si128(a), back = _mm_loadu_si128(b);
    _mm_storeu_si128(a, _mm_shuffle_epi32(back, _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_si128(b, _mm_shuffle_epi32(front, _MM_SHUFFLE(0, 1, 2, 3)));
  }
  reverseRow_c(row + low, high - low);
}
#endif

#if GFX_ARM_KERNELS
// Four words from each end at a time; the middle that is left goes the
// scalar way.
void reverseRow_neon(Pixel* row, size_t count) {
  size_t low = 0, high = count;
  for (; high - low >= 8; low += 4, high -= 4) {
    const uint32x4_t front = vld1q_u32(row + low), back = vld1q_u32(row + high - 4);
    const uint32x4_t frontReversed = vrev64q_u32(front), backReversed = vrev64q_u32(back);
    vst1q_u32(row + low, vextq_u32(backReversed, backReversed, 2));
    vst1q_u32(row + high - 4, vextq_u32(frontReversed, frontReversed, 2));
  }
  reverseRow_c(row + low, high - low);
}

void swapRows_neon(Pixel* a, Pixel* b, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32x4_t va = vld1q_u32(a + i), vb = vld1q_u32(b + i);
    vst1q_u32(a + i, vb);
    vst1q_u32(b + i, va);
  }
  swapRows_c(a + i, b + i, count - i);
}
#endif

namespace {

// Each row is read from both ends towards its middle, so every row starts
// two new streams, one of them backwards, and the hardware takes a while to
// pick up each one: fetch the first lines of the next row's two ends early.
void prefetchRowEnds(const Pixel* row, size_t width) {
  constexpr size_t kPixelsPerLine = 64 / sizeof(Pixel);
  constexpr size_t kLinesEachEnd = 8;
  const size_t span = kLinesEachEnd * kPixelsPerLine < width / 2 ? kLinesEachEnd * kPixelsPerLine : width / 2;
  for (size_t i = 0; i < span; i += kPixelsPerLine) {
    __builtin_prefetch(row + i, 1);
    __builtin_prefetch(row + width - 1 - i, 1);
  }
}

}  // namespace

void EffectContext::flipH() {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) {
    Pixel* row = pixels + static_cast<size_t>(y) * w;
    if (y + 1 < height) prefetchRowEnds(row + w, w);
    k.reverseRow(row, w);
  }
}

void EffectContext::flipV() {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    k.swapRows(pixels + static_cast<size_t>(top) * w, pixels + static_cast<size_t>(bottom) * w, w);
}

// Turning by 180 degrees sends linear index i to pixelCount - 1 - i.
void EffectContext::flipHV() {
  if (pixelCount <= 0) return;
  rowKernels().reverseRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx
