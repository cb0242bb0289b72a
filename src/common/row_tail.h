// One tail wrapper for the per-pixel vector kernels: the kernel runs on the
// whole vectors, and the last few pixels are copied into a small buffer,
// run as one full vector and copied back, so no kernel needs tail code and
// nothing reads or writes past the caller's buffer.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/pixel.h"

namespace gfx {

template <size_t kLanes, class WholeVectors, class... Args>
inline void runWithTail(WholeVectors wholeVectors, Pixel* row, size_t count, const Args&... args) {
  static_assert((kLanes & (kLanes - 1)) == 0, "lanes must be a power of two");
  const size_t head = count & ~(kLanes - 1);
  if (head != 0) wholeVectors(row, head, args...);
  const size_t rest = count - head;
  if (rest == 0) return;
  alignas(64) Pixel tail[kLanes] = {};
  std::memcpy(tail, row + head, rest * sizeof(Pixel));
  wholeVectors(tail, kLanes, args...);
  std::memcpy(row + head, tail, rest * sizeof(Pixel));
}

}  // namespace gfx
