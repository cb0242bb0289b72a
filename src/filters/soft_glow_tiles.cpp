// The tile walk of the soft glow: which bands and sources reach a tile, which
// of them can still change it, and which tiles share one glow.
#include "filters/soft_glow_tiles.h"

#include <cstdlib>
#include <cstring>

#include "filters/soft_glow_stamp.h"

namespace gfx::glow {
namespace {

TableAllocator tableAllocator = nullptr;

constexpr int32_t ceilDiv(int32_t a, int32_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

constexpr uint32_t glowChannel(uint32_t channel, uint32_t g) { return minByte(channel + g * channel / 100u); }

constexpr Pixel glowPixel(Pixel p, uint32_t g) {
  return packRgb(glowChannel(redOf(p), g), glowChannel(greenOf(p), g), glowChannel(blueOf(p), g));
}

// Without memory for the table: the plain order of the stamps over a glow map
// in scratch, each weight computed tap by tap. Slow, but the call still does
// its work.
void glowImageDirect(Pixel* pixels, int32_t* glow, int32_t width, int32_t height, int32_t r) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memset(glow, 0, count * sizeof(int32_t));
  const Disc disc(r);
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; y += kSampleStep) {
    for (int32_t x = 0; x < width; x += kSampleStep) {
      if (channelSumOf(pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)]) < kBrightSum) continue;
      const int32_t top = y - r < 0 ? 0 : y - r, bottom = y + r > height ? height : y + r;
      const int32_t left = x - r < 0 ? 0 : x - r, right = x + r > width ? width : x + r;
      for (int32_t k = top; k < bottom; ++k) {
        int32_t* glowRow = glow + static_cast<size_t>(k) * w;
        for (int32_t j = left; j < right; ++j) {
          const int32_t v = disc.weight(j - x, k - y);
          if (v != 0)
            glowRow[j] = glowAfterStamp(static_cast<uint8_t>(glowRow[j]), static_cast<uint16_t>(2 * v));
        }
      }
    }
  }
  for (size_t i = 0; i < count; ++i) pixels[i] = glowPixel(pixels[i], static_cast<uint32_t>(glow[i]));
}

// Per band, the bright sample columns in order, and for every sample column
// where the band's bright ones from there on start among them. Built before
// any pixel is brightened, since tiles read sources below them.
struct BrightSamples {
  int32_t* from;     // bands x (columns + 1)
  int32_t* columns;  // at most bands x columns
};

size_t brightSampleWords(int32_t columns, int32_t bands) {
  return static_cast<size_t>(bands) * (2 * static_cast<size_t>(columns) + 1);
}

void findBrightSamples(const Pixel* pixels, const BrightSamples& bright, int32_t width, int32_t columns,
                       int32_t bands) {
  const auto w = static_cast<size_t>(width);
  int32_t count = 0;
  for (int32_t b = 0; b < bands; ++b) {
    const Pixel* row = pixels + static_cast<size_t>(b) * kSampleStep * w;
    int32_t* from = bright.from + static_cast<size_t>(b) * (static_cast<size_t>(columns) + 1);
    for (int32_t i = 0; i < columns; ++i) {
      from[i] = count;
      bright.columns[count] = i;
      count += channelSumOf(row[static_cast<size_t>(i) * kSampleStep]) >= kBrightSum ? 1 : 0;
    }
    from[columns] = count;
  }
}

// Where every source within reach of a tile is bright, its glow depends only
// on where those sources lie relative to it and on how much of the tile is
// inside the image; tiles that agree on that share one computed glow.
struct GeometryKey {
  int32_t firstSource;  // relative to the tile's first column (or row)
  int32_t lastSource;
  int32_t extent;
  bool operator==(const GeometryKey&) const = default;
};

