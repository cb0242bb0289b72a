// rgbNoise: seeded colour noise that only ever brightens.
#include "colour/rgb_noise.h"

#include "colour/random_sequence.h"
#include "context/effect_context.h"

namespace gfx {

RandomSequence::RandomSequence(uint32_t seed) {
  if (seed == 0) seed = 1;
  // Park-Miller minimal standard, 16807 * r mod (2^31 - 1), from the seed
  // read as a signed value, gives r0 .. r30, kept in 0 .. 2^31 - 2; r31 .. r33
  // repeat r0 .. r2, and every later word is the sum of the ones 3 and 31
  // places before it.
  constexpr int64_t kModulus = 2147483647;
  int64_t r = static_cast<int32_t>(seed);
  state_[0] = static_cast<uint32_t>(r);
  for (int i = 1; i < kLongLag; ++i) {
    r = (16807 * r) % kModulus;
    if (r < 0) r += kModulus;
    state_[i] = static_cast<uint32_t>(r);
  }
  for (int i = kLongLag; i < kLongLag + kShortLag; ++i) state_[i] = state_[i - kLongLag];
  extend(kLongLag + kShortLag);
  // The first number drawn is r344.
  position_ = 0;
  for (int i = 0; i < 344; ++i) next();
}

void RandomSequence::extend(int from) {
  // The three newest words stay in registers: reading them back from memory
  // right after storing them stalls the loop.
  uint32_t a = state_[from - 3], b = state_[from - 2], c = state_[from - 1];
  for (int i = from; i < kBufferLength; ++i) {
    const uint32_t word = a + state_[i - kLongLag];
    state_[i] = word;
    a = b;
    b = c;
    c = word;
  }
}

void RandomSequence::refill() {
  // The last 31 words are all that the next ones depend on.
  for (int i = 0; i < kLongLag; ++i) state_[i] = state_[kBlock + i];
  extend(kLongLag);
  position_ = kLongLag;
}

NoiseSettings noiseSettings(int32_t level) {
  int64_t strength = int64_t{level} + 20;
  if (strength > 254) strength = 254;
  return {255 - strength, strength / 2};
}

uint32_t noiseSeed(float seed) {
  // Exact: a float times 10000 needs at most 38 significant bits.
  const double product = static_cast<double>(seed) * 10000.0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(product >= -kLimit && product < kLimit)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}

void EffectContext::rgbNoise(int32_t level, float seed) {
  RandomSequence numbers(noiseSeed(seed));
  if (pixelCount <= 0) return;
  addNoise(pixels, static_cast<size_t>(pixelCount), noiseSettings(level), numbers);
}

}  // namespace gfx
