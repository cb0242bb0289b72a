// The vector operations every vector kernel body is written in, for one
// width: `V` is __m128i, __m256i or __m512i as GFX_VECTOR_BITS says, or
// WebAssembly's v128_t (common/vector_ops_simd128.h), and each operation is
// the same instruction at that width. A kernel's body is then written once
// and compiled once per width (common/vector_widths.h), so the SSE4.1,
// AVX2, AVX-512 and SIMD128 kernels cannot drift apart.
//
// Included once per width, inside that width's target region and
// namespace; deliberately without an include guard. Only the operations
// whose instruction differs in kind at 512 bits (compares and blends, which
// use mask registers there, and the lane broadcast) or across the 128-bit
// lanes (the word alignment of slideWords, two shuffles at 256 bits) have a
// form of their own.
#if !defined(GFX_VECTOR_BITS)
#error "included only through common/vector_widths.h or common/x86_widths.h"
#endif

#define GFX_OP GFX_VECTOR_INLINE

#if GFX_WASM_KERNELS
#include "common/vector_ops_simd128.h"
#else
#if GFX_VECTOR_BITS == 128
#define GFX_MM(op) _mm_##op
#define GFX_SI(op) _mm_##op##_si128
using V = __m128i;
#elif GFX_VECTOR_BITS == 256
#define GFX_MM(op) _mm256_##op
#define GFX_SI(op) _mm256_##op##_si256
using V = __m256i;
#else
#define GFX_MM(op) _mm512_##op
#define GFX_SI(op) _mm512_##op##_si512
using V = __m512i;
#endif

// 32-bit words a vector holds.
constexpr size_t kLanes = GFX_VECTOR_BITS / 32;

GFX_OP V loadWords(const void* p) { return GFX_SI(loadu)(static_cast<const V*>(p)); }
GFX_OP void storeWords(void* p, V v) { GFX_SI(storeu)(static_cast<V*>(p), v); }
// For buffers aligned to the vector's size.
GFX_OP V loadAligned(const void* p) { return GFX_SI(load)(static_cast<const V*>(p)); }
GFX_OP void storeAligned(void* p, V v) { GFX_SI(store)(static_cast<V*>(p), v); }

GFX_OP V zeroVector() { return GFX_SI(setzero)(); }
GFX_OP V set32(uint32_t w) { return GFX_MM(set1_epi32)(static_cast<int>(w)); }
GFX_OP V set16(int16_t h) { return GFX_MM(set1_epi16)(h); }
GFX_OP V set8(uint8_t b) { return GFX_MM(set1_epi8)(static_cast<char>(b)); }

// The same 16 bytes in every 128-bit lane: the in-lane byte shuffles' index
// vectors, written once for every width.
GFX_OP V eachLane(__m128i lane) {
#if GFX_VECTOR_BITS == 128
  return lane;
#elif GFX_VECTOR_BITS == 256
  return _mm256_broadcastsi128_si256(lane);
#else
  return _mm512_broadcast_i32x4(lane);
#endif
}

// The same 16 bytes, given as template arguments, in every 128-bit lane.
template <int... kBytes>
GFX_OP V bytesInEachLane() {
  static_assert(sizeof...(kBytes) == 16);
  return eachLane(_mm_setr_epi8(static_cast<char>(kBytes)...));
}

GFX_OP V bitAnd(V a, V b) { return GFX_SI(and)(a, b); }
GFX_OP V bitOr(V a, V b) { return GFX_SI(or)(a, b); }
GFX_OP V bitXor(V a, V b) { return GFX_SI(xor)(a, b); }

GFX_OP V add32(V a, V b) { return GFX_MM(add_epi32)(a, b); }
GFX_OP V sub32(V a, V b) { return GFX_MM(sub_epi32)(a, b); }
GFX_OP V add16(V a, V b) { return GFX_MM(add_epi16)(a, b); }
GFX_OP V sub8(V a, V b) { return GFX_MM(sub_epi8)(a, b); }
GFX_OP V sub16(V a, V b) { return GFX_MM(sub_epi16)(a, b); }
GFX_OP V abs32(V a) { return GFX_MM(abs_epi32)(a); }
// Saturating byte arithmetic, the clamps of most channel kernels.
GFX_OP V addSaturatedU8(V a, V b) { return GFX_MM(adds_epu8)(a, b); }
GFX_OP V subSaturatedU8(V a, V b) { return GFX_MM(subs_epu8)(a, b); }
GFX_OP V subSaturatedI8(V a, V b) { return GFX_MM(subs_epi8)(a, b); }
GFX_OP V minU8(V a, V b) { return GFX_MM(min_epu8)(a, b); }
// The mean of two unsigned bytes, rounded up: (a + b + 1) >> 1 without
// overflow.
GFX_OP V meanRoundedUpU8(V a, V b) { return GFX_MM(avg_epu8)(a, b); }