// Finds or adds `key` among `count` keys; -1 when `capacity` is full.
int32_t geometryId(GeometryKey* keys, int32_t& count, int32_t capacity, const GeometryKey& key) {
  for (int32_t i = count - 1; i >= 0; --i)
    if (keys[i] == key) return i;
  if (count == capacity) return -1;
  keys[count] = key;
  return count++;
}

// The per-call table, one allocation: the padded stamp and its reach, the
// shared glows and the bookkeeping of which tiles may share one; and the
// bright samples when scratch is too small for them.
struct Table {
  void* memory;
  uint16_t* stamp;
  ptrdiff_t stampStride;
  int32_t stampRows;  // padding included
  // Per stamp row and per floor t, the largest |dx| whose weight exceeds t,
  // or -1; and the same over the rows of a tile, per band offset.
  int16_t (*reachAbove)[kFloorWeights];
  int16_t (*bandReach)[kFloorWeights];
  int32_t bandOffsets;
  GlowTile* shared;
  uint8_t* sharedReady;
  int32_t columnCapacity;
  int32_t rowCapacity;
  GeometryKey* columnKeys;
  GeometryKey* rowKeys;
  int16_t* columnGeometry;  // per tile column
  int16_t* rowGeometry;     // per tile row
  int32_t* columnUses;      // tile columns per column geometry
  int32_t* rowUses;         // tile rows per row geometry
  int32_t* darkInReach;     // per sample column, over the bands within reach
  int32_t* darkColumnsBefore;
  int32_t* brightSamples;  // or null when they are kept in scratch
  uint64_t* bandsInReach;  // per tile column, bandWords words
  int32_t bandWords;
  int32_t sampleColumns;
  // A band of nothing but bright samples (entry i is i, for the bright
  // columns and where they start alike), and every band within reach: what
  // an all-bright tile walks.
  int32_t* everySample;
  uint64_t* everyBand;
  // Per cell, the first slot of its all-bright band states, or -1, and how
  // many of them are known.
  int32_t* prefixSlot;
  uint8_t* prefixCount;
};

size_t alignUp(size_t n) { return (n + 63) & ~size_t{63}; }

// Lays the table's arrays out one after another in one block, each from a
// cache line of its own. Without a block it only adds up their sizes, so
// that the same carving first measures the block and then fills it.
class TableLayout {
 public:
  explicit TableLayout(unsigned char* block) : block_(block) {}

  template <class T>
  T* take(size_t count) {
    T* array = block_ != nullptr ? reinterpret_cast<T*>(block_ + used_) : nullptr;
    used_ += alignUp(count * sizeof(T));
    return array;
  }

  // The part of an array taken above from element `offset` on.
  template <class T>
  T* following(T* array, size_t offset) const {
    return array != nullptr ? array + offset : nullptr;
  }

  size_t bytes() const { return used_; }

 private:
  unsigned char* block_;
  size_t used_ = 0;
};

void carveTable(Table& t, TableLayout& layout, int32_t r, int32_t tileColumns, int32_t tileRows,
                size_t brightWords) {
  const auto cells = static_cast<size_t>(t.columnCapacity) * static_cast<size_t>(t.rowCapacity);
  const auto sampleColumns = static_cast<size_t>(t.sampleColumns);
  t.stamp = layout.take<uint16_t>(static_cast<size_t>(t.stampRows) * static_cast<size_t>(t.stampStride));
  t.shared = layout.take<GlowTile>(cells);
  t.sharedReady = layout.take<uint8_t>(cells);
  t.reachAbove = layout.take<int16_t[kFloorWeights]>(static_cast<size_t>(2 * r));
  t.bandReach = layout.take<int16_t[kFloorWeights]>(static_cast<size_t>(t.bandOffsets));
  // Pairs that are read together share their lines.
  const auto keys = static_cast<size_t>(t.columnCapacity + t.rowCapacity);
  t.columnKeys = layout.take<GeometryKey>(keys);
  t.rowKeys = layout.following(t.columnKeys, static_cast<size_t>(t.columnCapacity));
  t.columnGeometry = layout.take<int16_t>(static_cast<size_t>(tileColumns));
  t.rowGeometry = layout.take<int16_t>(static_cast<size_t>(tileRows));
  t.columnUses = layout.take<int32_t>(keys);
  t.rowUses = layout.following(t.columnUses, static_cast<size_t>(t.columnCapacity));
  t.darkInReach = layout.take<int32_t>(2 * sampleColumns + 1);
  t.darkColumnsBefore = layout.following(t.darkInReach, sampleColumns);
  t.brightSamples = layout.take<int32_t>(brightWords);
  t.bandsInReach = layout.take<uint64_t>(static_cast<size_t>(tileColumns) * static_cast<size_t>(t.bandWords));
  t.everySample = layout.take<int32_t>(sampleColumns + 1);
  t.everyBand = layout.take<uint64_t>(static_cast<size_t>(t.bandWords));
  t.prefixSlot = layout.take<int32_t>(cells);
  t.prefixCount = layout.take<uint8_t>(cells);
}

