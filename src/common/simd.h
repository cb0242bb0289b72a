// What the x86 kernels (64- and 32-bit) need: the intrinsics and the attributes that let
// single functions use SSE4.1, AVX2 or AVX-512 while the rest of the
// library, and the dispatcher, stay at the baseline instruction set. Most
// kernels are written once for every width (common/x86_widths.h); the
// attributes here are for those of one width. On aarch64 NEON is the
// baseline itself, so its kernels need no attributes.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define GFX_X86_KERNELS 1
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#define GFX_TARGET_SSE41 __attribute__((target("sse4.1")))
#define GFX_TARGET_AVX2 __attribute__((target("avx2")))
#define GFX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// For small vector helpers, which must be inlined into their kernels.
#define GFX_INLINE_SSE41 __attribute__((target("sse4.1"), always_inline)) inline
#define GFX_INLINE_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define GFX_INLINE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline
// For the helpers of the kernel bodies compiled once per width, which take
// their target from the width's region.
#define GFX_VECTOR_INLINE __attribute__((always_inline)) inline
// The neighbourhood kernels' one tail rule: a vector body does the columns
// that whole vectors can, returns how many it did, and a plain wrapper
// finishes the row with the scalar kernel. The body is never inlined into
// the wrapper, so it returns with the upper register halves cleared, as
// every return from vector code does, before any scalar code runs: scalar
// code with dirty upper halves was measured many times slower (a 64-pixel
// emboss row took five times as long), and a tail call from vector code
// into it skips the clearing.
#define GFX_VECTOR_COLUMNS __attribute__((noinline))
// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined"
// vector, which its own uninitialised-value warnings then report.
#if defined(__clang__)
#define GFX_AVX512_WARNINGS_OFF
#define GFX_AVX512_WARNINGS_ON
#else
#define GFX_AVX512_WARNINGS_OFF                                                        \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
      _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define GFX_AVX512_WARNINGS_ON _Pragma("GCC diagnostic pop")
#endif
#else
#define GFX_X86_KERNELS 0
#endif

// WebAssembly SIMD128 exists only in a build compiled with -msimd128, whose
// whole module needs it; its kernels take no attributes.
#if defined(__wasm_simd128__)
#define GFX_WASM_KERNELS 1
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>
#define GFX_VECTOR_INLINE __attribute__((always_inline)) inline
// No upper register halves to clear here; kept apart from its wrapper as on
// x86, so that one body serves both.
#define GFX_VECTOR_COLUMNS __attribute__((noinline))
#else
#define GFX_WASM_KERNELS 0
#endif

#if defined(__aarch64__) && defined(__ARM_NEON) && (defined(__GNUC__) || defined(__clang__))
#define GFX_ARM_KERNELS 1
#include <arm_neon.h>
#define GFX_INLINE_NEON __attribute__((always_inline)) inline
#else
#define GFX_ARM_KERNELS 0
#endif

#if GFX_ARM_KERNELS || GFX_WASM_KERNELS
#include <cstdint>

namespace gfx {

// The grey level of the NEON and SIMD128 kernels, a channel sum s up to 765,
// as (s * 0xAAAB) >> 17.
constexpr bool thirdByMultiplyIsExact() {
  for (uint32_t sum = 0; sum <= 765; ++sum)
    if ((sum * 0xAAABu) >> 17 != sum / 3) return false;
  return true;
}
static_assert(thirdByMultiplyIsExact(), "the grey level must be the exact integer mean of every channel sum");

}  // namespace gfx
#endif

#if GFX_ARM_KERNELS
namespace gfx {

// The grey pixel of the three low bytes of every 32-bit lane, as
// greyOfLowBytes of the x86 kernels: two pairwise widening adds give each lane's byte sum,
// and the multiply and shift divide it by 3 exactly.
GFX_INLINE_NEON uint32x4_t greyOfLowBytes_neon(uint32x4_t words) {
  const uint8x16_t bytes = vreinterpretq_u8_u32(vandq_u32(words, vdupq_n_u32(0x00FFFFFFu)));
  const uint32x4_t sum = vpaddlq_u16(vpaddlq_u8(bytes));
  const uint32x4_t level = vshrq_n_u32(vmulq_n_u32(sum, 0xAAABu), 17);
  return vmulq_n_u32(level, 0x010101u);
}

}  // namespace gfx
#endif
