// Floating-point arithmetic with a 64-bit significand and round-to-nearest-
// even after every operation: the x87 extended format's results, computed
// with integers so that they are the same on every platform, whatever
// `long double` is there. The exponent range is that of a plain int, wider
// than any value the effects produce, so nothing overflows to infinity or
// underflows to a subnormal except where the inputs are already infinite.
#pragma once

#include <cstdint>

#include "common/uint128.h"

namespace gfx {

class ExtendedFloat {
public:
  enum class Kind : uint8_t { Zero, Finite, Infinite, NaN };

  static ExtendedFloat fromFloat(float value);
  static ExtendedFloat fromInteger(int64_t value);

  ExtendedFloat operator-() const;
  friend ExtendedFloat operator+(const ExtendedFloat& a, const ExtendedFloat& b);
  friend ExtendedFloat operator-(const ExtendedFloat& a, const ExtendedFloat& b) { return a + (-b); }
  friend ExtendedFloat operator*(const ExtendedFloat& a, const ExtendedFloat& b);
  // Division by a positive integer, the only divisor the effects need.
  ExtendedFloat dividedBy(uint32_t divisor) const;

  // Rounds to single precision (to nearest, ties to even), as a store to a
  // float does; the result is again exact in this format.
  ExtendedFloat roundedToFloat() const;
  float toFloat() const;

  // Ordered comparisons with an integer; false for NaN.
  bool greaterThan(int64_t n) const;
  bool lessThan(int64_t n) const;
  // Truncation toward zero, for finite values whose magnitude is below 2^63.
  int64_t truncated() const;

  Kind kind() const { return kind_; }
  bool negative() const { return negative_; }
  // value = significand * 2^exponent, the significand's top bit set.
  uint64_t significand() const { return significand_; }
  int32_t exponent() const { return exponent_; }

private:
  static ExtendedFloat special(Kind kind, bool negative);
  // Rounds the exact value (magnitude * 2^exponent, plus a non-zero amount
  // below its last bit when `sticky`) to 64 significant bits.
  static ExtendedFloat rounded(bool negative, Uint128 magnitude, int32_t exponent,
                               bool sticky);
  int compareWith(int64_t n) const;

  Kind kind_ = Kind::Zero;
  bool negative_ = false;
  uint64_t significand_ = 0;
  int32_t exponent_ = 0;
};

}  // namespace gfx