bool allocateTable(Table& t, int32_t r, int32_t tileColumns, int32_t tileRows, int32_t sampleColumns,
                   int32_t bands, size_t brightWords) {
  const int32_t columnCapacity = 3 + 2 * ((r + kTileWidth) / kTileWidth) + 4;
  const int32_t rowCapacity = 1 + 2 * ((r + kTileRows) / kTileRows) + 4;
  t.columnCapacity = columnCapacity < tileColumns ? columnCapacity : tileColumns;
  t.rowCapacity = rowCapacity < tileRows ? rowCapacity : tileRows;
  t.stampStride = 2 * r + 2 * kStampPad;
  t.stampRows = 2 * r + 2 * kStampPadRows;
  t.bandOffsets = (t.stampRows - 1) / kSampleStep + 1;
  t.bandWords = (bands + 63) / 64;
  t.sampleColumns = sampleColumns;
  TableLayout measured(nullptr);
  carveTable(t, measured, r, tileColumns, tileRows, brightWords);
  const size_t total = 64 + measured.bytes();
  t.memory = tableAllocator != nullptr ? tableAllocator(total) : std::malloc(total);
  if (t.memory == nullptr) return false;
  TableLayout layout(
      reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(t.memory) + 63) & ~uintptr_t{63}));
  carveTable(t, layout, r, tileColumns, tileRows, brightWords);
  if (brightWords == 0) t.brightSamples = nullptr;
  for (int32_t i = 0; i <= sampleColumns; ++i) t.everySample[i] = i;
  std::memset(t.everyBand, 0xFF, static_cast<size_t>(t.bandWords) * 8);
  return true;
}

// What a call starts from in a table that an earlier call may have used.
void resetTable(const Table& t) {
  const auto cells = static_cast<size_t>(t.columnCapacity) * static_cast<size_t>(t.rowCapacity);
  std::memset(t.sharedReady, 0, cells);
  std::memset(t.darkInReach, 0, static_cast<size_t>(t.sampleColumns) * sizeof(int32_t));
  std::memset(t.prefixSlot, 0xFF, cells * sizeof(int32_t));
  std::memset(t.prefixCount, 0, cells);
}

// Hosts glow frame after frame at one size, and on a small image building
// the stamp costs about as much as the glow itself; the stamp depends only on
// the radius and the image's size, so the last table is kept for the next
// call. Calls never overlap, and the zero-initialised object needs no
// constructor at load.
struct KeptTable {
  Table table;
  int32_t radius;
  int32_t width;
  int32_t height;
};
constinit KeptTable kept{};

bool keptTableFits(int32_t radius, int32_t width, int32_t height) {
  return kept.table.memory != nullptr && kept.radius == radius && kept.width == width &&
         kept.height == height;
}

// How many sample columns and bands, and tile columns and rows, cover an
// image.
struct GlowGrid {
  int32_t columns;
  int32_t bands;
  int32_t tileColumns;
  int32_t tileRows;
};

