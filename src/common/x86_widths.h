// Compiles the vector section of an operation's file once per x86 width:
// SSE4.1 (128 bits), AVX2 (256) and AVX-512 F+BW+VL (512), or only those
// from GFX_NARROWEST_BITS to GFX_WIDEST_BITS where the file sets them (a
// width whose kernels the tables do not use is not compiled). The file names itself in GFX_VECTOR_SOURCE and
// includes this header at its end; in each pass GFX_VECTOR_PASS is defined,
// the file's vector section sits inside that width's target region and its
// namespace (gfx::sse41, gfx::avx2, gfx::avx512), the operations of
// common/vector_ops.h are in scope, and GFX_KERNEL(name) gives the kernel's
// table name (name_sse41, name_avx2, name_avx512).
//
// Deliberately without an include guard.
#include "common/simd.h"

#if GFX_X86_KERNELS
#if !defined(GFX_VECTOR_SOURCE)
#error "GFX_VECTOR_SOURCE must name the file to compile per width"
#endif
#if !defined(GFX_NARROWEST_BITS)
#define GFX_NARROWEST_BITS 128
#endif
#if !defined(GFX_WIDEST_BITS)
#define GFX_WIDEST_BITS 512
#endif
#define GFX_VECTOR_PASS 1

#if GFX_NARROWEST_BITS <= 128
#define GFX_VECTOR_BITS 128
#include "common/x86_width_pass.h"
#undef GFX_VECTOR_BITS
#endif

#define GFX_VECTOR_BITS 256
#include "common/x86_width_pass.h"
#undef GFX_VECTOR_BITS

#if GFX_WIDEST_BITS >= 512
#define GFX_VECTOR_BITS 512
#include "common/x86_width_pass.h"
#undef GFX_VECTOR_BITS
#endif

#undef GFX_VECTOR_PASS
#undef GFX_NARROWEST_BITS
#undef GFX_WIDEST_BITS
#undef GFX_VECTOR_SOURCE
#endif
