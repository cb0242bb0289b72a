// What the processor can run, asked of the processor itself (no global state
// of the runtime's, so that concurrent first calls are race-free).
#pragma once

namespace gfx {

struct CpuFeatures {
  bool sse41;
  bool avx2;
};

CpuFeatures detectCpuFeatures();

}  // namespace gfx
