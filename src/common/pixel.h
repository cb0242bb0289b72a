// Pixel helpers shared by every operation: channel extraction, packing and
// clamping of 0x00RRGGBB words.
#pragma once

#include <cstdint>

namespace gfx {

using Pixel = uint32_t;

constexpr uint32_t kChannelMask = 0x00FFFFFFu;

constexpr uint32_t redOf(Pixel p) { return (p >> 16) & 0xFFu; }
constexpr uint32_t greenOf(Pixel p) { return (p >> 8) & 0xFFu; }
constexpr uint32_t blueOf(Pixel p) { return p & 0xFFu; }

// Packs three channel values 0..255; the top byte of the result is 0.
constexpr Pixel packRgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

constexpr int32_t clampToByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
constexpr int64_t clampToByte(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
constexpr uint32_t minByte(uint32_t v) { return v > 255u ? 255u : v; }

constexpr uint32_t channelSumOf(Pixel p) { return redOf(p) + greenOf(p) + blueOf(p); }

// Integer mean of the three channel bytes, the remainder dropped.
constexpr uint32_t greyLevelOf(Pixel p) { return channelSumOf(p) / 3u; }
constexpr Pixel greyPixel(uint32_t level) { return level * 0x010101u; }

// Rewrites every channel through one 256-entry table; the top byte becomes 0.
struct ChannelTable {
  uint8_t value[256];
};

inline Pixel applyChannelTable(const ChannelTable& t, Pixel p) {
  return packRgb(t.value[redOf(p)], t.value[greenOf(p)], t.value[blueOf(p)]);
}

}  // namespace gfx
