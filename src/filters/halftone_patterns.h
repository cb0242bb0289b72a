// The monochrome halftone's dot patterns, shared by its scalar and vector
// kernels.
#pragma once

#include <cstdint>

namespace gfx {

// Eight levels, darkest first; within a level, entry 3 x column + row.
inline constexpr uint8_t kHalftonePatterns[8][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1},
    {1, 0, 1, 0, 0, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1, 0}, {0, 1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// The columns of cell row `row` that are white at `level`, as bits (column
// i in bit i): the vector kernels' per-row lookup.
constexpr uint8_t whiteColumnsOf(int level, int row) {
  uint8_t bits = 0;
  for (int i = 0; i < 3; ++i) bits = static_cast<uint8_t>(bits | kHalftonePatterns[level][3 * i + row] << i);
  return bits;
}

}  // namespace gfx
