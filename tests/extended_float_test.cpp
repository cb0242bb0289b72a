// The integer emulation of 64-bit-significand arithmetic must round exactly
// as the x87 unit does; where long double is that format, compare the two.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "colour/contrast_table.h"
#include "common/extended_float.h"

namespace {

using gfx::ExtendedFloat;

#if LDBL_MANT_DIG == 64

// The conversion must lose nothing, or it would hide or invent rounding differences. It relies on
// long double having a 64-bit significand, which the surrounding #if ensures.
long double toLongDouble(const ExtendedFloat& v) {
  switch (v.kind()) {
    case ExtendedFloat::Kind::Zero: return v.negative() ? -0.0L : 0.0L;
    case ExtendedFloat::Kind::Infinite:
      return v.negative() ? -std::numeric_limits<long double>::infinity()
                          : std::numeric_limits<long double>::infinity();
    case ExtendedFloat::Kind::NaN: return std::numeric_limits<long double>::quiet_NaN();
    case ExtendedFloat::Kind::Finite: break;
  }
  // A finite value is significand times 2 to the exponent: a significand of 2^63 with exponent -63
  // is 1. The sign is kept apart and applied afterwards.
  const long double magnitude = std::ldexp(static_cast<long double>(v.significand()), v.exponent());
  return v.negative() ? -magnitude : magnitude;
}

// NaN equals nothing, itself included, so an expected NaN is matched by kind alone, whatever its
// sign or payload.
void expectSame(long double expected, const ExtendedFloat& actual, const char* what) {
  const long double got = toLongDouble(actual);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << what;
    return;
  }
  // 0.0 and -0.0 compare equal, so the sign needs its own check.
  EXPECT_EQ(std::signbit(expected), std::signbit(got)) << what;
  // The message narrows both values to double, so two that differ only in their lowest bits can
  // print alike.
  EXPECT_EQ(expected, got) << what << ": expected " << static_cast<double>(expected) << " got "
                           << static_cast<double>(got);
}

