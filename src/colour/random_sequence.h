// The noise generator: an additive lagged-Fibonacci sequence seeded through
// a Park-Miller generator, the same numbers that glibc's srand(seed) then
// rand() give, computed here so that the image for a seed is the same on
// every platform and the host's own rand() sequence is never disturbed.
#pragma once

#include <cstdint>

namespace gfx {

class RandomSequence {
public:
  explicit RandomSequence(uint32_t seed);

  // The next number, 0 .. 2^31 - 1.
  int32_t next() {
    const uint32_t value = state_[front_] += state_[rear_];
    front_ = front_ == kLength - 1 ? 0 : front_ + 1;
    rear_ = rear_ == kLength - 1 ? 0 : rear_ + 1;
    return static_cast<int32_t>(value >> 1);
  }

  int32_t operator()() { return next(); }

private:
  static constexpr int kLength = 31;
  static constexpr int kLag = 3;

  uint32_t state_[kLength];
  int front_ = kLag;
  int rear_ = 0;
};

}  // namespace gfx
