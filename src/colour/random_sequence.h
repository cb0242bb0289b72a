// The noise generator: an additive lagged-Fibonacci sequence seeded through
// a Park-Miller generator, the same numbers that glibc's srand(seed) then
// rand() give, computed here so that the image for a seed is the same on
// every platform and the host's own rand() sequence is never disturbed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

// Each word is the sum of the ones 3 and 31 places before it.
constexpr size_t kSequenceLag = 31;

// A jump of n words along the sequence. The recurrence is linear, so the
// word n places on from any 31 consecutive words r_m .. r_(m+30) (m at
// least 3, where the recurrence holds) is a fixed sum of them:
// r_(m+n) = c_0 r_m + ... + c_30 r_(m+30) modulo 2^32, where
// c_0 + c_1 x + ... + c_30 x^30 is x^n modulo x^31 - x^28 - 1.
struct SequenceJump {
  uint32_t coefficient[kSequenceLag];
};

namespace jump_detail {

constexpr SequenceJump product(const SequenceJump& a, const SequenceJump& b) {
  uint32_t terms[2 * kSequenceLag - 1] = {};
  for (size_t i = 0; i < kSequenceLag; ++i)
    for (size_t j = 0; j < kSequenceLag; ++j) terms[i + j] += a.coefficient[i] * b.coefficient[j];
  // x^d = x^(d-3) + x^(d-31), from the top down.
  for (size_t d = 2 * kSequenceLag - 2; d >= kSequenceLag; --d) {
    terms[d - 3] += terms[d];
    terms[d - kSequenceLag] += terms[d];
  }
  SequenceJump r{};
  for (size_t i = 0; i < kSequenceLag; ++i) r.coefficient[i] = terms[i];
  return r;
}

constexpr SequenceJump oneMore(const SequenceJump& a) {
  SequenceJump r{};
  const uint32_t top = a.coefficient[kSequenceLag - 1];
  for (size_t i = kSequenceLag - 1; i > 0; --i) r.coefficient[i] = a.coefficient[i - 1];
  r.coefficient[0] = top;
  r.coefficient[kSequenceLag - 3] += top;
  return r;
}

}  // namespace jump_detail

constexpr SequenceJump sequenceJump(uint64_t words) {
  SequenceJump jump{};
  jump.coefficient[0] = 1;
  for (int bit = 63; bit >= 0; --bit) {
    if (words >> bit == 0) continue;
    jump = jump_detail::product(jump, jump);
    if ((words >> bit) & 1) jump = jump_detail::oneMore(jump);
  }
  return jump;
}

// The 31 words `jump` on from window[0 .. 30]; window holds room for 61.
void jumpWindow(uint32_t* window, const SequenceJump& jump);

// The 31 words before the first number drawn after srand(seed), the state
// a whole call's numbers follow from.
void sequenceStart(uint32_t seed, uint32_t* state);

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