// Any bit pattern can come out, including subnormals, infinities and NaN; callers drop the NaNs
// themselves.
float randomFloatBits(std::mt19937& rng) {
  const auto bits = static_cast<uint32_t>(rng());
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// No entry is NaN, so the contrast test can use the list unfiltered. As amounts, -100 gives factor
// 0 and -200 gives factor -1, whose square is the same as for amount 0.
std::vector<float> interestingFloats() {
  return {0.0f,  -0.0f,  1.0f,    -1.0f,   0.5f,    2.0f,     40.0f,    100.0f,   -100.0f,
          -200.0f, 1e-45f, -1e-45f, FLT_MIN, FLT_MAX, -FLT_MAX, 1e-20f, 3.0e-8f, 1e20f,
          255.0f,  0.7f,   0.1f,    -99.99999f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()};
}

TEST(ExtendedFloatTest, ArithmeticRoundsLikeTheX87Unit) {
  std::mt19937 rng(1234);
  std::vector<float> values = interestingFloats();
  for (int i = 0; i < 400; ++i) values.push_back(randomFloatBits(rng));
  std::uniform_real_distribution<float> moderate(-1000.0f, 1000.0f);
  for (int i = 0; i < 400; ++i) values.push_back(moderate(rng));

  for (float a : values) {
    if (std::isnan(a)) continue;
    const ExtendedFloat xa = ExtendedFloat::fromFloat(a);
    const long double la = a;
    expectSame(la, xa, "fromFloat");
    for (uint32_t d : {3u, 100u, 255u, 7u}) {
      // The volatile store keeps the quotient from being carried on in another form, so what is
      // compared is a value rounded to long double.
      volatile long double q = la / static_cast<long double>(d);
      expectSame(q, xa.dividedBy(d), "dividedBy");
    }
    // There are two roundings here, first to 64 bits and then to float. The emulation takes the
    // same two steps, since rounding once straight to float could differ.
    volatile float stored = static_cast<float>(la / 100.0L);
    expectSame(stored, xa.dividedBy(100).roundedToFloat(), "roundedToFloat");
  }
  // Sums and products of rounded intermediates, so that the operands carry
  // full 64-bit significands as the contrast steps do.
  std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
  for (int i = 0; i < 20000; ++i) {
    const float a = values[pick(rng)], b = values[pick(rng)];
    if (std::isnan(a) || std::isnan(b)) continue;
    const ExtendedFloat xa = ExtendedFloat::fromFloat(a).dividedBy(255);
    const ExtendedFloat xb = ExtendedFloat::fromFloat(b).dividedBy(7);
    volatile long double la = static_cast<long double>(a) / 255.0L;
    volatile long double lb = static_cast<long double>(b) / 7.0L;
    volatile long double sum = la + lb;
    // Infinite operands of the same sign give NaN here, as zero times infinity does in the
    // product, so NaN results are tested although NaN inputs are skipped.
    volatile long double difference = la - lb;
    volatile long double product = la * lb;
    expectSame(sum, xa + xb, "sum");
    expectSame(difference, xa - xb, "difference");
    expectSame(product, xa * xb, "product");
  }
}

// A difference that is just below a tie once the bits shifted out of the
// smaller operand are counted: rounding must go down, not to even-up.
TEST(ExtendedFloatTest, DifferenceCountsBitsShiftedOutOfTheSmallerOperand) {
  const ExtendedFloat big = ExtendedFloat::fromFloat(std::ldexp(1.0f, 63));
  // 2^62 + 1 needs 63 bits, more than a float holds, so it enters as an integer and is scaled by a
  // power of two. The exact result is 2^-2 + 2^-64.
  const ExtendedFloat small = ExtendedFloat::fromInteger(static_cast<int64_t>((uint64_t{1} << 62) + 1)) *
                              ExtendedFloat::fromFloat(std::ldexp(1.0f, -64));
  volatile long double lbig = std::ldexp(1.0L, 63);
  volatile long double lsmall = std::ldexp(1.0L, -2) + std::ldexp(1.0L, -64);
  // Just below 2^63 representable values are 0.5 apart, so 2^63 - 0.25 would be a tie. The extra
  // 2^-64 puts the difference under it, and the result must be 2^63 - 0.5; losing that bit would
  // give 2^63.
  volatile long double difference = lbig - lsmall;
  volatile long double sum = lbig + lsmall;
  expectSame(lsmall, small, "operand");
  expectSame(difference, big - small, "difference");
  expectSame(sum, big + small, "sum");
}

TEST(ExtendedFloatTest, RoundingToFloatMatchesTheHardwareConversion) {
  std::mt19937 rng(99);
  for (int i = 0; i < 20000; ++i) {
    // Quotients have full significands; scale them across the whole float
    // range, subnormals and overflow included.
    const auto numerator = static_cast<int64_t>(rng()) + 1;
    // The + 1 keeps the divisor from being zero.
    const auto divisor = static_cast<uint32_t>(rng() % 1000 + 1);
    // The shift runs from -170 to 149, far enough to pass both ends of the float range.
    const int shift = static_cast<int>(rng() % 320) - 170;
    // The scale is applied in two halves because 2^-170 or 2^149 is itself outside the float range
    // and would become zero or infinity. Each half stays between 2^-85 and 2^75.
    const ExtendedFloat x = ExtendedFloat::fromInteger(numerator).dividedBy(divisor) *
                            ExtendedFloat::fromFloat(std::ldexp(1.0f, shift / 2)) *
                            ExtendedFloat::fromFloat(std::ldexp(1.0f, shift - shift / 2));
    const long double exact = toLongDouble(x);
    volatile float stored = static_cast<float>(exact);
    const float hardware = stored;
    const float emulated = x.toFloat();
    // Comparing bytes also tells apart values that == treats as equal, such as the two zeros.
    EXPECT_EQ(std::memcmp(&hardware, &emulated, sizeof(float)), 0)
        << static_cast<double>(exact) << " -> " << hardware << " vs " << emulated;
  }
}

// The contrast curve written with long double in the order of its steps.
int contrastWithLongDouble(float amount, int n) {
  // The factor is rounded to float before it is squared: amount 40 gives the float nearest 1.4,
  // not 1.4 itself. The square then fits in 48 bits and is exact.
  volatile float factor = static_cast<float>((static_cast<long double>(amount) + 100.0L) / 100.0L);
  const long double k = static_cast<long double>(factor) * factor;
  // Storing t after every step makes each one round separately, in the order the table must
  // reproduce.
  volatile long double t = n / 255.0L;
  t = t - 0.5L;
  t = t * k;
  t = t + 0.5L;
  volatile long double v = t * 255.0L;
  // The clamps come before the cast because converting an out-of-range value to int is undefined.
  // They also take in the infinities of an infinite factor; n / 255 - 0.5 is never zero, so no NaN
  // arises from it.
  if (v > 255.0L) return 255;
  if (v < 0.0L) return 0;
  return static_cast<int>(v);
}

TEST(ExtendedFloatTest, ContrastTableMatchesLongDoubleForManyAmounts) {
  std::mt19937 rng(7);
  std::vector<float> amounts = interestingFloats();
  // The two amounts next to -100 give tiny factors of either sign and a nearly flat curve, while
  // 1e30 and -1e30 turn it into a threshold between channels 127 and 128.
  for (float a : {2.0f, 40.0f, 10000.0f, -300.0f, 0.000001f, -100.000008f, -99.999992f, 1e30f, -1e30f})
    amounts.push_back(a);
  std::uniform_real_distribution<float> moderate(-400.0f, 400.0f);
  for (int i = 0; i < 300; ++i) amounts.push_back(moderate(rng));
  for (int i = 0; i < 300; ++i) {
    const float f = randomFloatBits(rng);
    // A NaN amount would pass both clamps in contrastWithLongDouble and reach the cast to int.
    if (!std::isnan(f)) amounts.push_back(f);
  }
  for (float amount : amounts) {
    const gfx::ChannelTable table = gfx::contrastTable(amount);
    for (int n = 0; n < 256; ++n)
      ASSERT_EQ(table.value[n], contrastWithLongDouble(amount, n)) << "amount " << amount << " channel " << n;
  }
}

#endif  // LDBL_MANT_DIG == 64

// These hold on every platform: they are the values that the 64-bit
// significand gives and wider or narrower formats would not.
TEST(ExtendedFloatTest, ContrastTableGivesTheExtendedPrecisionValues) {
  struct Case {
    float amount;
    int channel;
    int expected;
  };
  // Many cases sit on an integer boundary, where the last bit decides the truncation. For amount
  // 40 and channel 140, exact arithmetic with 1.4 gives 12.5 * 1.96 + 127.5 = 152, but the rounded
  // steps land just below and give 151. Amount -100 flattens everything to 127.5, hence 127.
  const Case cases[] = {
      {0.0f, 63, 62},   {0.0f, 1, 0},     {0.0f, 64, 64},   {40.0f, 140, 151}, {40.0f, 165, 200},
      {40.0f, 190, 249}, {2.0f, 6, 1},    {2.0f, 127, 126}, {2.0f, 250, 254},  {100.0f, 96, 1},
      {100.0f, 97, 5},  {100.0f, 159, 253}, {-100.0f, 0, 127}, {-100.0f, 255, 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx::contrastTable(c.amount).value[c.channel], c.expected)
        << "amount " << c.amount << " channel " << c.channel;
  }
}

// A float's 24-bit significand fits in 64 bits, so neither direction has anything to round, even
// for the smallest subnormal, 1e-45f.
TEST(ExtendedFloatTest, FloatRoundTripIsExact) {
  for (float f : {1.0f, -2.5f, 1e-45f, FLT_MIN, FLT_MAX, 0.1f, 123456.789f}) {
    const float back = ExtendedFloat::fromFloat(f).toFloat();
    EXPECT_EQ(std::memcmp(&f, &back, sizeof f), 0) << f;
  }
}

}  // namespace
