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
// The walk over tiles is shared; a tile kernel, portable or vectorised, does
// the per-entry work of one tile, and all of them must give the same bytes.
// The kernels choose a band's sources through bandSources() below, so that
// they all skip exactly the same ones.
#pragma once

#include <bit>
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
// reach of a tile reads a whole tile row of weights from its stamp row; and
// zero rows above and below the stamp, so that every band lays all of the
// tile's rows, also where only some of them lie within its stamp.
constexpr int32_t kStampPad = kTileWidth;
constexpr int32_t kStampPadRows = kTileRows - 1;
// Weights at or below d / 15 add nothing to an entry at d; d / 15 is 0..17.
constexpr int32_t kFloorWeights = 18;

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

// What a kernel needs to walk the sources that reach one tile.
struct TileWalk {
  // Doubled weights, padded (kStampPadRows zero rows above, kStampPad zero
  // columns either side of each row): the top padding row at dx = 0, and
  // `rowStride` entries from one row to the next.
  const uint16_t* stampCentre;
  ptrdiff_t rowStride;
  // Per band, from the lowest band on up, and per floor t (0..17): the
  // largest column distance at which a weight over the tile's rows exceeds
  // t, or -1.
  const int16_t (*bandReach)[kFloorWeights];
  // Per band, for every sample column i from 0 to `columns`, the index in
  // `brightColumns` of the band's first bright sample at column i or later;
  // `brightFromStride` entries from one band to the next (0 where every band
  // is taken as wholly bright).
  const int32_t* brightFrom;
  ptrdiff_t brightFromStride;
  const int32_t* brightColumns;
  int32_t columns;
  int32_t x0;
  // The padded stamp row over the tile's top row for the first band.
  int32_t firstStampRow;
  int32_t firstBand;
  int32_t lastBand;
  // Bit b % 64 of word b / 64: band b has a bright sample within the radius
  // of the tile's columns. Bands without one cannot reach the tile at all.
  const uint64_t* bandsInReach;
};

// The first band from `band` on that has a bright sample within the radius,
// or one past walk.lastBand.
inline int32_t nextBandInReach(const TileWalk& walk, int32_t band) {
  while (band <= walk.lastBand) {
    const uint64_t bits = walk.bandsInReach[band / 64] >> (band % 64);
    if (bits != 0) return band + std::countr_zero(bits);
    band = (band / 64 + 1) * 64;
  }
  return walk.lastBand + 1;
}

// The bright sources of a band that can still change a tile.
struct SourceRun {
  // The weights over tile row 0 for a source at sample column 0; the source
  // at sample column i reads kSampleStep * i entries earlier.
  const uint16_t* atColumnZero;
  const int32_t* begin;  // sample columns, left to right
  const int32_t* end;
};

// The sample columns `first` .. `last` of the sources of band `band` that
// can still change a tile whose lowest entry is `lowest`, and the stamp row
// over the tile's top row; false when there are none. A source adds nothing
// where its weights stay at or below lowest / 15.
inline bool bandColumns(const TileWalk& walk, int32_t band, uint8_t lowest, int32_t& first, int32_t& last,
                        int32_t& stampRow) {
  const int32_t step = band - walk.firstBand;
  stampRow = walk.firstStampRow - kSampleStep * step;
  // The first band's stamp row is the largest; the rows of later bands come
  // 6 earlier each, and the reach table is indexed from the smallest.
  const int32_t reach = walk.bandReach[stampRow / kSampleStep][lowest / 15];
  if (reach < 0) return false;
  const int32_t left = walk.x0 - reach;
  first = left <= 0 ? 0 : (left + kSampleStep - 1) / kSampleStep;
  const int32_t right = (walk.x0 + kTileWidth - 1 + reach) / kSampleStep;
  last = right < walk.columns - 1 ? right : walk.columns - 1;
  return first <= last;
}

// False when nothing in band `band` can change a tile whose lowest entry is
// `lowest`.
inline bool bandSources(const TileWalk& walk, int32_t band, uint8_t lowest, SourceRun& run) {
  int32_t first = 0, last = 0, stampRow = 0;
  if (!bandColumns(walk, band, lowest, first, last, stampRow)) return false;
  const int32_t* from = walk.brightFrom + static_cast<ptrdiff_t>(band) * walk.brightFromStride;
  run.begin = walk.brightColumns + from[first];
  run.end = walk.brightColumns + from[last + 1];
  run.atColumnZero = walk.stampCentre + static_cast<ptrdiff_t>(stampRow) * walk.rowStride + walk.x0;
  return run.begin != run.end;
}

// The walk every tile kernel makes over the bands that can still change its
// tile, in order:
//   for (BandsInOrder bands(walk); bands.next(lowest, sources);) ...
// gives each such band's sources for a tile whose lowest entry is `lowest`,
// and ends once no band is left or every entry is 255. A plain class rather
// than a function taking the kernel's step, so that the step stays in the
// kernel's own body and target.
class BandsInOrder {
 public:
  explicit BandsInOrder(const TileWalk& walk) : walk_(walk), band_(nextBandInReach(walk, walk.firstBand)) {}

  bool next(uint8_t lowest, SourceRun& sources) {
    for (; band_ <= walk_.lastBand && lowest < 255; band_ = nextBandInReach(walk_, band_ + 1)) {
      if (bandSources(walk_, band_, lowest, sources)) {
        band_ = nextBandInReach(walk_, band_ + 1);
        return true;
      }
    }
    return false;
  }

 private:
  const TileWalk& walk_;
  int32_t band_;
};

struct GlowTileKernels {
  // Lays every source of the walk that can change the tile over it, in
  // order, stopping once every entry is 255.
  void (*glowTile)(GlowTile& tile, const TileWalk& walk);
  // Brightens the top-left `columns` x `rows` pixels from `topLeft` (rows
  // `width` words apart) by the tile's glow.
  void (*brightenTile)(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);
};

// The whole soft glow for a radius of 1 to kMaxRadius. `scratch` holds
// width x height words and is used as working space.
void glowImageTiled(Pixel* pixels, void* scratch, int32_t width, int32_t height, int32_t radius,
                    const GlowTileKernels& kernels);

void glowTile_c(GlowTile& tile, const TileWalk& walk);
void brightenTile_c(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
void glowTile_avx2(GlowTile& tile, const TileWalk& walk);
void brightenTile_avx2(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);
void glowTile_avx512(GlowTile& tile, const TileWalk& walk);
#endif

// The table of the last call is kept for the next one at the same radius and
// size; this frees it (releasing or re-attaching the image does).
void releaseKeptTable();

// Test hook: the allocator for the per-call table, so that tests can make it
// fail; null restores malloc. The memory must be released by free(). Drops
// the kept table, so that the next call allocates.
using TableAllocator = void* (*)(size_t bytes);
void setTableAllocatorForTesting(TableAllocator allocator);

}  // namespace gfx::glow
