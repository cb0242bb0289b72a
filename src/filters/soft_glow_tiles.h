// The soft glow computed a tile at a time.
//
// A glow-map entry depends only on the stamps that reach it, applied in the
// order of their sources (top band first, left to right within a band). So
// the map is built in tiles of 6 rows of 32 entries: a tile visits the bands
// that reach it in order and, in each, the bright sources that reach it from
// left to right, each laying one run of each of its stamp rows over the
// tile's rows. As soon as a tile's glow is known its pixels are brightened,
// so the image is read and written once.
//
// The walk over bands and sources is shared; the per-entry work is done by a
// small set of kernels, portable or vectorised, which must give the same
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pixel.h"

namespace gfx::glow {

constexpr int32_t kSampleStep = 6;
constexpr uint32_t kBrightSum = 528;
constexpr int32_t kMaxRadius = 255;

// Six rows put exactly one band of sample points at a tile's top row, and
// give the kernels six independent update chains per source.
constexpr int32_t kTileRows = 6;
constexpr int32_t kTileWidth = 32;
// Zero weights on either side of every stamp row, so that any source within
// reach of a tile reads a whole tile row of weights from its stamp row.
constexpr int32_t kStampPad = kTileWidth;

// One tile of the glow map, row by row in column order, one byte per entry.
struct alignas(32) GlowTile {
  uint8_t entry[kTileRows][kTileWidth];
};

// The quotient v / (d / 15 + 1) for a stamp value v and a glow entry d,
// 0..255 each, is (2v * kQuotientMultiplier[d / 15]) >> 16: the multiplier
// is ceil(32768 / divisor), which is exact for every such v and divisor.
constexpr uint16_t kQuotientMultiplier[18] = {32768, 16384, 10923, 8192, 6554, 5462, 4682, 4096, 3641,
                                              3277,  2979,  2731,  2521, 2341, 2185, 2048, 1928, 1821};

// The new glow entry after a stamp value, given doubled (2v).
constexpr uint8_t glowAfterStamp(uint8_t d, uint16_t twoV) {
  const uint32_t added = (uint32_t{twoV} * kQuotientMultiplier[d / 15]) >> 16;
  return static_cast<uint8_t>(minByte(d + added));
}

// The sources of one band that a kernel lays over rows `firstRow` ..
// `firstRow + rows - 1` of a tile, in order: every bright sample column from
// `first` to `last`.
struct BandSources {
  // Doubled weights. The source at sample column i lays the run starting at
  // stamp + runAtColumnZero - kSampleStep * i over the tile's row firstRow;
  // each further row reads rowStride entries further on.
  const uint16_t* stamp;
  ptrdiff_t runAtColumnZero;
  ptrdiff_t rowStride;
  // For each sample column of the band, how many columns on the next bright
  // sample is (0: this one is bright), capped at 255, more than any band's
  // reach in columns.
  const uint8_t* columnsToBright;
  int32_t first;
  int32_t last;
  int32_t firstRow;
  int32_t rows;
  // The tile's lowest entry before the band.
  uint8_t lowest;
};

struct GlowTileKernels {
  // Applies the band's sources to the tile and returns its lowest entry.
  uint8_t (*applyBand)(GlowTile& tile, const BandSources& band);
  // Brightens the top-left `columns` x `rows` pixels from `topLeft` (rows
  // `width` words apart) by the tile's glow.
  void (*brightenTile)(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);
};

// The whole soft glow for a radius of 1 to kMaxRadius. `scratch` holds
// width x height words and is used as working space.
void glowImageTiled(Pixel* pixels, void* scratch, int32_t width, int32_t height, int32_t radius,
                    const GlowTileKernels& kernels);

uint8_t applyBand_c(GlowTile& tile, const BandSources& band);
void brightenTile_c(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
uint8_t applyBand_avx2(GlowTile& tile, const BandSources& band);
void brightenTile_avx2(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);
#endif

// Test hook: the allocator for the per-call table, so that tests can make it
// fail; null restores malloc. The memory must be released by free().
using TableAllocator = void* (*)(size_t bytes);
void setTableAllocatorForTesting(TableAllocator allocator);

}  // namespace gfx::glow