GlowGrid glowGridOf(int32_t width, int32_t height) {
  return {(width - 1) / kSampleStep + 1, (height - 1) / kSampleStep + 1, (width - 1) / kTileWidth + 1,
          (height - 1) / kTileRows + 1};
}

// Makes `kept` the table for this radius and size, building it unless the
// last call left it; false without memory for it.
bool keepTableFor(int32_t radius, int32_t width, int32_t height, const GlowGrid& grid, size_t brightWords) {
  if (keptTableFits(radius, width, height)) return true;
  releaseKeptTable();
  Table fresh;
  if (!allocateTable(fresh, radius, grid.tileColumns, grid.tileRows, grid.columns, grid.bands, brightWords))
    return false;
  buildGlowStamp(
      StampTables{fresh.stamp, fresh.stampStride, fresh.reachAbove, fresh.bandReach, fresh.bandOffsets},
      radius, width, height);
  kept = {fresh, radius, width, height};
  return true;
}

void prefetchTile(const Pixel* topLeft, size_t width, int32_t rows) {
#if defined(__GNUC__) || defined(__clang__)
  for (int32_t k = 0; k < rows; ++k) {
    const Pixel* row = topLeft + static_cast<size_t>(k) * width;
    __builtin_prefetch(row, 1);
    __builtin_prefetch(row + 16, 1);
  }
#else
  (void)topLeft, (void)width, (void)rows;
#endif
}

void markBandsInReach(const Table& t, const BrightSamples& bright, int32_t columns, int32_t bands,
                      int32_t tileColumns, int32_t r) {
  const auto fromStride = static_cast<size_t>(columns) + 1;
  for (int32_t tc = 0; tc < tileColumns; ++tc) {
    uint64_t* bits = t.bandsInReach + static_cast<size_t>(tc) * static_cast<size_t>(t.bandWords);
    std::memset(bits, 0, static_cast<size_t>(t.bandWords) * 8);
    const int32_t x0 = tc * kTileWidth;
    const int32_t first = x0 - r <= 0 ? 0 : ceilDiv(x0 - r, kSampleStep);
    const int32_t right = (x0 + kTileWidth - 1 + r) / kSampleStep;
    const int32_t last = right < columns - 1 ? right : columns - 1;
    for (int32_t b = 0; b < bands; ++b) {
      const int32_t* from = bright.from + static_cast<size_t>(b) * fromStride;
      if (from[last + 1] != from[first]) bits[b / 64] |= uint64_t{1} << (b % 64);
    }
  }
}

struct Image {
  Pixel* pixels;
  BrightSamples bright;
  int32_t width;
  int32_t height;
  int32_t columns;  // sample columns
  int32_t bands;
  int32_t r;
};

struct TilePlace {
  int32_t x0;
  int32_t y0;
  int32_t columns;  // inside the image
  int32_t rows;
  int32_t firstBand;
  int32_t lastBand;
};

// Entries outside the image start full, so that they never hold the tile up.
void startTile(GlowTile& tile, const TilePlace& p) {
  std::memset(&tile, 255, sizeof tile);
  for (int32_t k = 0; k < p.rows; ++k) std::memset(tile.entry[k], 0, static_cast<size_t>(p.columns));
}

TileWalk tileWalk(const Image& im, const Table& t, const TilePlace& p) {
  TileWalk walk;
  walk.stampCentre = t.stamp + im.r + kStampPad;
  walk.rowStride = t.stampStride;
  walk.bandReach = t.bandReach;
  walk.brightFrom = im.bright.from;
  walk.brightFromStride = static_cast<ptrdiff_t>(im.columns) + 1;
  walk.brightColumns = im.bright.columns;
  walk.columns = im.columns;
  walk.x0 = p.x0;
  walk.firstStampRow = p.y0 - p.firstBand * kSampleStep + im.r + kStampPadRows;
  walk.firstBand = p.firstBand;
  walk.lastBand = p.lastBand;
  walk.bandsInReach =
      t.bandsInReach + static_cast<size_t>(p.x0 / kTileWidth) * static_cast<size_t>(t.bandWords);
  return walk;
}