GFX_OP V mulLow16(V a, V b) { return GFX_MM(mullo_epi16)(a, b); }
GFX_OP V mulLow32(V a, V b) { return GFX_MM(mullo_epi32)(a, b); }
GFX_OP V mulHighU16(V a, V b) { return GFX_MM(mulhi_epu16)(a, b); }
// Per 32-bit lane, (a * b) >> 16 for a and b below 2^16: the lanes' high
// halves are 0, so one 16-bit high multiply gives it.
GFX_OP V mulHighOfSmallWords(V a, V b) { return mulHighU16(a, b); }
// Pairs of signed 16-bit products summed into 32 bits.
GFX_OP V mulAddPairs16(V a, V b) { return GFX_MM(madd_epi16)(a, b); }
// Unsigned bytes of `a` times signed bytes of `b`, pairs summed into 16 bits.
GFX_OP V mulAddPairsU8(V a, V b) { return GFX_MM(maddubs_epi16)(a, b); }

template <int kBits> GFX_OP V shiftLeft32(V a) { return GFX_MM(slli_epi32)(a, kBits); }
template <int kBits> GFX_OP V shiftRight32(V a) { return GFX_MM(srli_epi32)(a, kBits); }
template <int kBits> GFX_OP V shiftRight16(V a) { return GFX_MM(srli_epi16)(a, kBits); }
template <int kBits> GFX_OP V shiftLeft16(V a) { return GFX_MM(slli_epi16)(a, kBits); }
template <int kBits> GFX_OP V shiftRightSigned16(V a) { return GFX_MM(srai_epi16)(a, kBits); }
// By a count fixed only at run time, the same for every lane, made once by
// shiftCount.
using ShiftCount = __m128i;
GFX_OP ShiftCount shiftCount(int32_t bits) { return _mm_cvtsi32_si128(bits); }
GFX_OP V shiftRightSigned32By(V a, ShiftCount count) { return GFX_MM(sra_epi32)(a, count); }

// Within each 128-bit lane: bytes of `a` picked by `index`, 0 where an
// index byte is negative.
GFX_OP V shuffleBytes(V a, V index) { return GFX_MM(shuffle_epi8)(a, index); }
// The same with the indices fixed, as template arguments.
template <int... kIndex>
GFX_OP V shuffleBytesBy(V a) {
  return shuffleBytes(a, bytesInEachLane<kIndex...>());
}
// Words k .. k + kLanes - 1 of the pair (`here`, `next`), for a window that
// slides along a row in registers. Across the whole vector, so each width
// has its own instructions: one byte alignment at 128 bits, a lane swap and
// an alignment at 256 (AVX2 aligns only within lanes), one word alignment
// at 512.
template <int k>
GFX_OP V slideWords(V here, V next) {
  static_assert(k >= 0 && k <= static_cast<int>(kLanes));
  if constexpr (k == 0) {
    return here;
  } else if constexpr (k == static_cast<int>(kLanes)) {
    return next;
  } else {
#if GFX_VECTOR_BITS == 128
    return _mm_alignr_epi8(next, here, 4 * k);
#elif GFX_VECTOR_BITS == 256
    const V middle = _mm256_permute2x128_si256(here, next, 0x21);
    if constexpr (k == 4) return middle;
    else if constexpr (k < 4) return _mm256_alignr_epi8(middle, here, 4 * k);
    else return _mm256_alignr_epi8(next, middle, 4 * (k - 4));
#else
    return _mm512_alignr_epi32(next, here, k);
#endif
  }
}

// The words of `a` in reverse order: a shuffle within the one 128-bit lane,
// a permute across the lanes of the wider vectors.
GFX_OP V reverseWords(V a) {
#if GFX_VECTOR_BITS == 128
  return _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 1, 2, 3));
#elif GFX_VECTOR_BITS == 256
  return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
#else
  return _mm512_permutexvar_epi32(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), a);
#endif
}

