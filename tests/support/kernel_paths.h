// Every kernel path this processor can run, for tests that compare them.
#pragma once

#include <vector>

#include "common/row_kernels.h"

namespace gfxtest {

inline std::vector<const gfx::RowKernels*> supportedKernelPaths() {
  const gfx::RowKernels* paths[8];
  const size_t n = gfx::supportedRowKernels(paths, 8);
  return {paths, paths + n};
}

// Runs the library on one path for the lifetime of the object.
class ForcedKernelPath {
public:
  explicit ForcedKernelPath(const gfx::RowKernels* path) { gfx::forceRowKernelsForTesting(path); }
  ~ForcedKernelPath() { gfx::forceRowKernelsForTesting(nullptr); }
  ForcedKernelPath(const ForcedKernelPath&) = delete;
  ForcedKernelPath& operator=(const ForcedKernelPath&) = delete;
};

}  // namespace gfxtest
