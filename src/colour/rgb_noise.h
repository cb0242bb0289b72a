// The noise loop, open to the tests: they drive it with scripted numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pixel.h"

namespace gfx {

// Derived from the level once per call, in 64 bits so that no level
// overflows.
struct NoiseSettings {
  int64_t pickDivisor;     // a pixel is picked when its number is a multiple
  int64_t incrementRange;  // increments are numbers modulo this; 0 gives 0
};

NoiseSettings noiseSettings(int32_t level);

// The generator seed for a seed argument: seed x 10000 truncated, its low
// 32 bits; 0 when that product does not fit in 64 bits or is not finite.
uint32_t noiseSeed(float seed);

inline uint32_t noiseIncrement(int32_t number, int64_t range) {
  // A non-negative number has a non-negative remainder whatever the sign of
  // the range.
  return range == 0 ? 0u : static_cast<uint32_t>(number % range);
}

inline uint32_t brightenedChannel(uint32_t channel, uint32_t increment) {
  const uint64_t sum = uint64_t{channel} + increment;
  return sum > 255 ? 255u : static_cast<uint32_t>(sum);
}

// A picked pixel takes seven numbers: the pick test, then for red, green and
// blue one discarded number and one increment; an unpicked one takes one.
template <class Draw>
void addNoise(Pixel* pixels, size_t count, const NoiseSettings& settings, Draw&& draw) {
  for (size_t i = 0; i < count; ++i) {
    if (draw() % settings.pickDivisor != 0) continue;
    const Pixel p = pixels[i];
    uint32_t channel[3] = {redOf(p), greenOf(p), blueOf(p)};
    for (uint32_t& c : channel) {
      draw();
      c = brightenedChannel(c, noiseIncrement(draw(), settings.incrementRange));
    }
    pixels[i] = packRgb(channel[0], channel[1], channel[2]);
  }
}

}  // namespace gfx
