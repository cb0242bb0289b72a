// What the fuzz target has exercised so far in this process, so that a replay
// of the stored corpus can tell when the corpus no longer reaches every export
// and every dispatch path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Exports in the order of the interface: initEffects, gfxDeInit, then the
// effects.
constexpr size_t kExportCount = 21;
constexpr size_t kEffectCount = kExportCount - 2;
constexpr size_t kMaxPaths = 8;

struct Coverage {
  uint64_t inputs = 0;
  uint64_t exportCalls[kExportCount] = {};
  // Effect calls that ran on an attached image (or, for the exports without
  // the ready guard, on the last attached one), by effect and dispatch path.
  uint64_t effectRuns[kEffectCount][kMaxPaths] = {};
  uint64_t acceptedAttaches = 0;
  uint64_t refusedSizes = 0;
  uint64_t refusedNullBuffers = 0;
  // Contrast amounts whose curve the library applies as a line with
  // exceptions, a case of its own in every vector kernel.
  uint64_t contrastLinesWithExceptions = 0;
};

const Coverage& coverage();
const char* exportName(size_t exportIndex);

}  // namespace fuzzing
