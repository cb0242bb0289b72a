// What the x86-64 kernels need: the intrinsics and the attributes that let
// single functions use AVX2 or SSE4.1 while the rest of the library, and the
// dispatcher, stay at the baseline instruction set.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GFX_X86_KERNELS 1
#include <immintrin.h>
#define GFX_TARGET_AVX2 __attribute__((target("avx2")))
#define GFX_TARGET_SSE41 __attribute__((target("sse4.1")))
// For small vector helpers, which must be inlined into their kernels.
#define GFX_INLINE_AVX2 __attribute__((target("avx2"), always_inline)) inline
#else
#define GFX_X86_KERNELS 0
#endif

#if GFX_X86_KERNELS
namespace gfx {

// The grey pixel of the three low bytes of every 32-bit lane: their sum
// divided by 3 (exact for sums up to 765 as (sum * 21846) >> 16), copied into
// all three channels; the top byte becomes 0.
GFX_INLINE_AVX2 __m256i greyOfLowBytes_avx2(__m256i words) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i sum = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_and_si256(words, low), _mm256_and_si256(_mm256_srli_epi32(words, 8), low)),
      _mm256_and_si256(_mm256_srli_epi32(words, 16), low));
  const __m256i level = _mm256_mulhi_epu16(sum, _mm256_set1_epi32(21846));
  return _mm256_or_si256(_mm256_or_si256(level, _mm256_slli_epi32(level, 8)), _mm256_slli_epi32(level, 16));
}

}  // namespace gfx
#endif
