// The noise loop, open to the tests: they drive it with scripted numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pixel.h"
#include "common/uint128.h"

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

// Remainders by a divisor fixed for the whole call, by multiplication
// instead of division; exact for every 32-bit numerator and every divisor
// from 1 to 2^32 - 1.
class ConstantDivisor {
public:
  explicit ConstantDivisor(uint64_t divisor) : divisor_(divisor), inverse_(~uint64_t{0} / divisor + 1) {}

  uint32_t remainder(uint32_t n) const {
    const uint64_t fraction = inverse_ * n;
    return static_cast<uint32_t>((static_cast<Uint128>(fraction) * divisor_) >> 64);
  }
  bool divides(uint32_t n) const { return inverse_ * n <= inverse_ - 1; }

private:
  uint64_t divisor_;
  uint64_t inverse_;
};

// A non-negative number has a non-negative remainder whatever the sign of
// the range, so only its magnitude counts; a range of 0 gives 0.
class IncrementRange {
public:
  explicit IncrementRange(int64_t range) : empty_(range == 0), divisor_(range < 0 ? -range : (range == 0 ? 1 : range)) {}
  uint32_t of(int32_t number) const { return empty_ ? 0u : divisor_.remainder(static_cast<uint32_t>(number)); }

private:
  bool empty_;
  ConstantDivisor divisor_;
};

inline uint32_t brightenedChannel(uint32_t channel, uint32_t increment) {
  const uint64_t sum = uint64_t{channel} + increment;
  return static_cast<uint32_t>(sum < 255 ? sum : 255);
}

constexpr size_t kNumbersPerPickedPixel = 7;
// A pick divisor of 1 comes only from the strongest noise, whose increments
// are numbers modulo 127.
constexpr int64_t kEveryPixelIncrementRange = 127;
// The strongest noise runs this many streams of the sequence side by side.
constexpr size_t kNoiseStreams = 16;

// A picked pixel takes seven numbers: the pick test, then for red, green and
// blue one discarded number and one increment.
template <class Draw>
Pixel picked(Pixel p, const IncrementRange& increment, Draw&& draw) {
  uint32_t channel[3] = {redOf(p), greenOf(p), blueOf(p)};
  for (uint32_t& c : channel) {
    draw();
    c = brightenedChannel(c, increment.of(draw()));
  }
  return packRgb(channel[0], channel[1], channel[2]);
}

// The same from the generator's words in place (each number is a word
// shifted right by one); words[0] is the pick test's.
inline Pixel pickedFromWords(Pixel p, const IncrementRange& increment, const uint32_t* words) {
  const auto number = [words](size_t k) { return static_cast<int32_t>(words[k] >> 1); };
  return packRgb(brightenedChannel(redOf(p), increment.of(number(2))),
                 brightenedChannel(greenOf(p), increment.of(number(4))),
                 brightenedChannel(blueOf(p), increment.of(number(6))));
}

// The strongest noise, where every pixel is picked: pixel j takes the
// numbers of words[7j] .. words[7j + 6].
void everyPixelNoiseInOrder(Pixel* pixels, size_t count, const uint32_t* words);
// The same from the sequence itself: `state` holds the 31 words before
// pixel 0's numbers, and on return those before pixel `count`'s.
void everyPixelNoiseFromState(Pixel* pixels, size_t count, uint32_t* state);

// The noise one number at a time: an unpicked pixel takes one number.
template <class Draw>
void addNoise(Pixel* pixels, size_t count, const NoiseSettings& settings, Draw&& draw) {
  const ConstantDivisor pick(static_cast<uint64_t>(settings.pickDivisor));
  const IncrementRange increment(settings.incrementRange);
  for (size_t i = 0; i < count; ++i) {
    if (pick.divides(static_cast<uint32_t>(draw()))) pixels[i] = picked(pixels[i], increment, draw);
  }
}

}  // namespace gfx
