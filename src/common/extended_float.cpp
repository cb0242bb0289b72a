#include "common/extended_float.h"

#include <cstring>

namespace gfx {
namespace {

using u128 = Uint128;

int leadingZeros128(u128 v) {
  const auto high = static_cast<uint64_t>(v >> 64);
  if (high != 0) return __builtin_clzll(high);
  const auto low = static_cast<uint64_t>(v);
  return low != 0 ? 64 + __builtin_clzll(low) : 128;
}

// Rounds `value` to `keep` bits (1..127 below its top set bit included),
// nearest-even; `sticky` stands for non-zero bits below `value`. Returns the
// kept bits and adds the number of dropped bits to `exponent`.
u128 roundToBits(u128 value, int keep, int32_t& exponent, bool sticky) {
  const int bits = 128 - leadingZeros128(value);
  if (bits <= keep) return value;
  const int drop = bits - keep;
  const u128 kept = value >> drop;
  const u128 rest = value & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  exponent += drop;
  return kept + (up ? 1 : 0);
}

}  // namespace

ExtendedFloat ExtendedFloat::special(Kind kind, bool negative) {
  ExtendedFloat r;
  r.kind_ = kind;
  r.negative_ = negative;
  return r;
}

ExtendedFloat ExtendedFloat::rounded(bool negative, u128 magnitude, int32_t exponent, bool sticky) {
  if (magnitude == 0) return special(Kind::Zero, negative);
  u128 kept = roundToBits(magnitude, 64, exponent, sticky);
  if ((kept >> 64) != 0) {  // rounding carried into a 65th bit
    kept >>= 1;
    ++exponent;
  }
  const int shift = leadingZeros128(kept) - 64;
  ExtendedFloat r;
  r.kind_ = Kind::Finite;
  r.negative_ = negative;
  r.significand_ = static_cast<uint64_t>(kept << shift);
  r.exponent_ = exponent - shift;
  return r;
}

ExtendedFloat ExtendedFloat::fromFloat(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const int32_t biased = static_cast<int32_t>((bits >> 23) & 0xFFu);
  const uint32_t fraction = bits & 0x7FFFFFu;
  if (biased == 0xFF) return special(fraction != 0 ? Kind::NaN : Kind::Infinite, negative);
  if (biased == 0) return rounded(negative, fraction, -149, false);  // zero or subnormal
  return rounded(negative, fraction | 0x800000u, biased - 150, false);
}

ExtendedFloat ExtendedFloat::fromInteger(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return rounded(negative, magnitude, 0, false);
}

ExtendedFloat ExtendedFloat::operator-() const {
  ExtendedFloat r = *this;
  r.negative_ = !negative_;
  return r;
}

ExtendedFloat operator+(const ExtendedFloat& a, const ExtendedFloat& b) {
  using Kind = ExtendedFloat::Kind;
  if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return ExtendedFloat::special(Kind::NaN, false);
  if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
    if (a.kind_ == Kind::Infinite && b.kind_ == Kind::Infinite && a.negative_ != b.negative_)
      return ExtendedFloat::special(Kind::NaN, false);
    return a.kind_ == Kind::Infinite ? a : b;
  }
  if (b.kind_ == Kind::Zero) {
    // Under round-to-nearest, -0 + -0 is -0 and every other sum of zeros +0.
    if (a.kind_ == Kind::Zero) return ExtendedFloat::special(Kind::Zero, a.negative_ && b.negative_);
    return a;
  }
  if (a.kind_ == Kind::Zero) return b;

