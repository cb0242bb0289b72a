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

// Eight independent chains: enough to keep the multipliers busy, so that a
// core shared with another thread shows here as it does in the effects.
constexpr int kChains = 8;

__attribute__((target("avx2"))) uint32_t computeAvx2(size_t count) {
  const __m256i factor = _mm256_set1_epi16(0x5bd1), step = _mm256_set1_epi16(0x1357);
  __m256i chain[kChains];
  for (int k = 0; k < kChains; ++k) chain[k] = _mm256_set1_epi16(static_cast<short>(k + 1));
  for (size_t i = 0; i + 16 <= count; i += 16)
    for (auto& c : chain) c = _mm256_add_epi16(_mm256_mullo_epi16(c, factor), step);
  __m256i all = chain[0];
  for (int k = 1; k < kChains; ++k) all = _mm256_xor_si256(all, chain[k]);
  return static_cast<uint32_t>(_mm256_extract_epi32(all, 0) ^ _mm256_extract_epi32(all, 7));
}

uint32_t computeSse2(size_t count) {
  const __m128i factor = _mm_set1_epi16(0x5bd1), step = _mm_set1_epi16(0x1357);
  __m128i chain[kChains];
  for (int k = 0; k < kChains; ++k) chain[k] = _mm_set1_epi16(static_cast<short>(k + 1));
  for (size_t i = 0; i + 8 <= count; i += 8)
    for (auto& c : chain) c = _mm_add_epi16(_mm_mullo_epi16(c, factor), step);
  __m128i all = chain[0];
  for (int k = 1; k < kChains; ++k) all = _mm_xor_si128(all, chain[k]);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(all));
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

uint32_t computeOnly(size_t count) {
#if BENCH_X86
  if (hasAvx2()) return computeAvx2(count);
  return computeSse2(count);
#else
  uint32_t chain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (size_t i = 0; i < count; ++i)
    for (uint32_t& c : chain) c = c * 0x5bd1u + 0x1357u;
  uint32_t all = 0;
  for (uint32_t c : chain) all ^= c;
  return all;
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
