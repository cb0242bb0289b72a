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

// Twelve independent chains of a multiply and an add each, written out one
// by one: in an array, GCC kept one chain on the stack, and the loop then
// timed a store-forwarding round trip. Twelve chains are where more no
// longer help (eight, bound by the latency of a chain's step, ran a third
// slower where a simple vector addition takes 2 cycles), so the loop is bound
// by throughput, and a core shared with another thread shows here as it
// does in the effects. Both widths do eight 16-bit multiply-adds for every
// word of the image. The empty asm at the end of a step asks for every chain
// in a register: even named, GCC moved four of them through the stack
// without it.
__attribute__((target("avx2"), always_inline)) inline void multiplyAdd(__m256i& c, __m256i f) {
  c = _mm256_add_epi16(_mm256_mullo_epi16(c, f), f);
}

__attribute__((target("avx2"))) uint32_t computeAvx2(size_t count) {
  const __m256i f = _mm256_set1_epi16(0x5bd1);
  __m256i c0 = _mm256_set1_epi16(1), c1 = _mm256_set1_epi16(2), c2 = _mm256_set1_epi16(3);
  __m256i c3 = _mm256_set1_epi16(4), c4 = _mm256_set1_epi16(5), c5 = _mm256_set1_epi16(6);
  __m256i c6 = _mm256_set1_epi16(7), c7 = _mm256_set1_epi16(8), c8 = _mm256_set1_epi16(9);
  __m256i c9 = _mm256_set1_epi16(10), c10 = _mm256_set1_epi16(11), c11 = _mm256_set1_epi16(12);
  // Twelve vectors of sixteen lanes for every 24 words.
  for (size_t i = 0; i + 24 <= count; i += 24) {
    multiplyAdd(c0, f), multiplyAdd(c1, f), multiplyAdd(c2, f), multiplyAdd(c3, f);
    multiplyAdd(c4, f), multiplyAdd(c5, f), multiplyAdd(c6, f), multiplyAdd(c7, f);
    multiplyAdd(c8, f), multiplyAdd(c9, f), multiplyAdd(c10, f), multiplyAdd(c11, f);
    asm(""
        : "+x"(c0), "+x"(c1), "+x"(c2), "+x"(c3), "+x"(c4), "+x"(c5), "+x"(c6), "+x"(c7), "+x"(c8), "+x"(c9),
          "+x"(c10), "+x"(c11));
  }
  const __m256i a = _mm256_xor_si256(_mm256_xor_si256(c0, c1), _mm256_xor_si256(c2, c3));
  const __m256i b = _mm256_xor_si256(_mm256_xor_si256(c4, c5), _mm256_xor_si256(c6, c7));
  const __m256i c = _mm256_xor_si256(_mm256_xor_si256(c8, c9), _mm256_xor_si256(c10, c11));
  const __m256i all = _mm256_xor_si256(_mm256_xor_si256(a, b), c);
  return static_cast<uint32_t>(_mm256_extract_epi32(all, 0) ^ _mm256_extract_epi32(all, 7));
}

inline void multiplyAdd(__m128i& c, __m128i f) { c = _mm_add_epi16(_mm_mullo_epi16(c, f), f); }

uint32_t computeSse2(size_t count) {
  const __m128i f = _mm_set1_epi16(0x5bd1);
  __m128i c0 = _mm_set1_epi16(1), c1 = _mm_set1_epi16(2), c2 = _mm_set1_epi16(3);
  __m128i c3 = _mm_set1_epi16(4), c4 = _mm_set1_epi16(5), c5 = _mm_set1_epi16(6);
  __m128i c6 = _mm_set1_epi16(7), c7 = _mm_set1_epi16(8), c8 = _mm_set1_epi16(9);
  __m128i c9 = _mm_set1_epi16(10), c10 = _mm_set1_epi16(11), c11 = _mm_set1_epi16(12);
  // Twelve vectors of eight lanes for every 12 words.
  for (size_t i = 0; i + 12 <= count; i += 12) {
    multiplyAdd(c0, f), multiplyAdd(c1, f), multiplyAdd(c2, f), multiplyAdd(c3, f);
    multiplyAdd(c4, f), multiplyAdd(c5, f), multiplyAdd(c6, f), multiplyAdd(c7, f);
    multiplyAdd(c8, f), multiplyAdd(c9, f), multiplyAdd(c10, f), multiplyAdd(c11, f);
    asm(""
        : "+x"(c0), "+x"(c1), "+x"(c2), "+x"(c3), "+x"(c4), "+x"(c5), "+x"(c6), "+x"(c7), "+x"(c8), "+x"(c9),
          "+x"(c10), "+x"(c11));
  }
  const __m128i a = _mm_xor_si128(_mm_xor_si128(c0, c1), _mm_xor_si128(c2, c3));
  const __m128i b = _mm_xor_si128(_mm_xor_si128(c4, c5), _mm_xor_si128(c6, c7));
  const __m128i c = _mm_xor_si128(_mm_xor_si128(c8, c9), _mm_xor_si128(c10, c11));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(_mm_xor_si128(a, b), c)));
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
  // Named chains here too, for the same reason; eight for every word.
  uint32_t c0 = 1, c1 = 2, c2 = 3, c3 = 4, c4 = 5, c5 = 6, c6 = 7, c7 = 8;
  for (size_t i = 0; i < count; ++i) {
    c0 = c0 * 0x5bd1u + 0x1357u, c1 = c1 * 0x5bd1u + 0x1357u, c2 = c2 * 0x5bd1u + 0x1357u;
    c3 = c3 * 0x5bd1u + 0x1357u, c4 = c4 * 0x5bd1u + 0x1357u, c5 = c5 * 0x5bd1u + 0x1357u;
    c6 = c6 * 0x5bd1u + 0x1357u, c7 = c7 * 0x5bd1u + 0x1357u;
  }
  return c0 ^ c1 ^ c2 ^ c3 ^ c4 ^ c5 ^ c6 ^ c7;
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
