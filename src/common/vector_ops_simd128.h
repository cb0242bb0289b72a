// The vector operations of common/vector_ops.h on WebAssembly's v128_t, for
// the SIMD128 pass of common/vector_widths.h. Each has the meaning it has
// on x86, for the inputs the kernels give it; where WebAssembly's
// instruction differs, the comment says for which inputs the two agree.
//
// Not here, because WebAssembly has no form of them that pays: the 16-bit
// high multiply (two widening multiplies and a shuffle), the multiply-add of
// unsigned by signed bytes and the 128-bit lane broadcast of x86 index
// vectors. A body that needs them keeps a formulation of its own for this
// width (greyOfLowBytes below), or stays x86 only.
//
// Included from common/vector_ops.h only; deliberately without an include
// guard.
#if !defined(GFX_OP)
#error "included only through common/vector_ops.h"
#endif

using V = v128_t;

// 32-bit words a vector holds.
constexpr size_t kLanes = 4;

GFX_OP V loadWords(const void* p) { return wasm_v128_load(p); }
GFX_OP void storeWords(void* p, V v) { wasm_v128_store(p, v); }
// WebAssembly's loads and stores take any address; alignment is only a hint.
GFX_OP V loadAligned(const void* p) { return wasm_v128_load(p); }
GFX_OP void storeAligned(void* p, V v) { wasm_v128_store(p, v); }

GFX_OP V zeroVector() { return wasm_i32x4_splat(0); }
GFX_OP V set32(uint32_t w) { return wasm_i32x4_splat(static_cast<int32_t>(w)); }
GFX_OP V set16(int16_t h) { return wasm_i16x8_splat(h); }
GFX_OP V set8(uint8_t b) { return wasm_i8x16_splat(static_cast<int8_t>(b)); }

// The 16 bytes given as template arguments.
template <int... kBytes>
GFX_OP V bytesInEachLane() {
  static_assert(sizeof...(kBytes) == 16);
  return wasm_i8x16_make(static_cast<int8_t>(kBytes)...);
}

GFX_OP V bitAnd(V a, V b) { return wasm_v128_and(a, b); }
GFX_OP V bitOr(V a, V b) { return wasm_v128_or(a, b); }
GFX_OP V bitXor(V a, V b) { return wasm_v128_xor(a, b); }

GFX_OP V add32(V a, V b) { return wasm_i32x4_add(a, b); }
GFX_OP V sub32(V a, V b) { return wasm_i32x4_sub(a, b); }
GFX_OP V add16(V a, V b) { return wasm_i16x8_add(a, b); }
GFX_OP V sub8(V a, V b) { return wasm_i8x16_sub(a, b); }
GFX_OP V sub16(V a, V b) { return wasm_i16x8_sub(a, b); }
GFX_OP V abs32(V a) { return wasm_i32x4_abs(a); }
GFX_OP V addSaturatedU8(V a, V b) { return wasm_u8x16_add_sat(a, b); }
GFX_OP V subSaturatedU8(V a, V b) { return wasm_u8x16_sub_sat(a, b); }
GFX_OP V subSaturatedI8(V a, V b) { return wasm_i8x16_sub_sat(a, b); }
GFX_OP V minU8(V a, V b) { return wasm_u8x16_min(a, b); }
// The mean of two unsigned bytes, rounded up.
GFX_OP V meanRoundedUpU8(V a, V b) { return wasm_u8x16_avgr(a, b); }

GFX_OP V mulLow16(V a, V b) { return wasm_i16x8_mul(a, b); }
GFX_OP V mulLow32(V a, V b) { return wasm_i32x4_mul(a, b); }
// Per 32-bit lane, (a * b) >> 16 for a and b below 2^16: the 32-bit product
// is exact there.
GFX_OP V mulHighOfSmallWords(V a, V b) { return wasm_u32x4_shr(wasm_i32x4_mul(a, b), 16); }
// Pairs of signed 16-bit products summed into 32 bits.
GFX_OP V mulAddPairs16(V a, V b) { return wasm_i32x4_dot_i16x8(a, b); }

template <int kBits> GFX_OP V shiftLeft32(V a) { return wasm_i32x4_shl(a, kBits); }
template <int kBits> GFX_OP V shiftRight32(V a) { return wasm_u32x4_shr(a, kBits); }
template <int kBits> GFX_OP V shiftRight16(V a) { return wasm_u16x8_shr(a, kBits); }
template <int kBits> GFX_OP V shiftLeft16(V a) { return wasm_i16x8_shl(a, kBits); }
template <int kBits> GFX_OP V shiftRightSigned16(V a) { return wasm_i16x8_shr(a, kBits); }

