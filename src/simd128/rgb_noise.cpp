// The noise's scan for the next picked pixel, eight words a step; a step
// with a passing word leaves the exact index to the scalar scan.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
namespace gfx {
namespace {

// The rotation right by `right`, as two shifts; for a shift of 0 both are
// by 0 (wasm takes shift counts mod 32), and p | p is p.
inline v128_t passing(v128_t words, v128_t inverse, v128_t limit, uint32_t right, uint32_t left) {
  const v128_t product = wasm_i32x4_mul(wasm_u32x4_shr(words, 1), inverse);
  const v128_t rotated = wasm_v128_or(wasm_u32x4_shr(product, right), wasm_i32x4_shl(product, left));
  return wasm_u32x4_le(rotated, limit);
}

}  // namespace

size_t firstPicked_simd128(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  const v128_t inverse = wasm_i32x4_splat(static_cast<int32_t>(pick.inverse));
  const v128_t limit = wasm_i32x4_splat(static_cast<int32_t>(pick.limit));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // Kept beside their shifts, which LLVM 14 otherwise does lane by lane.
    uint32_t right = pick.shift & 31u, left = (32u - pick.shift) & 31u;
    __asm__ volatile("" : "+r"(right), "+r"(left));
    const v128_t hit = wasm_v128_or(passing(wasm_v128_load(words + i), inverse, limit, right, left),
                                    passing(wasm_v128_load(words + i + 4), inverse, limit, right, left));
    if (wasm_v128_any_true(hit)) break;
  }
  return i + firstPicked_c(words + i, count - i, pick);
}

}  // namespace gfx
#endif
