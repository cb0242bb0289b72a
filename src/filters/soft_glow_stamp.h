// The soft glow's disc of weights: tap by tap, and as the padded stamp that
// the tile kernels read (soft_glow_tiles.h describes its layout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/soft_glow_tiles.h"

namespace gfx::glow {

// The disc: for column offset dx, the rows dy = -h .. h - 1 carry weight
// (one row further up than down).
struct Disc {
  int32_t r;
  // ceil(2^32 / r): the quotient of a weight's product (below r^2, at most
  // 2^16) by r is exact as a multiply and shift, and a division per stamp
  // entry cost as much as the glow of a small image.
  uint64_t reciprocal;
  int32_t halfHeight[2 * kMaxRadius];  // indexed by dx + r

  explicit Disc(int32_t radius)
      : r(radius), reciprocal(((uint64_t{1} << 32) + uint64_t(radius) - 1) / uint64_t(radius)), halfHeight{} {
    // The integer square root of r^2 - dx^2 rises while dx goes up to 0 and
    // falls after it, so one running root serves every column.
    int32_t s = 0;
    for (int32_t dx = -r; dx < r; ++dx) {
      const int32_t n = r * r - dx * dx;
      while ((s + 1) * (s + 1) <= n) ++s;
      while (s * s > n) --s;
      halfHeight[dx + r] = s;
    }
  }

  int32_t weight(int32_t dx, int32_t dy) const {
    const int32_t h = halfHeight[dx + r];
    if (dy < -h || dy >= h) return 0;
    const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const auto product = static_cast<uint64_t>((r - ax) * (r - ay));
    return static_cast<int32_t>((product * reciprocal) >> 32);
  }
};

// Where a stamp is built: `stamp` holds (2r + 2 kStampPadRows) rows of
// `stride` = 2r + 2 kStampPad entries; `reachAbove` has a row per stamp row
// of the disc (2r), `bandReach` one per band offset (`bandOffsets`).
struct StampTables {
  uint16_t* stamp;
  ptrdiff_t stride;
  int16_t (*reachAbove)[kFloorWeights];
  int16_t (*bandReach)[kFloorWeights];
  int32_t bandOffsets;
};

// Doubled weights in the padded stamp, and how far each row and each band's
// rows reach above every floor. A source and an entry of a tile over the
// image are less than the image's size plus a tile apart, so on an image
// smaller than the disc only that middle part of the stamp is ever read:
// only it is written, which keeps a large glow on a small image from
// costing a full-size stamp per call.
void buildGlowStamp(const StampTables& tables, int32_t r, int32_t width, int32_t height);

}  // namespace gfx::glow
