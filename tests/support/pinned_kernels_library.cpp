// The library's C interface with one more function that pins its kernel
// table by name, for timing one path from a process that loads a shared
// library (wasm/bench/compare.py times the native side so, against the AVX2
// table, on processors that would pick AVX-512). Never shipped.
#include <cstring>

#include "common/row_kernels.h"

extern "C" __attribute__((visibility("default"))) int gfxPinKernelTable(const char* name) {
  const gfx::RowKernels* tables[8];
  const size_t count = gfx::supportedRowKernels(tables, sizeof tables / sizeof tables[0]);
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(tables[i]->name, name) == 0) {
      gfx::forceRowKernelsForTesting(tables[i]);
      return 1;
    }
  }
  return 0;
}
