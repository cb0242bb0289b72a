// A hint that the cache line holding `p` is written soon, for the scalar
// code that works ahead of sparse or backward accesses the hardware does not
// see coming. `p` must point into the buffer: in WebAssembly the hint is a
// real load.
#pragma once

namespace gfx {

inline void prefetchForWrite(const void* p) {
#if defined(__wasm__)
  // WebAssembly has no prefetch, and the compiler drops the builtin. A load
  // whose value nothing waits for fetches the line all the same (volatile,
  // so that the compiler keeps it): measured in node at 4K, the noise took
  // 8 ms with it and 14 ms without.
  static_cast<void>(*static_cast<const volatile unsigned char*>(p));
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, 1);
#else
  static_cast<void>(p);
#endif
}

}  // namespace gfx