// The walk from `skipped` bands further on.
TileWalk laterBands(TileWalk walk, int32_t skipped) {
  walk.firstBand += skipped;
  walk.firstStampRow -= kSampleStep * skipped;
  return walk;
}

// The rows and bands of tile row `tr`; the columns are the tile's own.
TilePlace tileRowPlace(int32_t tr, int32_t height, int32_t bands, int32_t radius) {
  TilePlace p{};
  p.y0 = tr * kTileRows;
  p.rows = height - p.y0 < kTileRows ? height - p.y0 : kTileRows;
  p.firstBand = ceilDiv(p.y0 - radius + 1 < 0 ? 0 : p.y0 - radius + 1, kSampleStep);
  const int32_t lowest = (p.y0 + kTileRows - 1 + radius) / kSampleStep;
  p.lastBand = lowest < bands - 1 ? lowest : bands - 1;
  return p;
}

void computeTile(GlowTile& tile, const Image& im, const Table& t, const TilePlace& p,
                 const GlowTileKernels& kernels) {
  startTile(tile, p);
  kernels.glowTile(tile, tileWalk(im, t, p));
}

uint8_t lowestEntry(const GlowTile& tile) {
  uint8_t lowest = 255;
  for (const auto& row : tile.entry)
    for (uint8_t e : row) lowest = e < lowest ? e : lowest;
  return lowest;
}

// Tiles whose first bands hold only bright sources within reach share the
// start of their walk with an all-bright tile of their geometry: where dark
// samples are few, a tile often fills up within a few bands, and those
// bands need not be walked again tile after tile. The all-bright tile's
// state after each of its first bands is kept in spare scratch, one band
// further each time a tile needs it.
constexpr int32_t kPrefixBands = 12;
// Below this radius a tile walks so few sources that looking up its prefix
// costs about as much as the walk; and a geometry only one tile has cannot
// share anything.
constexpr int32_t kPrefixMinRadius = 24;

