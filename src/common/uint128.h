// 128-bit unsigned integers, for exact products of two 64-bit values and the
// roundings of the extended-precision arithmetic. Compilers for 64-bit
// targets have a built-in type; 32-bit targets (i686 Linux and Windows) do
// not, so they get PortableUint128, two 64-bit halves with exactly the
// operations the library uses. The class is compiled everywhere, so its tests
// can hold it against the built-in type where there is one.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace gfx {

class PortableUint128 {
 public:
  constexpr PortableUint128() = default;
  // Implicit, as the built-in type converts from narrower integers.
  constexpr PortableUint128(uint64_t low) : low_(low) {}
  static constexpr PortableUint128 fromHalves(uint64_t high, uint64_t low) {
    PortableUint128 r(low);
    r.high_ = high;
    return r;
  }

  constexpr uint64_t high() const { return high_; }
  constexpr uint64_t low() const { return low_; }

  // Truncation to a narrower unsigned type keeps the low bits.
  template <class T>
  requires std::is_unsigned_v<T>
  explicit constexpr operator T() const { return static_cast<T>(low_); }

  // Hidden friends, so an integer on either side converts as it would for
  // the built-in type. Members compare high half first.
  friend constexpr auto operator<=>(const PortableUint128&, const PortableUint128&) = default;

  friend constexpr PortableUint128 operator+(const PortableUint128& a, const PortableUint128& b) {
    const uint64_t low = a.low_ + b.low_;
    return fromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr PortableUint128 operator-(const PortableUint128& a, const PortableUint128& b) {
    return fromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  // Modulo 2^128, as for the built-in type.
  friend constexpr PortableUint128 operator*(const PortableUint128& a, const PortableUint128& b) {
    PortableUint128 r = product64(a.low_, b.low_);
    r.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return r;
  }
  friend constexpr PortableUint128 operator&(const PortableUint128& a, const PortableUint128& b) {
    return fromHalves(a.high_ & b.high_, a.low_ & b.low_);
  }
  // Shift counts 0..127, as for the built-in type.
  template <std::integral N>
  friend constexpr PortableUint128 operator<<(const PortableUint128& a, N n) {
    if (n == 0) return a;
    if (n >= 64) return fromHalves(a.low_ << (n - 64), 0);
    return fromHalves((a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n);
  }
  template <std::integral N>
  friend constexpr PortableUint128 operator>>(const PortableUint128& a, N n) {
    if (n == 0) return a;
    if (n >= 64) return PortableUint128(a.high_ >> (n - 64));
    return fromHalves(a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n)));
  }
  constexpr PortableUint128& operator>>=(int n) { return *this = *this >> n; }

  // Division by a 32-bit divisor (the only kind the library needs), one
  // 32-bit digit at a time so that every step fits in 64 bits.
  friend constexpr PortableUint128 operator/(const PortableUint128& a, uint32_t d) {
    uint32_t remainder = 0;
    return divide(a, d, remainder);
  }
  friend constexpr uint32_t operator%(const PortableUint128& a, uint32_t d) {
    uint32_t remainder = 0;
    divide(a, d, remainder);
    return remainder;
  }

 private:
  static constexpr PortableUint128 product64(uint64_t a, uint64_t b) {
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t highLow = aHigh * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    // The middle column: at most three 32-bit values, so no carry is lost.
    const uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    const uint64_t high = aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32);
    return fromHalves(high, (middle << 32) | (lowLow & 0xFFFFFFFFu));
  }

  static constexpr PortableUint128 divide(const PortableUint128& a, uint32_t d, uint32_t& remainder) {
    const uint64_t digits[4] = {a.high_ >> 32, a.high_ & 0xFFFFFFFFu, a.low_ >> 32, a.low_ & 0xFFFFFFFFu};
    uint64_t quotient[4] = {};
    uint64_t rest = 0;
    for (int i = 0; i < 4; ++i) {
      const uint64_t part = (rest << 32) | digits[i];
      quotient[i] = part / d;
      rest = part % d;
    }
    remainder = static_cast<uint32_t>(rest);
    return fromHalves((quotient[0] << 32) | quotient[1], (quotient[2] << 32) | quotient[3]);
  }

  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
// The extension keyword keeps pedantic builds quiet about the type.
__extension__ typedef unsigned __int128 Uint128;
#else
using Uint128 = PortableUint128;
#endif

}  // namespace gfx