// By a count fixed only at run time, the same for every lane. LLVM 14 hoists
// the splat of a loop-invariant shift count out of the loop and then shifts
// lane by lane; a count it cannot see through, made anew at each shift,
// keeps the splat beside the shift, where it becomes i32x4.shr_s.
using ShiftCount = uint32_t;
GFX_OP ShiftCount shiftCount(int32_t bits) { return static_cast<uint32_t>(bits); }
GFX_OP V shiftRightSigned32By(V a, ShiftCount count) {
  __asm__ volatile("" : "+r"(count));
  return wasm_i32x4_shr(a, count);
}

// Bytes of `a` picked by `index`, 0 where an index byte is negative. The
// swizzle gives 0 for every index from 16 on, x86's byte shuffle only for
// those with the top bit set: the two agree for indices 0 to 15 and the
// negative ones, the only ones the kernels use.
GFX_OP V shuffleBytes(V a, V index) { return wasm_i8x16_swizzle(a, index); }
// The same with the indices fixed: a shuffle with a zero vector, which
// engines compile to one byte shuffle, where the swizzle first has to clamp
// its indices.
template <int... kIndex>
GFX_OP V shuffleBytesBy(V a) {
  static_assert(sizeof...(kIndex) == 16);
  using Bytes = int8_t __attribute__((__vector_size__(16)));
  return reinterpret_cast<V>(__builtin_shufflevector(reinterpret_cast<Bytes>(a), reinterpret_cast<Bytes>(zeroVector()),
                                                     (kIndex < 0 ? 16 : kIndex)...));
}
// Words k .. k + 3 of the pair (`here`, `next`), for a window that slides
// along a row in registers: one shuffle of the two.
template <int k>
GFX_OP V slideWords(V here, V next) {
  static_assert(k >= 0 && k <= static_cast<int>(kLanes));
  if constexpr (k == 0) return here;
  else if constexpr (k == static_cast<int>(kLanes)) return next;
  else return wasm_i32x4_shuffle(here, next, k, k + 1, k + 2, k + 3);
}
// The saturated packs of `a`'s then `b`'s lanes.
GFX_OP V packU16ToU8(V a, V b) { return wasm_u8x16_narrow_i16x8(a, b); }
GFX_OP V packI32ToI16(V a, V b) { return wasm_i16x8_narrow_i32x4(a, b); }

GFX_OP V greaterThan32(V a, V b) { return wasm_i32x4_gt(a, b); }

GFX_OP void transposeWords(V (&rows)[4]) {
  const V t0 = wasm_i32x4_shuffle(rows[0], rows[1], 0, 4, 1, 5), t1 = wasm_i32x4_shuffle(rows[2], rows[3], 0, 4, 1, 5);
  const V t2 = wasm_i32x4_shuffle(rows[0], rows[1], 2, 6, 3, 7), t3 = wasm_i32x4_shuffle(rows[2], rows[3], 2, 6, 3, 7);
  rows[0] = wasm_i32x4_shuffle(t0, t1, 0, 1, 4, 5);
  rows[1] = wasm_i32x4_shuffle(t0, t1, 2, 3, 6, 7);
  rows[2] = wasm_i32x4_shuffle(t2, t3, 0, 1, 4, 5);
  rows[3] = wasm_i32x4_shuffle(t2, t3, 2, 3, 6, 7);
}

// Bytes of `b` where `key`'s bytes equal `match`'s, else those of `a`.
GFX_OP V replaceBytesWhereEqual(V a, V key, V match, V b) {
  return wasm_v128_bitselect(b, a, wasm_i8x16_eq(key, match));
}

GFX_OP bool anyBitSet(V a) { return wasm_v128_any_true(a); }

// The grey pixel of the three low bytes of every 32-bit lane, top byte 0, in
// a form of its own: without x86's byte multiply-add, two pairwise widening
// adds give the channel sum, the multiply and shift divide it by 3 exactly,
// and a multiply copies the level into the three channels (exact by
// thirdByMultiplyIsExact in common/simd.h).

GFX_OP V greyOfLowBytes(V words) {
  const V bytes = bitAnd(words, set32(0x00FFFFFF));
  const V sum = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(bytes));
  const V level = shiftRight32<17>(wasm_i32x4_mul(sum, set32(0xAAAB)));
  return wasm_i32x4_mul(level, set32(0x010101));
}