class BandPrefixes {
 public:
  BandPrefixes(const Table& t, unsigned char* spare, size_t spareBytes) : t_(t) {
    auto* aligned =
        reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(spare) + 31) & ~uintptr_t{31});
    const size_t lost = static_cast<size_t>(aligned - spare);
    const size_t slotBytes = sizeof(GlowTile) + 1;
    const size_t slots = spareBytes > lost ? (spareBytes - lost) / slotBytes : 0;
    capacity_ = static_cast<int32_t>(slots / kPrefixBands < 1u << 20 ? slots / kPrefixBands : 1u << 20);
    states_ = reinterpret_cast<GlowTile*>(aligned);
    lowest_ = aligned + static_cast<size_t>(capacity_) * kPrefixBands * sizeof(GlowTile);
  }

  // Starts `tile` (as startTile left it, so with a lowest entry of 0) from
  // the all-bright state after as many of the walk's first bands as the tile
  // shares with it, and returns how many; `lowest` is then the tile's lowest
  // entry.
  int32_t startFromPrefix(GlowTile& tile, uint8_t& lowest, int32_t cell, const TileWalk& walk,
                          const GlowTileKernels& kernels) {
    lowest = 0;
    int32_t shared = 0;
    const GlowTile* state = nullptr;
    for (; shared < kPrefixBands && walk.firstBand + shared <= walk.lastBand && lowest < 255; ++shared) {
      if (darkWithinReach(walk, walk.firstBand + shared, lowest)) break;
      state = stateAfter(cell, shared, tile, walk, kernels);
      if (state == nullptr) break;
      lowest = lowest_[slot(cell, shared)];
    }
    if (state == nullptr) return 0;
    tile = *state;
    return shared;
  }

 private:
  // True when the tile's sources in band `band` are not all bright, for a
  // tile whose lowest entry is `lowest`.
  static bool darkWithinReach(const TileWalk& walk, int32_t band, uint8_t lowest) {
    int32_t first = 0, last = 0, stampRow = 0;
    if (!bandColumns(walk, band, lowest, first, last, stampRow)) return false;
    const int32_t* from = walk.brightFrom + static_cast<ptrdiff_t>(band) * walk.brightFromStride;
    return from[last + 1] - from[first] != last - first + 1;
  }

  size_t slot(int32_t cell, int32_t band) const {
    return static_cast<size_t>(t_.prefixSlot[cell]) * kPrefixBands + static_cast<size_t>(band);
  }

  // The all-bright state after band `band` of the walk, from the start
  // `first` (the tile as startTile left it); null without room.
  const GlowTile* stateAfter(int32_t cell, int32_t band, const GlowTile& first, const TileWalk& walk,
                             const GlowTileKernels& kernels) {
    if (t_.prefixSlot[cell] < 0) {
      if (used_ == capacity_) return nullptr;
      t_.prefixSlot[cell] = used_++;
    }
    TileWalk allBright = walk;
    allBright.brightFrom = t_.everySample;
    allBright.brightFromStride = 0;
    allBright.brightColumns = t_.everySample;
    allBright.bandsInReach = t_.everyBand;
    for (int32_t k = t_.prefixCount[cell]; k <= band; ++k) {
      GlowTile& state = states_[slot(cell, k)];
      state = k == 0 ? first : states_[slot(cell, k - 1)];
      TileWalk oneBand = laterBands(allBright, k);
      oneBand.lastBand = oneBand.firstBand;
      kernels.glowTile(state, oneBand);
      lowest_[slot(cell, k)] = lowestEntry(state);
      t_.prefixCount[cell] = static_cast<uint8_t>(k + 1);
    }
    return &states_[slot(cell, band)];
  }

  const Table& t_;
  GlowTile* states_;
  uint8_t* lowest_;
  int32_t capacity_;  // cells with room for their states
  int32_t used_ = 0;
};

// The sample columns of the sources that can reach a tile from column x0 on:
// weights end one short of the radius.
struct SourceColumns {
  int32_t first;
  int32_t last;
};

SourceColumns sourceColumnsOf(int32_t x0, int32_t radius, int32_t columns) {
  const int32_t left = x0 - radius + 1 < 0 ? 0 : x0 - radius + 1;
  const int32_t right = (x0 + kTileWidth - 1 + radius) / kSampleStep;
  return {ceilDiv(left, kSampleStep), right < columns - 1 ? right : columns - 1};
}

// What a tile can take from others of its geometry: its whole glow, when
// every source within reach is bright; the state after its first bands, when
// those alone are; or nothing.
enum class TileSharing { kNone, kWholeGlow, kFirstBands };

// The glow of the tile at `p`, computed into `local` or shared from `cell`.
const GlowTile& glowOfTile(GlowTile& local, TileSharing sharing, int32_t cell, const Image& im,
                           const Table& t, const TilePlace& p, BandPrefixes& prefixes,
                           const GlowTileKernels& kernels) {
  if (sharing == TileSharing::kWholeGlow) {
    if (!t.sharedReady[cell]) {
      computeTile(t.shared[cell], im, t, p, kernels);
      t.sharedReady[cell] = 1;
    }
    return t.shared[cell];
  }
  if (sharing == TileSharing::kFirstBands) {
    startTile(local, p);
    const TileWalk walk = tileWalk(im, t, p);
    uint8_t lowest = 0;
    const int32_t shared = prefixes.startFromPrefix(local, lowest, cell, walk, kernels);
    if (lowest < 255 && walk.firstBand + shared <= walk.lastBand)
      kernels.glowTile(local, laterBands(walk, shared));
    return local;
  }
  computeTile(local, im, t, p, kernels);
  return local;
}

