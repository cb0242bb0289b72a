// The noise generator: an additive lagged-Fibonacci sequence seeded through
// a Park-Miller generator, the same numbers that glibc's srand(seed) then
// rand() give, computed here so that the image for a seed is the same on
// every platform and the host's own rand() sequence is never disturbed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

class RandomSequence {
public:
  // Words past the pending ones that are always made already, so that a
  // picked pixel near the end of a block reads its seven numbers in place.
  static constexpr size_t kLookahead = 8;

  explicit RandomSequence(uint32_t seed);

  // The next number, 0 .. 2^31 - 1.
  int32_t next() {
    if (position_ >= kBlockEnd) refill();
    return static_cast<int32_t>(state_[position_++] >> 1);
  }

  int32_t operator()() { return next(); }

  // The words from the next one on, each number being a word shifted right
  // by one: `count` of them (at least one), followed by kLookahead more that
  // may be read too. Skipping takes that many numbers, at most
  // count + kLookahead.
  const uint32_t* pending(size_t& count) {
    if (position_ >= kBlockEnd) refill();
    count = kBlockEnd - position_;
    return state_ + position_;
  }
  void skip(size_t count) { position_ += count; }

private:
  static constexpr size_t kLongLag = 31;
  // Words kept before the next one: the block kernels read 42 places back.
  static constexpr size_t kHistory = 44;
  static constexpr size_t kBlock = 2048;
  static constexpr size_t kBufferLength = kHistory + kBlock + kLookahead;
  static constexpr size_t kBlockEnd = kBufferLength - kLookahead;

  void refill();

  uint32_t state_[kBufferLength];
  size_t position_ = 0;
};

}  // namespace gfx
