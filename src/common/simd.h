// What the x86-64 kernels need: the intrinsics and the attributes that let
// single functions use AVX2 or SSE4.1 while the rest of the library, and the
// dispatcher, stay at the baseline instruction set. On aarch64 NEON is the
// baseline itself, so its kernels need no attributes.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GFX_X86_KERNELS 1
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#define GFX_TARGET_AVX2 __attribute__((target("avx2")))
#define GFX_TARGET_SSE41 __attribute__((target("sse4.1")))
// For small vector helpers, which must be inlined into their kernels.
#define GFX_INLINE_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define GFX_INLINE_SSE41 __attribute__((target("sse4.1"), always_inline)) inline
// For the helpers of the kernel bodies compiled once per width, which take
// their target from the width's region (common/x86_widths.h).
#define GFX_VECTOR_INLINE __attribute__((always_inline)) inline
#else
#define GFX_X86_KERNELS 0
#endif

#if defined(__aarch64__) && defined(__ARM_NEON) && (defined(__GNUC__) || defined(__clang__))
#define GFX_ARM_KERNELS 1
#include <arm_neon.h>
#define GFX_INLINE_NEON __attribute__((always_inline)) inline
#else
#define GFX_ARM_KERNELS 0
#endif

#if GFX_X86_KERNELS
namespace gfx {

// Clears the upper halves of the vector registers before an AVX2 kernel
// hands the rest of its row to scalar code. GCC leaves the vzeroupper out of
// a tail call into a function built without AVX, and scalar code that runs
// with dirty upper halves was measured many times slower here (a 64-pixel
// emboss row took five times as long).
GFX_INLINE_AVX2 void leaveAvx2() { _mm256_zeroupper(); }

// Every whole vector of `count` words (a multiple of 8) rewritten in place
// by `kEight`, two vectors a step: two independent chains in a step keep
// more loads in flight and overlap the kernel's dependency chains.
template <__m256i (*kEight)(__m256i)>
GFX_INLINE_AVX2 void eachVectorTwoAStep_avx2(uint32_t* words, size_t count) {
  auto* p = reinterpret_cast<__m256i*>(words);
  const size_t vectors = count / 8;
  size_t i = 0;
  for (; i + 2 <= vectors; i += 2) {
    const __m256i a = _mm256_loadu_si256(p + i), b = _mm256_loadu_si256(p + i + 1);
    _mm256_storeu_si256(p + i, kEight(a));
    _mm256_storeu_si256(p + i + 1, kEight(b));
  }
  if (i < vectors) _mm256_storeu_si256(p + i, kEight(_mm256_loadu_si256(p + i)));
}

// The same with `kFour` over vectors of four words (`count` a multiple of 4).
template <__m128i (*kFour)(__m128i)>
GFX_INLINE_SSE41 void eachVectorTwoAStep_sse41(uint32_t* words, size_t count) {
  auto* p = reinterpret_cast<__m128i*>(words);
  const size_t vectors = count / 4;
  size_t i = 0;
  for (; i + 2 <= vectors; i += 2) {
    const __m128i a = _mm_loadu_si128(p + i), b = _mm_loadu_si128(p + i + 1);
    _mm_storeu_si128(p + i, kFour(a));
    _mm_storeu_si128(p + i + 1, kFour(b));
  }
  if (i < vectors) _mm_storeu_si128(p + i, kFour(_mm_loadu_si128(p + i)));
}

// The grey pixel of the three low bytes of every 32-bit lane, top byte 0:
// the channel sum by two multiply-adds (bytes into pairs, pairs into the
// lane), the level as sum * 21846 >> 16 (exact for sums up to 765) and one
// byte shuffle to copy it into three channels. Fewer steps than masks and
// shifts, so a pass keeps up with memory.
GFX_INLINE_AVX2 __m256i greyOfLowBytes_avx2(__m256i words) {
  const __m256i pairs = _mm256_maddubs_epi16(words, _mm256_set1_epi32(0x00010101));
  const __m256i sum = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010001));
  const __m256i level = _mm256_mulhi_epu16(sum, _mm256_set1_epi32(21846));
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0,
                                          -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
  return _mm256_shuffle_epi8(level, spread);
}

// greyOfLowBytes_avx2 on four lanes.
GFX_INLINE_SSE41 __m128i greyOfLowBytes_sse41(__m128i words) {
  const __m128i pairs = _mm_maddubs_epi16(words, _mm_set1_epi32(0x00010101));
  const __m128i sum = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010001));
  const __m128i level = _mm_mulhi_epu16(sum, _mm_set1_epi32(21846));
  const __m128i spread = _mm_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
  return _mm_shuffle_epi8(level, spread);
}

}  // namespace gfx
#endif

#if GFX_ARM_KERNELS
#include <cstdint>

namespace gfx {

constexpr bool thirdByMultiplyIsExact() {
  for (uint32_t sum = 0; sum <= 765; ++sum)
    if ((sum * 0xAAABu) >> 17 != sum / 3) return false;
  return true;
}
static_assert(thirdByMultiplyIsExact(), "the grey level must be the exact integer mean of every channel sum");

// The grey pixel of the three low bytes of every 32-bit lane, as
// greyOfLowBytes_avx2: two pairwise widening adds give each lane's byte sum,
// and the multiply and shift divide it by 3 exactly.
GFX_INLINE_NEON uint32x4_t greyOfLowBytes_neon(uint32x4_t words) {
  const uint8x16_t bytes = vreinterpretq_u8_u32(vandq_u32(words, vdupq_n_u32(0x00FFFFFFu)));
  const uint32x4_t sum = vpaddlq_u16(vpaddlq_u8(bytes));
  const uint32x4_t level = vshrq_n_u32(vmulq_n_u32(sum, 0xAAABu), 17);
  return vmulq_n_u32(level, 0x010101u);
}

}  // namespace gfx
#endif
