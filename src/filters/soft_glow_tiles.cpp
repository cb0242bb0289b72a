// The tile walk of the soft glow: which bands and sources reach a tile, which
// of them can still change it, and which tiles share one glow.
#include "filters/soft_glow_tiles.h"

#include <cstdlib>
#include <cstring>

namespace gfx::glow {
namespace {

TableAllocator tableAllocator = nullptr;

// Weights at or below d / 15 add nothing to an entry at d; d / 15 is 0..17.
constexpr int32_t kFloorWeights = 18;

int32_t integerSqrt(int32_t n) {
  int32_t s = 0;
  while ((s + 1) * (s + 1) <= n) ++s;
  return s;
}

constexpr int32_t ceilDiv(int32_t a, int32_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The disc: for column offset dx, the rows dy = -h .. h - 1 carry weight
// (one row further up than down).
struct Disc {
  int32_t r;
  int32_t halfHeight[2 * kMaxRadius];  // indexed by dx + r

  explicit Disc(int32_t radius) : r(radius), halfHeight{} {
    for (int32_t dx = -r; dx < r; ++dx) halfHeight[dx + r] = integerSqrt(r * r - dx * dx);
  }

  int32_t weight(int32_t dx, int32_t dy) const {
    const int32_t h = halfHeight[dx + r];
    if (dy < -h || dy >= h) return 0;
    const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    return (r - ax) * (r - ay) / r;
  }
};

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
          if (v != 0) glowRow[j] = glowAfterStamp(static_cast<uint8_t>(glowRow[j]), static_cast<uint16_t>(2 * v));
        }
      }
    }
  }
  for (size_t i = 0; i < count; ++i) pixels[i] = glowPixel(pixels[i], static_cast<uint32_t>(glow[i]));
}

