// The SIMD128 pass of common/vector_widths.h: the vector operations on
// v128_t in namespace gfx::simd128, and the operation's vector section in
// it. The whole module is compiled for SIMD128, so there is no target region.
//
// Deliberately without an include guard.
#define GFX_WIDTH_NAMESPACE simd128
#define GFX_KERNEL(name) name##_simd128

namespace gfx::GFX_WIDTH_NAMESPACE {
#include "common/vector_ops.h"
}  // namespace gfx::GFX_WIDTH_NAMESPACE

#include GFX_VECTOR_SOURCE

#undef GFX_KERNEL
#undef GFX_WIDTH_NAMESPACE
