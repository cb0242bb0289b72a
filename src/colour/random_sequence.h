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
  explicit RandomSequence(uint32_t seed);

  // The next number, 0 .. 2^31 - 1.
  int32_t next() {
    if (position_ == kBufferLength) refill();
    return static_cast<int32_t>(state_[position_++] >> 1);
  }

  int32_t operator()() { return next(); }

  // The words buffered ahead, each number being a word shifted right by
  // one: at least one word, and skipping them takes those numbers.
  const uint32_t* pending(size_t& count) {
    if (position_ == kBufferLength) refill();
    count = static_cast<size_t>(kBufferLength - position_);
    return state_ + position_;
  }
  void skip(size_t count) { position_ += static_cast<int>(count); }

private:
  static constexpr int kLongLag = 31;
  static constexpr int kShortLag = 3;  // extend() keeps this many words in registers
  static constexpr int kBlock = 256;
  static constexpr int kBufferLength = kLongLag + kBlock;

  // The buffer holds consecutive words of the sequence; they are made a
  // block at a time, each the sum of the words 3 and 31 places before it.
  void extend(int from);
  void refill();

  uint32_t state_[kBufferLength];
  int position_ = 0;
};

}  // namespace gfx
