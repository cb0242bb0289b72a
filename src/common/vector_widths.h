// Compiles the vector section of an operation's file for every vector width
// of the target: on x86 the widths of common/x86_widths.h, and in a
// WebAssembly build with SIMD128 its one width, whose pass
// (common/simd128_width_pass.h) puts the section in namespace gfx::simd128
// and makes GFX_KERNEL(name) name_simd128. A file includes this instead of
// common/x86_widths.h when its vector body is also its SIMD128 kernel; the
// section then sees GFX_WASM_KERNELS for what differs there.
//
// Deliberately without an include guard.
#include "common/simd.h"

#if GFX_WASM_KERNELS
#if !defined(GFX_VECTOR_SOURCE)
#error "GFX_VECTOR_SOURCE must name the file to compile per width"
#endif
#include "simd128/simd128.h"
#define GFX_VECTOR_PASS 1
#define GFX_VECTOR_BITS 128
#include "common/simd128_width_pass.h"
#undef GFX_VECTOR_BITS
#undef GFX_VECTOR_PASS
#undef GFX_NARROWEST_BITS
#undef GFX_WIDEST_BITS
#undef GFX_VECTOR_SOURCE
#else
#include "common/x86_widths.h"
#endif
