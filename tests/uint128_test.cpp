// The two-halves 128-bit integer stands in for the built-in type on 32-bit
// targets, where the extended-precision arithmetic and the noise remainders
// depend on it. Known values check it everywhere; where the compiler has the
// built-in type, random operands check it against that as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "common/uint128.h"

namespace {

using gfx::PortableUint128;

constexpr uint64_t kAllOnes = ~uint64_t{0};

PortableUint128 halves(uint64_t high, uint64_t low) { return PortableUint128::fromHalves(high, low); }

// The halves are compared separately, so a failure shows which one is wrong, and what names the
// case, since many checks share these two lines.
void expectHalves(const PortableUint128& v, uint64_t high, uint64_t low, const char* what) {
  EXPECT_EQ(v.high(), high) << what;
  EXPECT_EQ(v.low(), low) << what;
}

TEST(PortableUint128Test, KnownProductsSumsAndCarries) {
  // (2^64 - 1)^2 is 2^128 - 2^65 + 1, which is (2^64 - 2) * 2^64 + 1: the high half is kAllOnes -
  // 1 and the low half 1.
  expectHalves(PortableUint128(kAllOnes) * kAllOnes, kAllOnes - 1, 1, "(2^64-1)^2");
  expectHalves(PortableUint128(uint64_t{1} << 63) * 2u, 1, 0, "2^63 * 2");
  expectHalves(PortableUint128(0x123456789ABCDEF0u) * 0x0FEDCBA987654321u, 0x0121FA00AD77D742u,
               0x2236D88FE5618CF0u, "mixed digits");
  // With H for 2^64, (H + 2)(3H + 4) is 3H^2 + 10H + 8. The H^2 term lies wholly above 128 bits
  // and drops out, which leaves 10 and 8.
  expectHalves(halves(1, 2) * halves(3, 4), 10, 8, "cross terms wrap modulo 2^128");
  expectHalves(PortableUint128(kAllOnes) + 1, 1, 0, "carry into the high half");
  expectHalves(halves(kAllOnes, kAllOnes) + 1, 0, 0, "wraps at 2^128");
  expectHalves(halves(1, 0) - 1, 0, kAllOnes, "borrow from the high half");
  expectHalves(PortableUint128(0) - 1, kAllOnes, kAllOnes, "wraps below 0");
  expectHalves(halves(0xF0F0, 0xFF00) & halves(0xFF, 0x0FF0), 0xF0, 0x0F00, "and");
}

// Shifting a uint64_t by 64 or more is undefined in C++, so a shift built from two halves can't
// treat the counts 0, 64 and 127 like those in between. Each is therefore tried in both
// directions.
TEST(PortableUint128Test, ShiftsAcrossTheHalves) {
  const PortableUint128 one(1);
  expectHalves(one << 0, 0, 1, "<< 0");
  expectHalves(one << 63, 0, uint64_t{1} << 63, "<< 63");
  expectHalves(one << 64, 1, 0, "<< 64");
  expectHalves(one << 127, uint64_t{1} << 63, 0, "<< 127");
  expectHalves(halves(0, 0x8000000000000001u) << 1, 1, 2, "a bit crosses up");
  const PortableUint128 top = halves(uint64_t{1} << 63, 0);
  expectHalves(top >> 0, uint64_t{1} << 63, 0, ">> 0");
  expectHalves(top >> 64, 0, uint64_t{1} << 63, ">> 64");
  expectHalves(top >> 127, 0, 1, ">> 127");
  // The value is 3 * 2^64, and half of it is 2^64 + 2^63: the lower of the two set bits must turn
  // up as the top bit of the low half.
  expectHalves(halves(3, 0) >> 1, 1, uint64_t{1} << 63, "a bit crosses down");
  PortableUint128 v = halves(0, 6);
  v >>= 1;
  expectHalves(v, 0, 3, ">>=");
}

TEST(PortableUint128Test, DivisionByA32BitDivisor) {
  // 2^128 - 1 is divisible by 3, 5 and 17 (it is (2^64 - 1)(2^64 + 1)).
  const PortableUint128 max = halves(kAllOnes, kAllOnes);
  expectHalves(max / 3u, 0x5555555555555555u, 0x5555555555555555u, "max / 3");
  EXPECT_EQ(max % 3u, 0u);
  expectHalves(max / 1u, kAllOnes, kAllOnes, "max / 1");
  // 2^64 is (2^32 - 1)(2^32 + 1) + 1, so the quotient is 0x100000001 and the remainder checked
  // next is 1.
  expectHalves(halves(1, 0) / 0xFFFFFFFFu, 0, 0x0000000100000001u, "2^64 / (2^32 - 1)");
  EXPECT_EQ(halves(1, 0) % 0xFFFFFFFFu, 1u);
  expectHalves(halves(0, 99) / 100u, 0, 0, "below the divisor");
  EXPECT_EQ(halves(0, 99) % 100u, 99u);
}

TEST(PortableUint128Test, ComparesHighHalfFirst) {
  EXPECT_LT(halves(0, kAllOnes), halves(1, 0));
  EXPECT_GT(halves(1, 0), halves(0, kAllOnes));
  EXPECT_EQ(halves(0, 5), 5u);
  EXPECT_NE(halves(1, 5), 5u);
  // Conversions to narrower types keep the low bits and drop the rest, as with built-in integers:
  // the 7 in the high half vanishes, and so does bit 32 in the next check.
  EXPECT_EQ(static_cast<uint64_t>(halves(7, 9)), 9u);
  EXPECT_EQ(static_cast<uint32_t>(halves(7, 0x100000009u)), 9u);
}

#if defined(__SIZEOF_INT128__)

__extension__ typedef unsigned __int128 Builtin;

// The high half is widened before the shift, because shifting a 64-bit value by 64 would be
// undefined.
Builtin builtinOf(const PortableUint128& v) { return (Builtin{v.high()} << 64) | v.low(); }

void expectSame(Builtin expected, const PortableUint128& actual, const char* what) {
  EXPECT_EQ(static_cast<uint64_t>(expected >> 64), actual.high()) << what;
  EXPECT_EQ(static_cast<uint64_t>(expected), actual.low()) << what;
}

// Operands of every size, so carries, borrows and empty halves all occur.
PortableUint128 randomOperand(std::mt19937_64& rng) {
  const uint64_t high = rng(), low = rng();
  // The first two cases leave the high half empty, the second also shortening the low half. The
  // third shortens the high half, and the last uses all the bits.
  switch (rng() % 4) {
    case 0:
      return PortableUint128(low);
    case 1:
      return PortableUint128(low >> (rng() % 64));
    case 2:
      return halves(high >> (rng() % 64), low);
    default:
      return halves(high, low);
  }
}

TEST(PortableUint128Test, AgreesWithTheBuiltInType) {
  // The seed is fixed, so a failing pair of operands comes up again on the next run.
  std::mt19937_64 rng(20240613);
  for (int i = 0; i < 20000; ++i) {
    const PortableUint128 a = randomOperand(rng), b = randomOperand(rng);
    const Builtin x = builtinOf(a), y = builtinOf(b);
    expectSame(x + y, a + b, "+");
    expectSame(x - y, a - b, "-");
    expectSame(x * y, a * b, "*");
    expectSame(x & y, a & b, "&");
    // The count stays within 0..127, since a shift by 128 would be undefined for the built-in type
    // and there would be nothing to compare with.
    const int shift = static_cast<int>(rng() % 128);
    expectSame(x << shift, a << shift, "<<");
    expectSame(x >> shift, a >> shift, ">>");
    // Setting the lowest bit keeps the divisor from being 0, so every divisor tried here is odd.
    const auto divisor = static_cast<uint32_t>(rng() >> (rng() % 32)) | 1u;
    expectSame(x / divisor, a / divisor, "/");
    EXPECT_EQ(static_cast<uint32_t>(x % divisor), a % divisor);
    EXPECT_EQ(x < y, a < b);
    EXPECT_EQ(x == y, a == b);
  }
}

#endif

}  // namespace