// The kLanes x kLanes words of `rows` transposed: word j of row i becomes
// word i of row j. Within 128-bit lanes this is the same unpacking at every
// width; 256 and 512 bits then exchange whole lanes, which only they have.
GFX_OP void transposeWords(V (&rows)[kLanes]) {
  const auto inLanes = [&rows](size_t first) {
    V* r = rows + first;
    const V t0 = GFX_MM(unpacklo_epi32)(r[0], r[1]), t1 = GFX_MM(unpacklo_epi32)(r[2], r[3]);
    const V t2 = GFX_MM(unpackhi_epi32)(r[0], r[1]), t3 = GFX_MM(unpackhi_epi32)(r[2], r[3]);
    r[0] = GFX_MM(unpacklo_epi64)(t0, t1);
    r[1] = GFX_MM(unpackhi_epi64)(t0, t1);
    r[2] = GFX_MM(unpacklo_epi64)(t2, t3);
    r[3] = GFX_MM(unpackhi_epi64)(t2, t3);
  };
  for (size_t first = 0; first < kLanes; first += 4) inLanes(first);
#if GFX_VECTOR_BITS == 256
  // Rows 0-3 and 4-7 now hold, lane by lane, columns j and j + 4.
  for (size_t j = 0; j < 4; ++j) {
    const V low = rows[j], high = rows[j + 4];
    rows[j] = _mm256_permute2x128_si256(low, high, 0x20);
    rows[j + 4] = _mm256_permute2x128_si256(low, high, 0x31);
  }
#elif GFX_VECTOR_BITS == 512
  // Row 4m + j now holds in lane L column 4L + j of rows 4m .. 4m + 3: a
  // transpose of 128-bit lanes across rows j, 4 + j, 8 + j, 12 + j.
  for (size_t j = 0; j < 4; ++j) {
    const V a = rows[j], b = rows[4 + j], c = rows[8 + j], d = rows[12 + j];
    const V abLow = _mm512_shuffle_i32x4(a, b, 0x44), abHigh = _mm512_shuffle_i32x4(a, b, 0xEE);
    const V cdLow = _mm512_shuffle_i32x4(c, d, 0x44), cdHigh = _mm512_shuffle_i32x4(c, d, 0xEE);
    rows[j] = _mm512_shuffle_i32x4(abLow, cdLow, 0x88);
    rows[4 + j] = _mm512_shuffle_i32x4(abLow, cdLow, 0xDD);
    rows[8 + j] = _mm512_shuffle_i32x4(abHigh, cdHigh, 0x88);
    rows[12 + j] = _mm512_shuffle_i32x4(abHigh, cdHigh, 0xDD);
  }
#endif
}

// Within each 128-bit lane: the saturated packs of `a`'s then `b`'s lanes.
GFX_OP V packU16ToU8(V a, V b) { return GFX_MM(packus_epi16)(a, b); }
GFX_OP V packI32ToI16(V a, V b) { return GFX_MM(packs_epi32)(a, b); }

// Compares give all ones or all zeros per lane; at 512 bits the compare
// writes a mask register, which is spread back into lanes.
GFX_OP V greaterThan32(V a, V b) {
#if GFX_VECTOR_BITS == 512
  return _mm512_maskz_set1_epi32(_mm512_cmpgt_epi32_mask(a, b), -1);
#else
  return GFX_MM(cmpgt_epi32)(a, b);
#endif
}

// Bytes of `b` where `key`'s bytes equal `match`'s, else those of `a`: a
// compare and a blend, one masked move at 512 bits.
GFX_OP V replaceBytesWhereEqual(V a, V key, V match, V b) {
#if GFX_VECTOR_BITS == 512
  return _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(key, match), a, b);
#else
  return GFX_MM(blendv_epi8)(a, b, GFX_MM(cmpeq_epi8)(key, match));
#endif
}

GFX_OP bool anyBitSet(V a) {
#if GFX_VECTOR_BITS == 512
  return _mm512_test_epi32_mask(a, a) != 0;
#else
  return !GFX_SI(testz)(a, a);
#endif
}

// The grey pixel of the three low bytes of every 32-bit lane, top byte 0:
// the channel sum by two multiply-adds (bytes into pairs, pairs into the
// lane), the level as sum * 21846 >> 16 (exact for sums up to 765) and one
// byte shuffle to copy it into three channels. Fewer steps than masks and
// shifts, so a pass keeps up with memory.
GFX_OP V greyOfLowBytes(V words) {
  const V pairs = mulAddPairsU8(words, set32(0x00010101));
  const V sum = mulAddPairs16(pairs, set32(0x00010001));
  const V level = mulHighOfSmallWords(sum, set32(21846));
  return shuffleBytesBy<0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128>(level);
}

#undef GFX_MM
#undef GFX_SI
#endif  // x86

// Every whole vector of `count` words (a multiple of kLanes) rewritten in
// place by `kernel`, two vectors a step: two independent chains in a step
// keep more loads in flight and overlap the kernel's dependency chains.
template <V (*kernel)(V)>
GFX_OP void eachVectorTwoAStep(uint32_t* words, size_t count) {
  size_t i = 0;
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    const V a = loadWords(words + i), b = loadWords(words + i + kLanes);
    storeWords(words + i, kernel(a));
    storeWords(words + i + kLanes, kernel(b));
  }
  if (i < count) storeWords(words + i, kernel(loadWords(words + i)));
}

// Every whole vector of `count` words (a multiple of kLanes) combined with
// `constant` by `op`; a kernel of its own, not inlined.
template <V (*op)(V, V)>
void eachVectorWithConstant(uint32_t* words, size_t count, uint32_t constant) {
  const V c = set32(constant);
  for (size_t i = 0; i < count; i += kLanes) storeWords(words + i, op(loadWords(words + i), c));
}

GFX_OP V secondOf(V, V b) { return b; }

#undef GFX_OP