  // Order by magnitude so that a subtraction never goes negative.
  const bool aLarger = a.exponent_ > b.exponent_ ||
                       (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
  const ExtendedFloat& big = aLarger ? a : b;
  const ExtendedFloat& small = aLarger ? b : a;

  // 62 guard bits below the larger operand keep the result exact up to the
  // sticky bit, which stands for whatever was shifted out of the smaller one.
  constexpr int kGuard = 62;
  const u128 bigAligned = u128{big.significand_} << kGuard;
  const int64_t shift = int64_t{big.exponent_} - small.exponent_;
  u128 smallAligned = 0;
  bool sticky = false;
  if (shift <= kGuard) {
    smallAligned = u128{small.significand_} << (kGuard - shift);
  } else if (shift - kGuard < 64) {
    const int right = static_cast<int>(shift - kGuard);
    smallAligned = small.significand_ >> right;
    sticky = (small.significand_ & ((uint64_t{1} << right) - 1)) != 0;
  } else {
    sticky = true;
  }
  const int32_t exponent = big.exponent_ - kGuard;
  if (big.negative_ == small.negative_)
    return ExtendedFloat::rounded(big.negative_, bigAligned + smallAligned, exponent, sticky);
  if (bigAligned == smallAligned && !sticky) return ExtendedFloat::special(Kind::Zero, false);
  // With bits lost below the smaller operand, the exact difference lies just
  // below bigAligned - smallAligned: one unit less, plus a sticky remainder.
  const u128 difference = bigAligned - smallAligned - (sticky ? 1 : 0);
  return ExtendedFloat::rounded(big.negative_, difference, exponent, sticky);
}

ExtendedFloat operator*(const ExtendedFloat& a, const ExtendedFloat& b) {
  using Kind = ExtendedFloat::Kind;
  const bool negative = a.negative_ != b.negative_;
  if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return ExtendedFloat::special(Kind::NaN, false);
  if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
    if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return ExtendedFloat::special(Kind::NaN, false);
    return ExtendedFloat::special(Kind::Infinite, negative);
  }
  if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return ExtendedFloat::special(Kind::Zero, negative);
  const u128 product = u128{a.significand_} * b.significand_;
  return ExtendedFloat::rounded(negative, product, a.exponent_ + b.exponent_, false);
}

ExtendedFloat ExtendedFloat::dividedBy(uint32_t divisor) const {
  if (kind_ != Kind::Finite) return *this;
  const u128 numerator = u128{significand_} << 64;
  const u128 quotient = numerator / divisor;
  const bool sticky = numerator % divisor != 0;
  return rounded(negative_, quotient, exponent_ - 64, sticky);
}

ExtendedFloat ExtendedFloat::roundedToFloat() const {
  if (kind_ != Kind::Finite) return *this;
  // Binary exponent of the leading bit, as in 1.xxx * 2^lead.
  const int32_t lead = exponent_ + 63;
  if (lead > 127) return special(Kind::Infinite, negative_);
  // Normal floats keep 24 bits; subnormals fewer, down to the 2^-149 unit.
  const int keep = lead >= -126 ? 24 : 24 - (-126 - lead);
  if (keep <= 0) {
    // At most half the smallest subnormal: exactly half rounds to even (0).
    const bool aboveHalf = keep == 0 && significand_ > (uint64_t{1} << 63);
    if (!aboveHalf) return special(Kind::Zero, negative_);
    return rounded(negative_, 1, -149, false);
  }
  int32_t exponent = exponent_;
  const u128 kept = roundToBits(significand_, keep, exponent, false);
  ExtendedFloat r = rounded(negative_, kept, exponent, false);
  if (r.exponent_ + 63 > 127) return special(Kind::Infinite, negative_);
  return r;
}

float ExtendedFloat::toFloat() const {
  const ExtendedFloat r = roundedToFloat();
  uint32_t bits = r.negative_ ? 0x80000000u : 0u;
  switch (r.kind_) {
    case Kind::Zero: break;
    case Kind::NaN: bits = 0x7FC00000u; break;
    case Kind::Infinite: bits |= 0x7F800000u; break;
    case Kind::Finite: {
      const int32_t lead = r.exponent_ + 63;
      if (lead >= -126) {
        bits |= static_cast<uint32_t>(lead + 127) << 23;
        bits |= static_cast<uint32_t>(r.significand_ >> 40) & 0x7FFFFFu;
      } else {
        bits |= static_cast<uint32_t>(r.significand_ >> (40 + (-126 - lead)));
      }
      break;
    }
  }
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int ExtendedFloat::compareWith(int64_t n) const {
  // Exact: the difference of two values in this format is rounded, but its
  // sign is always right.
  const ExtendedFloat d = *this - fromInteger(n);
  if (d.kind_ == Kind::Zero) return 0;
  return d.negative_ ? -1 : 1;
}

bool ExtendedFloat::greaterThan(int64_t n) const { return kind_ != Kind::NaN && compareWith(n) > 0; }

bool ExtendedFloat::lessThan(int64_t n) const { return kind_ != Kind::NaN && compareWith(n) < 0; }

int64_t ExtendedFloat::truncated() const {
  if (kind_ != Kind::Finite || exponent_ <= -64) return 0;
  const uint64_t magnitude = exponent_ >= 0 ? significand_ << exponent_ : significand_ >> -exponent_;
  return negative_ ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace gfx