// For every band, how many sample columns on the next bright sample is.
// Built before any pixel is brightened, since tiles read sources below them.
void markBrightSamples(const Pixel* pixels, uint8_t* toBright, int32_t width, int32_t columns, int32_t bands) {
  const auto w = static_cast<size_t>(width);
  for (int32_t b = 0; b < bands; ++b) {
    const Pixel* row = pixels + static_cast<size_t>(b) * kSampleStep * w;
    uint8_t* out = toBright + static_cast<size_t>(b) * static_cast<size_t>(columns);
    uint32_t next = 254;
    for (int32_t i = columns - 1; i >= 0; --i) {
      const bool bright = channelSumOf(row[static_cast<size_t>(i) * kSampleStep]) >= kBrightSum;
      next = bright ? 0u : (next >= 254u ? 255u : next + 1u);
      out[i] = static_cast<uint8_t>(next);
    }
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

// The per-call table, one allocation: the padded stamp, the shared glows and
// the bookkeeping of which tiles may share one.
struct Table {
  void* memory;
  uint16_t* stamp;
  ptrdiff_t stampStride;
  // Per stamp row and per floor t (0..17), the largest |dx| whose weight
  // exceeds t, or -1.
  int16_t (*reachAbove)[kFloorWeights];
  GlowTile* shared;
  uint8_t* sharedReady;
  int32_t columnCapacity;
  int32_t rowCapacity;
  GeometryKey* columnKeys;
  GeometryKey* rowKeys;
  int16_t* columnGeometry;  // per tile column
  int32_t* darkInReach;     // per sample column, over the bands within reach
  int32_t* darkColumnsBefore;
};

size_t alignUp(size_t n) { return (n + 63) & ~size_t{63}; }

bool allocateTable(Table& t, int32_t r, int32_t tileColumns, int32_t tileRows, int32_t sampleColumns) {
  const int32_t columnCapacity = 3 + 2 * ((r + kTileWidth) / kTileWidth) + 4;
  const int32_t rowCapacity = 1 + 2 * ((r + kTileRows) / kTileRows) + 4;
  t.columnCapacity = columnCapacity < tileColumns ? columnCapacity : tileColumns;
  t.rowCapacity = rowCapacity < tileRows ? rowCapacity : tileRows;
  t.stampStride = 2 * r + 2 * kStampPad;
  const auto cells = static_cast<size_t>(t.columnCapacity) * static_cast<size_t>(t.rowCapacity);
  const size_t stampBytes = alignUp(static_cast<size_t>(2 * r) * static_cast<size_t>(t.stampStride) * 2);
  const size_t sharedBytes = alignUp(cells * sizeof(GlowTile));
  const size_t readyBytes = alignUp(cells);
  const size_t reachBytes = alignUp(static_cast<size_t>(2 * r) * kFloorWeights * sizeof(int16_t));
  const size_t keyBytes = alignUp(static_cast<size_t>(t.columnCapacity + t.rowCapacity) * sizeof(GeometryKey));
  const size_t geometryBytes = alignUp(static_cast<size_t>(tileColumns) * sizeof(int16_t));
  const size_t darkBytes = alignUp((2 * static_cast<size_t>(sampleColumns) + 1) * sizeof(int32_t));
  const size_t total =
      64 + stampBytes + sharedBytes + readyBytes + reachBytes + keyBytes + geometryBytes + darkBytes;
  t.memory = tableAllocator != nullptr ? tableAllocator(total) : std::malloc(total);
  if (t.memory == nullptr) return false;
  auto* base = reinterpret_cast<unsigned char*>(
      (reinterpret_cast<uintptr_t>(t.memory) + 63) & ~uintptr_t{63});
  t.stamp = reinterpret_cast<uint16_t*>(base);
  base += stampBytes;
  t.shared = reinterpret_cast<GlowTile*>(base);
  base += sharedBytes;
  t.sharedReady = base;
  std::memset(t.sharedReady, 0, cells);
  base += readyBytes;
  t.reachAbove = reinterpret_cast<int16_t(*)[kFloorWeights]>(base);
  base += reachBytes;
  t.columnKeys = reinterpret_cast<GeometryKey*>(base);
  t.rowKeys = t.columnKeys + t.columnCapacity;
  base += keyBytes;
  t.columnGeometry = reinterpret_cast<int16_t*>(base);
  base += geometryBytes;
  t.darkInReach = reinterpret_cast<int32_t*>(base);
  t.darkColumnsBefore = t.darkInReach + sampleColumns;
  std::memset(t.darkInReach, 0, static_cast<size_t>(sampleColumns) * sizeof(int32_t));
  return true;
}

// Doubled weights, each stamp row padded with kStampPad zeros on both sides.
void buildStamp(const Table& t, int32_t r) {
  const Disc disc(r);
  const auto stride = static_cast<size_t>(t.stampStride);
  std::memset(t.stamp, 0, static_cast<size_t>(2 * r) * stride * sizeof(uint16_t));
  for (int32_t dx = -r; dx < r; ++dx) {
    const int32_t h = disc.halfHeight[dx + r];
    for (int32_t dy = -h; dy < h; ++dy)
      t.stamp[static_cast<size_t>(dy + r) * stride + static_cast<size_t>(dx + r + kStampPad)] =
          static_cast<uint16_t>(2 * disc.weight(dx, dy));
  }
  // Along a stamp row the weights fall with |dx| (and the disc only cuts
  // them further), so each floor has one reach.
  for (int32_t row = 0; row < 2 * r; ++row) {
    const uint16_t* centre = t.stamp + static_cast<size_t>(row) * stride + static_cast<size_t>(r + kStampPad);
    int32_t a = r;
    for (int32_t floorWeight = 0; floorWeight < kFloorWeights; ++floorWeight) {
      while (a >= 0 && centre[a] <= 2 * floorWeight && centre[-a] <= 2 * floorWeight) --a;
      t.reachAbove[row][floorWeight] = static_cast<int16_t>(a);
    }
  }
}

struct Image {
  Pixel* pixels;
  const uint8_t* toBright;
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

uint8_t lowestEntry(const GlowTile& tile) {
  uint8_t lowest = 255;
  for (const auto& row : tile.entry)
    for (uint8_t e : row) lowest = e < lowest ? e : lowest;
  return lowest;
}

void computeTile(GlowTile& tile, const Image& im, const Table& t, const TilePlace& p,
                 const GlowTileKernels& kernels) {
  // Entries outside the image start full, so that they never hold the tile up.
  std::memset(&tile, 255, sizeof tile);
  for (int32_t k = 0; k < p.rows; ++k) std::memset(tile.entry[k], 0, static_cast<size_t>(p.columns));
  const int32_t r = im.r;
  uint8_t lowest = 0;
  for (int32_t b = p.firstBand; b <= p.lastBand; ++b) {
    const int32_t y = b * kSampleStep;
    // The tile rows within the stamp's rows.
    int32_t firstRow = 0, endRow = p.rows;
    if (y <= p.y0) {
      const int32_t inStamp = r - (p.y0 - y);
      endRow = inStamp < endRow ? inStamp : endRow;
    } else {
      firstRow = y - r - p.y0 > 0 ? y - r - p.y0 : 0;
    }
    // A source adds nothing where its weights stay at or below lowest / 15:
    // rows and sources beyond that reach are left out.
    const int32_t floorWeight = lowest / 15;
    const int32_t rowOffset = p.y0 - y + r;
    while (firstRow < endRow && t.reachAbove[rowOffset + firstRow][floorWeight] < 0) ++firstRow;
    while (firstRow < endRow && t.reachAbove[rowOffset + endRow - 1][floorWeight] < 0) --endRow;
    if (firstRow >= endRow) continue;
    int32_t reach = 0;
    for (int32_t k = firstRow; k < endRow; ++k) {
      const int32_t rowReach = t.reachAbove[rowOffset + k][floorWeight];
      reach = rowReach > reach ? rowReach : reach;
    }
    const int32_t left = p.x0 - reach < 0 ? 0 : p.x0 - reach;
    const int32_t last = (p.x0 + p.columns - 1 + reach) / kSampleStep;
    BandSources band;
    band.stamp = t.stamp;
    band.rowStride = t.stampStride;
    band.runAtColumnZero = static_cast<ptrdiff_t>(p.y0 + firstRow - y + r) * t.stampStride + p.x0 + r + kStampPad;
    band.columnsToBright = im.toBright + static_cast<size_t>(b) * static_cast<size_t>(im.columns);
    band.first = ceilDiv(left, kSampleStep);
    band.last = last < im.columns - 1 ? last : im.columns - 1;
    band.firstRow = firstRow;
    band.rows = endRow - firstRow;
    band.lowest = lowest;
    if (band.first > band.last) continue;
    lowest = kernels.applyBand(tile, band);
    if (lowest == 255) return;
  }
}

}  // namespace

namespace {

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

uint8_t applyBand_c(GlowTile& tile, const BandSources& band) {
  const uint8_t* const toBright = band.columnsToBright;
  const uint16_t* const atColumnZero = band.stamp + band.runAtColumnZero;
  for (int32_t i = band.first, last = band.last; i <= last;) {
    const uint8_t skip = toBright[i];
    if (skip != 0) {
      i += skip;
      continue;
    }
    const uint16_t* run = atColumnZero - ptrdiff_t{kSampleStep} * i;
    for (int32_t k = 0; k < band.rows; ++k, run += band.rowStride) {
      uint8_t* row = tile.entry[band.firstRow + k];
      for (int32_t c = 0; c < kTileWidth; ++c) {
        const uint32_t sum = row[c] + ((uint32_t{run[c]} * kEntryMultipliers.of[row[c]]) >> 16);
        row[c] = static_cast<uint8_t>(sum > 255u ? 255u : sum);
      }
    }
    ++i;
  }
  return lowestEntry(tile);
}

void brightenTile_c(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows) {
  for (int32_t k = 0; k < rows; ++k) {
    Pixel* row = topLeft + static_cast<size_t>(k) * width;
    for (int32_t c = 0; c < columns; ++c) row[c] = glowPixel(row[c], tile.entry[k][c]);
  }
}

void setTableAllocatorForTesting(TableAllocator allocator) { tableAllocator = allocator; }

void glowImageTiled(Pixel* pixels, void* scratch, int32_t width, int32_t height, int32_t radius,
                    const GlowTileKernels& kernels) {
  const int32_t columns = (width - 1) / kSampleStep + 1;
  const int32_t bands = (height - 1) / kSampleStep + 1;
  const int32_t tileColumns = (width - 1) / kTileWidth + 1;
  const int32_t tileRows = (height - 1) / kTileRows + 1;
  Table t;
  if (!allocateTable(t, radius, tileColumns, tileRows, columns)) {
    glowImageDirect(pixels, static_cast<int32_t*>(scratch), width, height, radius);
    return;
  }
  buildStamp(t, radius);
  // At most one byte per sample point, well within scratch.
  auto* toBright = static_cast<uint8_t*>(scratch);
  markBrightSamples(pixels, toBright, width, columns, bands);
  const Image im{pixels, toBright, width, height, columns, bands, radius};

  int32_t columnKeys = 0, rowKeys = 0;
  for (int32_t tc = 0; tc < tileColumns; ++tc) {
    const int32_t x0 = tc * kTileWidth;
    const int32_t left = x0 - radius + 1 < 0 ? 0 : x0 - radius + 1;
    const int32_t rightmost = x0 + kTileWidth - 1 + radius;
    const int32_t first = ceilDiv(left, kSampleStep);
    const int32_t last = rightmost / kSampleStep < columns - 1 ? rightmost / kSampleStep : columns - 1;
    const int32_t inside = width - x0 < kTileWidth ? width - x0 : kTileWidth;
    const GeometryKey key{first * kSampleStep - x0, last * kSampleStep - x0, inside};
    t.columnGeometry[tc] = static_cast<int16_t>(geometryId(t.columnKeys, columnKeys, t.columnCapacity, key));
  }

  // The bands within reach of the tile row, and per sample column how many
  // of them are dark there: added and dropped as the tile rows move down.
  int32_t inReachFirst = 0, inReachEnd = 0;
  const auto w = static_cast<size_t>(width);
  for (int32_t tr = 0; tr < tileRows; ++tr) {
    TilePlace p;
    p.y0 = tr * kTileRows;
    p.rows = height - p.y0 < kTileRows ? height - p.y0 : kTileRows;
    p.firstBand = ceilDiv(p.y0 - radius + 1 < 0 ? 0 : p.y0 - radius + 1, kSampleStep);
    const int32_t lowest = (p.y0 + kTileRows - 1 + radius) / kSampleStep;
    p.lastBand = lowest < bands - 1 ? lowest : bands - 1;
    for (; inReachEnd <= p.lastBand; ++inReachEnd) {
      const uint8_t* flags = toBright + static_cast<size_t>(inReachEnd) * static_cast<size_t>(columns);
      for (int32_t i = 0; i < columns; ++i) t.darkInReach[i] += flags[i] != 0;
    }
    for (; inReachFirst < p.firstBand; ++inReachFirst) {
      const uint8_t* flags = toBright + static_cast<size_t>(inReachFirst) * static_cast<size_t>(columns);
      for (int32_t i = 0; i < columns; ++i) t.darkInReach[i] -= flags[i] != 0;
    }
    t.darkColumnsBefore[0] = 0;
    for (int32_t i = 0; i < columns; ++i) t.darkColumnsBefore[i + 1] = t.darkColumnsBefore[i] + (t.darkInReach[i] != 0);
    const GeometryKey rowKey{p.firstBand * kSampleStep - p.y0, p.lastBand * kSampleStep - p.y0, p.rows};
    const int32_t rowGeometry = geometryId(t.rowKeys, rowKeys, t.rowCapacity, rowKey);

    for (int32_t tc = 0; tc < tileColumns; ++tc) {
      p.x0 = tc * kTileWidth;
      p.columns = width - p.x0 < kTileWidth ? width - p.x0 : kTileWidth;
      const int32_t left = p.x0 - radius + 1 < 0 ? 0 : p.x0 - radius + 1;
      const int32_t first = ceilDiv(left, kSampleStep);
      const int32_t rightmost = (p.x0 + kTileWidth - 1 + radius) / kSampleStep;
      const int32_t last = rightmost < columns - 1 ? rightmost : columns - 1;
      const bool allBright = first > last || t.darkColumnsBefore[last + 1] == t.darkColumnsBefore[first];
      const int32_t columnGeometry = t.columnGeometry[tc];
      GlowTile local;
      const GlowTile* glow = &local;
      if (allBright && rowGeometry >= 0 && columnGeometry >= 0) {
        const size_t cell = static_cast<size_t>(columnGeometry) * static_cast<size_t>(t.rowCapacity) +
                            static_cast<size_t>(rowGeometry);
        if (!t.sharedReady[cell]) {
          computeTile(t.shared[cell], im, t, p, kernels);
          t.sharedReady[cell] = 1;
        }
        glow = &t.shared[cell];
      } else {
        computeTile(local, im, t, p, kernels);
      }
      kernels.brightenTile(pixels + static_cast<size_t>(p.y0) * w + static_cast<size_t>(p.x0), w, *glow, p.columns,
                           p.rows);
    }
  }
  std::free(t.memory);
}

}  // namespace gfx::glow
