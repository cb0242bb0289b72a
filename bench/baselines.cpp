#include "baselines.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BENCH_X86 1
#include <immintrin.h>
#else
#define BENCH_X86 0
#endif

namespace bench {
namespace {

void xorScalar(uint32_t* words, size_t count, uint32_t bits) {
  for (size_t i = 0; i < count; ++i) words[i] ^= bits;
}

#if BENCH_X86
// Written with intrinsics rather than left to the auto-vectoriser, so the
// yardstick stays vectorised whatever the build type's optimisation level.
// Two vectors per step keep a load in flight while the previous store
// retires, which matters when the image sits in L1.
__attribute__((target("avx2"))) void xorAvx2(uint32_t* words, size_t count, uint32_t bits) {
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(bits));
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    auto* p = reinterpret_cast<__m256i*>(words + i);
    const __m256i a = _mm256_loadu_si256(p);
    const __m256i b = _mm256_loadu_si256(p + 1);
    _mm256_storeu_si256(p, _mm256_xor_si256(a, mask));
    _mm256_storeu_si256(p + 1, _mm256_xor_si256(b, mask));
  }
  xorScalar(words + i, count - i, bits);
}

void xorSse2(uint32_t* words, size_t count, uint32_t bits) {
  const __m128i mask = _mm_set1_epi32(static_cast<int>(bits));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* p = reinterpret_cast<__m128i*>(words + i);
    const __m128i a = _mm_loadu_si128(p);
    const __m128i b = _mm_loadu_si128(p + 1);
    _mm_storeu_si128(p, _mm_xor_si128(a, mask));
    _mm_storeu_si128(p + 1, _mm_xor_si128(b, mask));
  }
  xorScalar(words + i, count - i, bits);
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

}  // namespace

void xorWords(uint32_t* words, size_t count, uint32_t bits) {
#if BENCH_X86
  if (hasAvx2()) return xorAvx2(words, count, bits);
  return xorSse2(words, count, bits);
#else
  xorScalar(words, count, bits);
#endif
}

const char* xorWordsPath() {
#if BENCH_X86
  return hasAvx2() ? "avx2" : "sse2";
#else
  return "scalar";
#endif
}

}  // namespace bench
