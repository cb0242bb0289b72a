// softGlow: bright sample points stamp a disc of weights into a glow map
// (kept in scratch) with diminishing returns, then every pixel is brightened
// in proportion to its glow.
#include <cstdlib>

#include "common/row_kernels.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr int32_t kSampleStep = 6;
constexpr uint32_t kBrightSum = 528;
constexpr int32_t kMaxRadius = 255;

int32_t glowRadius(int32_t size) {
  const int32_t r = size / 2;
  return r > kMaxRadius ? kMaxRadius : r;
}

int32_t integerSqrt(int32_t n) {
  int32_t s = 0;
  while ((s + 1) * (s + 1) <= n) ++s;
  return s;
}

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

// The weights looked up in a table built once per call.
struct StampTable {
  const uint8_t* entries;
  int32_t r;
  int32_t weight(int32_t dx, int32_t dy) const {
    return entries[static_cast<size_t>(dy + r) * static_cast<size_t>(2 * r) + static_cast<size_t>(dx + r)];
  }
};

uint8_t* buildStampTable(const Disc& disc) {
  const auto side = static_cast<size_t>(2 * disc.r);
  auto* entries = static_cast<uint8_t*>(std::malloc(side * side));
  if (entries == nullptr) return nullptr;
  for (int32_t dy = -disc.r; dy < disc.r; ++dy)
    for (int32_t dx = -disc.r; dx < disc.r; ++dx)
      entries[static_cast<size_t>(dy + disc.r) * side + static_cast<size_t>(dx + disc.r)] =
          static_cast<uint8_t>(disc.weight(dx, dy));
  return entries;
}

// The update is not additive: an entry at d takes v / (d / 15 + 1) more.
constexpr int32_t accumulatedGlow(int32_t d, int32_t v) {
  const int32_t sum = d + v / (d / 15 + 1);
  return sum > 255 ? 255 : sum;
}

// Stamps every bright sample, top band first and left to right, each stamp
// whole before the next, since the update's order matters.
template <class Weights>
void stampBrightSamples(const Pixel* pixels, int32_t* glow, int32_t width, int32_t height, int32_t r,
                        const Weights& weights) {
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; y += kSampleStep) {
    for (int32_t x = 0; x < width; x += kSampleStep) {
      if (channelSumOf(pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)]) < kBrightSum) continue;
      const int32_t top = y - r < 0 ? 0 : y - r, bottom = y + r > height ? height : y + r;
      const int32_t left = x - r < 0 ? 0 : x - r, right = x + r > width ? width : x + r;
      for (int32_t k = top; k < bottom; ++k) {
        int32_t* glowRow = glow + static_cast<size_t>(k) * w;
        for (int32_t j = left; j < right; ++j) {
          const int32_t v = weights.weight(j - x, k - y);
          if (v != 0) glowRow[j] = accumulatedGlow(glowRow[j], v);
        }
      }
    }
  }
}

constexpr uint32_t glowChannel(uint32_t channel, uint32_t g) { return minByte(channel + g * channel / 100u); }

}  // namespace

void glowImage_c(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  fillRow_c(reinterpret_cast<Pixel*>(glowMap), count, 0u);
  const Disc disc(radius);
  if (uint8_t* table = buildStampTable(disc)) {
    stampBrightSamples(pixels, glowMap, width, height, radius, StampTable{table, radius});
    std::free(table);
  } else {
    // Without memory for the table the weights are computed tap by tap:
    // slower, but the call still does its work.
    stampBrightSamples(pixels, glowMap, width, height, radius, disc);
  }
  for (size_t i = 0; i < count; ++i) {
    const Pixel p = pixels[i];
    const auto g = static_cast<uint32_t>(glowMap[i]);
    pixels[i] = packRgb(glowChannel(redOf(p), g), glowChannel(greenOf(p), g), glowChannel(blueOf(p), g));
  }
}

void EffectContext::softGlow(int32_t size) {
  if (pixelCount <= 0) return;
  const int32_t r = glowRadius(size);
  if (r < 1) {
    // No glow: only the top bytes are cleared.
    rowKernels().andRow(pixels, static_cast<size_t>(pixelCount), kChannelMask);
    return;
  }
  rowKernels().glowImage(pixels, reinterpret_cast<int32_t*>(scratch), width, height, r);
}

}  // namespace gfx