// The multiplier for every entry value, so that an update is one lookup,
// one product and one shift.
struct EntryMultipliers {
  uint16_t of[256];
};

constexpr EntryMultipliers entryMultipliers() {
  EntryMultipliers m{};
  for (int d = 0; d < 256; ++d) m.of[d] = kQuotientMultiplier[d / 15];
  return m;
}

constexpr EntryMultipliers kEntryMultipliers = entryMultipliers();

}  // namespace

void glowTile_c(GlowTile& tile, const TileWalk& walk) {
  uint8_t lowest = lowestEntry(tile);
  SourceRun sources;
  for (BandsInOrder bands(walk); bands.next(lowest, sources);) {
    for (const int32_t* i = sources.begin; i != sources.end; ++i) {
      const uint16_t* run = sources.atColumnZero - ptrdiff_t{kSampleStep} * *i;
      for (auto& row : tile.entry) {
        for (int32_t c = 0; c < kTileWidth; ++c) {
          const uint32_t sum = row[c] + ((uint32_t{run[c]} * kEntryMultipliers.of[row[c]]) >> 16);
          row[c] = static_cast<uint8_t>(sum > 255u ? 255u : sum);
        }
        run += walk.rowStride;
      }
    }
    lowest = lowestEntry(tile);
  }
}

void brightenTile_c(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows) {
  for (int32_t k = 0; k < rows; ++k) {
    Pixel* row = topLeft + static_cast<size_t>(k) * width;
    for (int32_t c = 0; c < columns; ++c) row[c] = glowPixel(row[c], tile.entry[k][c]);
  }
}

void setTableAllocatorForTesting(TableAllocator allocator) {
  releaseKeptTable();
  tableAllocator = allocator;
}

