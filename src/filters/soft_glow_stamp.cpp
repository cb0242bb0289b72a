// The soft glow's stamp: the disc of weights laid out for the tile kernels,
// and how far its rows reach above every floor.
#include "filters/soft_glow_stamp.h"

namespace gfx::glow {
namespace {

// ceil(2^32 / b) for b = 1 .. kMaxRadius: a quotient n / b for n below 2^16
// is then a multiply and a shift.
struct Reciprocals {
  uint64_t of[kMaxRadius + 1];
};

constexpr Reciprocals reciprocals() {
  Reciprocals table{};
  for (uint64_t b = 1; b <= kMaxRadius; ++b) table.of[b] = ((uint64_t{1} << 32) + b - 1) / b;
  return table;
}

constexpr Reciprocals kReciprocals = reciprocals();

constexpr int32_t ceilQuotient(int32_t n, int32_t b) {
  return static_cast<int32_t>((static_cast<uint64_t>(n + b - 1) * kReciprocals.of[b]) >> 32);
}

// One row of the disc, at row offset dy: the weight at column offset dx is
// floor((r - |dx|) b / r) with b = r - |dy| while |dx| <= halfWidth, and 0
// beyond.
struct DiscRow {
  int32_t b;
  int32_t halfWidth;
  // ceil(b 2^16 / r): (a m) >> 16 is then floor(a b / r) for every a <= 255,
  // since m exceeds b 2^16 / r by less than 1, which adds under 1/256 to a
  // quotient whose fraction is at most 1 - 1/r. Below 2^16 except where
  // b = r, whose weights are a itself.
  uint32_t multiplier;
};

// The disc holds (dx, dy) when -h <= dy < h for h = isqrt(r^2 - dx^2): one
// row more above the centre than below it.
DiscRow discRow(int32_t r, int32_t dy, int32_t& root) {
  const int32_t ay = dy < 0 ? -dy : dy;
  const int32_t edge = dy < 0 ? ay : ay + 1;
  const int32_t n = r * r - edge * edge;
  // The root rises towards the middle row and falls after it, so the
  // caller's running root moves a few steps a row.
  while ((root + 1) * (root + 1) <= n) ++root;
  while (root > 0 && root * root > n) --root;
  const int32_t b = r - ay;
  return {b, n < 0 ? -1 : root,
          static_cast<uint32_t>((static_cast<uint64_t>(b) << 16) + r - 1) / static_cast<uint32_t>(r)};
}

// Writes one padded stamp row: doubled weights for |dx| <= limit, and zeros
// out to the padding on either side.
void writeStampRow(uint16_t* rowCentre, const DiscRow& row, int32_t r, int32_t limit) {
  const int32_t inside = row.halfWidth < limit ? row.halfWidth : limit;
  const auto multiplier = static_cast<uint16_t>(row.b == r ? 0 : row.multiplier);
  for (int32_t dx = -limit - kStampPad; dx < limit + kStampPad; ++dx) {
    const int32_t ax = dx < 0 ? -dx : dx;
    const auto a = static_cast<uint16_t>(r - ax);
    const auto w = row.b == r ? a : static_cast<uint16_t>((uint32_t{a} * multiplier) >> 16);
    rowCentre[dx] = ax <= inside ? static_cast<uint16_t>(2 * w) : uint16_t{0};
  }
}

// Per floor t, the largest |dx| of the row whose weight exceeds t, or -1:
// the weights fall with |dx|, and floor(a b / r) > t once a >= ceil((t + 1) r
// / b).
void rowReach(int16_t (&reach)[kFloorWeights], const DiscRow& row, int32_t r, int32_t limit) {
  const int32_t inside = row.halfWidth < limit ? row.halfWidth : limit;
  for (int32_t t = 0; t < kFloorWeights; ++t) {
    int32_t widest = -1;
    if (row.b > 0) {
      const int32_t a = ceilQuotient((t + 1) * r, row.b);
      widest = r - a < inside ? r - a : inside;
    }
    reach[t] = static_cast<int16_t>(widest < -1 ? -1 : widest);
  }
}

}  // namespace

void buildGlowStamp(const StampTables& t, int32_t r, int32_t width, int32_t height) {
  const int32_t reachX = r < width + 2 * kTileWidth ? r : width + 2 * kTileWidth;
  const int32_t reachY =
      r < height + 2 * kTileRows + kStampPadRows ? r : height + 2 * kTileRows + kStampPadRows;
  uint16_t* const centre = t.stamp + static_cast<ptrdiff_t>(kStampPadRows + r) * t.stride + r + kStampPad;
  const DiscRow outside{0, -1, 0};
  int32_t root = 0;
  for (int32_t dy = -reachY - kStampPadRows; dy < reachY + kStampPadRows; ++dy) {
    const bool inDisc = dy >= -reachY && dy < reachY;
    const DiscRow row = inDisc ? discRow(r, dy, root) : outside;
    writeStampRow(centre + static_cast<ptrdiff_t>(dy) * t.stride, row, r, reachX);
    if (inDisc) rowReach(t.reachAbove[dy + r], row, r, reachX);
  }
  // Rows never read reach nothing.
  for (int32_t dy = -r; dy < r; ++dy)
    if (dy < -reachY || dy >= reachY) rowReach(t.reachAbove[dy + r], outside, r, reachX);
  // The padded rows of a tile's top row in the bands that reach it all lie
  // one multiple of kSampleStep apart, at (r + kStampPadRows) modulo it.
  const int32_t firstPadded = (r + kStampPadRows) % kSampleStep;
  for (int32_t i = 0; i < t.bandOffsets; ++i) {
    const int32_t top = firstPadded + i * kSampleStep - kStampPadRows;  // stamp row of tile row 0
    for (int32_t floorWeight = 0; floorWeight < kFloorWeights; ++floorWeight) {
      int32_t reach = -1;
      for (int32_t k = 0; k < kTileRows; ++k) {
        const int32_t row = top + k;
        if (row >= 0 && row < 2 * r && t.reachAbove[row][floorWeight] > reach)
          reach = t.reachAbove[row][floorWeight];
      }
      t.bandReach[i][floorWeight] = static_cast<int16_t>(reach);
    }
  }
}

}  // namespace gfx::glow
