// One x86 pass of common/x86_widths.h: the width's target region, its namespace
// with the vector operations, and the operation's vector section in it.
// Every function in the region, templates included, is compiled for the
// width's instruction set; the rest of the file stays at the baseline.
//
// Deliberately without an include guard.
#if GFX_VECTOR_BITS == 128
#define GFX_WIDTH_NAMESPACE sse41
#define GFX_KERNEL(name) name##_sse41
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif
#elif GFX_VECTOR_BITS == 256
#define GFX_WIDTH_NAMESPACE avx2
#define GFX_KERNEL(name) name##_avx2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#else
#define GFX_WIDTH_NAMESPACE avx512
#define GFX_KERNEL(name) name##_avx512
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
GFX_AVX512_WARNINGS_OFF
#endif
#endif

namespace gfx::GFX_WIDTH_NAMESPACE {
#include "common/vector_ops.h"
}  // namespace gfx::GFX_WIDTH_NAMESPACE

#include GFX_VECTOR_SOURCE

#if defined(__clang__)
#pragma clang attribute pop
#else
#if GFX_VECTOR_BITS == 512
GFX_AVX512_WARNINGS_ON
#endif
#pragma GCC pop_options
#endif
#undef GFX_KERNEL
#undef GFX_WIDTH_NAMESPACE