void glowImageTiled(Pixel* pixels, void* scratch, int32_t width, int32_t height, int32_t radius,
                    const GlowTileKernels& kernels) {
  const GlowGrid grid = glowGridOf(width, height);
  const auto [columns, bands, tileColumns, tileRows] = grid;
  // The bright samples go to scratch, unless the image is too small to hold
  // them there.
  const size_t brightWords = brightSampleWords(columns, bands);
  const bool brightInScratch = brightWords <= static_cast<size_t>(width) * static_cast<size_t>(height);
  if (!keepTableFor(radius, width, height, grid, brightInScratch ? 0 : brightWords)) {
    glowImageDirect(pixels, static_cast<int32_t*>(scratch), width, height, radius);
    return;
  }
  const Table& t = kept.table;
  resetTable(t);
  int32_t* const brightWordsAt = brightInScratch ? static_cast<int32_t*>(scratch) : t.brightSamples;
  const BrightSamples bright{brightWordsAt,
                             brightWordsAt + static_cast<size_t>(bands) * (static_cast<size_t>(columns) + 1)};
  findBrightSamples(pixels, bright, width, columns, bands);
  const Image im{pixels, bright, width, height, columns, bands, radius};
  markBandsInReach(t, bright, columns, bands, tileColumns, radius);
  const size_t scratchWordsUsed = brightInScratch ? brightWords : 0;
  BandPrefixes prefixes(
      t, reinterpret_cast<unsigned char*>(static_cast<int32_t*>(scratch) + scratchWordsUsed),
      (static_cast<size_t>(width) * static_cast<size_t>(height) - scratchWordsUsed) * sizeof(int32_t));

  int32_t columnKeys = 0, rowKeys = 0;
  std::memset(t.columnUses, 0, static_cast<size_t>(t.columnCapacity + t.rowCapacity) * sizeof(int32_t));
  for (int32_t tc = 0; tc < tileColumns; ++tc) {
    const int32_t x0 = tc * kTileWidth;
    const SourceColumns sources = sourceColumnsOf(x0, radius, columns);
    const int32_t inside = width - x0 < kTileWidth ? width - x0 : kTileWidth;
    const GeometryKey key{sources.first * kSampleStep - x0, sources.last * kSampleStep - x0, inside};
    t.columnGeometry[tc] = static_cast<int16_t>(geometryId(t.columnKeys, columnKeys, t.columnCapacity, key));
    if (t.columnGeometry[tc] >= 0) ++t.columnUses[t.columnGeometry[tc]];
  }
  for (int32_t tr = 0; tr < tileRows; ++tr) {
    const TilePlace p = tileRowPlace(tr, height, bands, radius);
    const GeometryKey key{p.firstBand * kSampleStep - p.y0, p.lastBand * kSampleStep - p.y0, p.rows};
    t.rowGeometry[tr] = static_cast<int16_t>(geometryId(t.rowKeys, rowKeys, t.rowCapacity, key));
    if (t.rowGeometry[tr] >= 0) ++t.rowUses[t.rowGeometry[tr]];
  }

  // The bands within reach of the tile row, and per sample column how many
  // of them are dark there: added and dropped as the tile rows move down.
  int32_t inReachFirst = 0, inReachEnd = 0;
  const auto w = static_cast<size_t>(width);
  const auto fromStride = static_cast<size_t>(columns) + 1;
  for (int32_t tr = 0; tr < tileRows; ++tr) {
    TilePlace p = tileRowPlace(tr, height, bands, radius);
    for (; inReachEnd <= p.lastBand; ++inReachEnd) {
      const int32_t* from = bright.from + static_cast<size_t>(inReachEnd) * fromStride;
      for (int32_t i = 0; i < columns; ++i) t.darkInReach[i] += from[i + 1] == from[i];
    }
    for (; inReachFirst < p.firstBand; ++inReachFirst) {
      const int32_t* from = bright.from + static_cast<size_t>(inReachFirst) * fromStride;
      for (int32_t i = 0; i < columns; ++i) t.darkInReach[i] -= from[i + 1] == from[i];
    }
    t.darkColumnsBefore[0] = 0;
    for (int32_t i = 0; i < columns; ++i)
      t.darkColumnsBefore[i + 1] = t.darkColumnsBefore[i] + (t.darkInReach[i] != 0);
    const int32_t rowGeometry = t.rowGeometry[tr];

    for (int32_t tc = 0; tc < tileColumns; ++tc) {
      p.x0 = tc * kTileWidth;
      p.columns = width - p.x0 < kTileWidth ? width - p.x0 : kTileWidth;
      const SourceColumns sources = sourceColumnsOf(p.x0, radius, columns);
      const bool allBright = sources.first > sources.last ||
                             t.darkColumnsBefore[sources.last + 1] == t.darkColumnsBefore[sources.first];
      const int32_t columnGeometry = t.columnGeometry[tc];
      // A tile's glow takes long enough that the pixels of the next one would
      // not be on their way by the time it is brightened.
      if (tc + 1 < tileColumns)
        prefetchTile(pixels + static_cast<size_t>(p.y0) * w + static_cast<size_t>(p.x0 + kTileWidth), w,
                     p.rows);
      const bool shareable = rowGeometry >= 0 && columnGeometry >= 0;
      const TileSharing sharing =
          !shareable  ? TileSharing::kNone
          : allBright ? TileSharing::kWholeGlow
          : radius >= kPrefixMinRadius && t.columnUses[columnGeometry] * t.rowUses[rowGeometry] > 1
              ? TileSharing::kFirstBands
              : TileSharing::kNone;
      GlowTile local;
      const GlowTile& glow = glowOfTile(local, sharing, columnGeometry * t.rowCapacity + rowGeometry, im, t,
                                        p, prefixes, kernels);
      kernels.brightenTile(pixels + static_cast<size_t>(p.y0) * w + static_cast<size_t>(p.x0), w, glow,
                           p.columns, p.rows);
    }
  }
}

void releaseKeptTable() {
  std::free(kept.table.memory);
  kept = {};
}

}  // namespace gfx::glow
