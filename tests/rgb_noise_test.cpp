// Seeded colour noise: seeding, the level's derived quantities, the exact
// consumption of numbers, and the behaviour through the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "colour/random_sequence.h"
#include "colour/rgb_noise.h"
#include "common/row_kernels.h"
#include "reference/reference.h"
#include "support/attached_image.h"
#include "support/kernel_paths.h"

namespace {

// Hands out a fixed list of numbers and counts how many were taken.
class ScriptedNumbers {
public:
  explicit ScriptedNumbers(std::vector<int32_t> numbers, int32_t afterwards = 0)
      : numbers_(std::move(numbers)), afterwards_(afterwards) {}
  int32_t operator()() {
    const int32_t n = drawn_ < numbers_.size() ? numbers_[drawn_] : afterwards_;
    ++drawn_;
    return n;
  }
  size_t drawn() const { return drawn_; }

private:
  std::vector<int32_t> numbers_;
  int32_t afterwards_;
  size_t drawn_ = 0;
};

TEST(RgbNoiseTest, SeedIsTheSingleFloatTimesTenThousandTruncated) {
  struct Case {
    float seed;
    uint32_t expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.7f, 6999u},  // 0.7f is 0.699999988
      {0.1f, 1000u},
      {1.0f, 10000u},
      {0.0f, 0u},
      {-0.0f, 0u},
      {-0.5f, 4294967296u - 5000u},
      {1e14f, static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(1e14f * 1e4)))},
      {-1e14f, static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(-1e14f * 1e4)))},
      {1e30f, 0u},  // beyond 64 bits
      {-1e30f, 0u},
      {inf, 0u},
      {-inf, 0u},
      {std::numeric_limits<float>::quiet_NaN(), 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::noiseSeed(c.seed), c.expected) << "seed " << c.seed;
}

TEST(RgbNoiseTest, LevelGivesPickDivisorAndIncrementRange) {
  struct Case {
    int32_t level;
    int64_t divisor;
    int64_t range;
  };
  const Case cases[] = {
      {0, 235, 10},     {100, 135, 60},   {233, 2, 126},   {234, 1, 127},
      {235, 1, 127},    {1000, 1, 127},   {INT_MAX, 1, 127}, {-19, 254, 0},
      {-21, 256, 0},    {-22, 257, -1},   {-23, 258, -1},  {-100, 335, -40},
      {INT_MIN, 255 - (int64_t{INT_MIN} + 20), (int64_t{INT_MIN} + 20) / 2},
  };
  for (const Case& c : cases) {
    const gfx::NoiseSettings s = gfx::noiseSettings(c.level);
    EXPECT_EQ(s.pickDivisor, c.divisor) << "level " << c.level;
    EXPECT_EQ(s.incrementRange, c.range) << "level " << c.level;
  }
}

TEST(RgbNoiseTest, AllZeroNumbersPickEveryPixelAndOnlyClearTheTopByte) {
  std::vector<uint32_t> pixels = {0xAB123456u, 0xFFFFFFFFu, 0x00000000u};
  ScriptedNumbers zeros({});
  gfx::addNoise(pixels.data(), pixels.size(), gfx::noiseSettings(0), zeros);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00123456u, 0x00FFFFFFu, 0x00000000u}));
  EXPECT_EQ(zeros.drawn(), 3u * 7u);
}

TEST(RgbNoiseTest, ScriptedNumbersPickTestDiscardAndIncrementInOrder) {
  std::vector<uint32_t> pixels = {0x11000000u, 0x22000000u, 0x00FA0AF5u};
  ScriptedNumbers numbers({235, 99, 13, 99, 27, 99, 39, 1, 0, 0, 19, 0, 15, 0, 250}, -1);
  gfx::addNoise(pixels.data(), pixels.size(), gfx::noiseSettings(0), numbers);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00030709u, 0x22000000u, 0x00FF0FF5u}));
  EXPECT_EQ(numbers.drawn(), 15u);
}

// Levels -21 to -19 leave no increment to draw from: a picked pixel still
// takes its seven numbers, so the pixels after it see the same numbers as
// with any other level, and gains nothing.
TEST(RgbNoiseTest, ZeroIncrementRangeStillConsumesSevenNumbers) {
  for (int32_t level : {-21, -20, -19}) {
    std::vector<uint32_t> pixels = {0xAB102030u, 0xCD405060u};
    ScriptedNumbers numbers({0, 5, 6, 7, 8, 9, 10, 1});
    gfx::addNoise(pixels.data(), pixels.size(), gfx::noiseSettings(level), numbers);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00102030u, 0xCD405060u})) << "level " << level;
    EXPECT_EQ(numbers.drawn(), 8u) << "level " << level;
  }
}

TEST(RgbNoiseTest, NegativeRangeGivesNonNegativeIncrements) {
  // Level -100: range -40, so increments run from 0 to 39.
  std::vector<uint32_t> pixels = {0x00000000u};
  ScriptedNumbers numbers({0, 0, 39, 0, 40, 0, 79});
  gfx::addNoise(pixels.data(), pixels.size(), gfx::noiseSettings(-100), numbers);
  EXPECT_EQ(pixels[0], 0x00270027u);
}

TEST(RgbNoiseTest, HugeNegativeLevelClampsLargeIncrements) {
  // The range is about -2^30, so an increment can exceed any channel; the
  // sum must clamp to 255 without overflowing.
  std::vector<uint32_t> pixels = {0x00FFFF00u};
  const gfx::NoiseSettings s = gfx::noiseSettings(INT_MIN);
  ScriptedNumbers numbers({0, 0, INT_MAX - 1, 0, INT_MAX, 0, 5});
  gfx::addNoise(pixels.data(), pixels.size(), s, numbers);
  const auto blue = static_cast<uint32_t>(5 % s.incrementRange);
  EXPECT_EQ(pixels[0], 0x00FFFF00u | blue);
}

TEST(RgbNoiseTest, SameLevelAndSeedGiveTheSameImage) {
  std::vector<uint32_t> start(40 * 30);
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint32_t>(i * 2654435761u);
  std::vector<std::vector<uint32_t>> results;
  for (float seed : {0.7f, 0.7f, 0.8f}) {
    gfxtest::AttachedImage image(40, 30, start);
    gfxRGBNoise(100, seed);
    results.push_back(image.words());
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], results[2]);
  EXPECT_NE(results[0], start);
}

TEST(RgbNoiseTest, EveryPixelGainsLessThan127PerChannelAtHighLevels) {
  std::vector<uint32_t> start(32 * 16);
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint32_t>((i * 0x9E3779B9u) & 0xFF7F7F7Fu);
  gfxtest::AttachedImage image(32, 16, start);
  gfxRGBNoise(1000, 3.25f);
  for (size_t i = 0; i < start.size(); ++i) {
    const uint32_t after = image.words()[i];
    EXPECT_EQ(after >> 24, 0u) << "every pixel is picked, so every top byte is cleared";
    for (int shift : {0, 8, 16}) {
      const uint32_t before = (start[i] >> shift) & 0xFFu, now = (after >> shift) & 0xFFu;
      EXPECT_TRUE(now >= before && (now - before <= 126 || now == 255)) << i;
    }
  }
}

}  // namespace

namespace {

// The pick test must agree with the remainder for every divisor a level can
// give (1 .. 2^31 + 235) and every number the generator can draw.
TEST(RgbNoiseTest, DivisibilityTestAgreesWithTheRemainder) {
  std::mt19937 rng(5);
  std::vector<uint32_t> divisors = {1, 2, 3, 4, 6, 7, 8, 127, 128, 135, 185, 235, 256, 257, 258, 335, 1u << 30,
                                    (1u << 31) - 1, 1u << 31, (1u << 31) + 235};
  for (int i = 0; i < 40; ++i) divisors.push_back(static_cast<uint32_t>(rng() % ((1u << 31) + 236)) + 1);
  for (uint32_t d : divisors) {
    const gfx::DivisibilityTest test(d);
    std::vector<uint32_t> numbers = {0, 1, d, d - 1, d + 1, 2 * d, 0x7FFFFFFFu, 0x7FFFFFFEu};
    for (int i = 0; i < 2000; ++i) numbers.push_back(static_cast<uint32_t>(rng()) >> 1);
    for (int i = 0; i < 200; ++i) numbers.push_back(static_cast<uint32_t>((rng() % (0x7FFFFFFFu / d + 1)) * d));
    for (uint32_t n : numbers) {
      if (n > 0x7FFFFFFFu) continue;
      ASSERT_EQ(test.divides(n), n % d == 0) << n << " by " << d;
    }
  }
}

TEST(RgbNoiseTest, EveryPathFindsTheSameFirstPickedNumber) {
  std::mt19937 rng(11);
  std::vector<uint32_t> words(1000);
  for (uint32_t d : {1u, 2u, 135u, 185u, 235u, 257u, 4098u, 1u << 31}) {
    const gfx::DivisibilityTest test(d);
    for (int trial = 0; trial < 50; ++trial) {
      for (uint32_t& w : words) w = static_cast<uint32_t>(rng());
      const size_t count = static_cast<size_t>(rng() % words.size());
      const size_t expected = gfx::firstPicked_c(words.data(), count, test);
      for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths())
        ASSERT_EQ(path->firstPicked(words.data(), count, test), expected) << path->name << " divisor " << d;
    }
  }
}

// A picked number just past the count, or at the last place within it,
// for counts around the vector steps: a scan must neither read past its
// count nor stop short of it.
TEST(RgbNoiseTest, EveryPathStopsAtTheCountAroundItsVectorSteps) {
  const gfx::DivisibilityTest test(135);
  const uint32_t unpicked = 2u * 136u, picked = 2u * 135u;
  for (size_t count = 0; count <= 70; ++count) {
    std::vector<uint32_t> words(count + 1, unpicked);
    words[count] = picked;
    std::vector<uint32_t> lastInside(count + 1, unpicked);
    if (count > 0) lastInside[count - 1] = picked;
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      ASSERT_EQ(path->firstPicked(words.data(), count, test), count) << path->name << " count " << count;
      ASSERT_EQ(path->firstPicked(lastInside.data(), count, test), count > 0 ? count - 1 : 0)
          << path->name << " count " << count;
    }
  }
}

// Every path continues the same sequence from any start, including runs
// shorter than a vector and ends that leave a partial one.
TEST(RgbNoiseTest, EveryPathExtendsTheSequenceAlike) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint32_t> expected(400);
    for (size_t i = 0; i < 34; ++i) expected[i] = static_cast<uint32_t>(rng());
    const size_t from = 37 + rng() % 40;
    const size_t to = from + rng() % (expected.size() - from + 1);
    gfx::extendSequence_c(expected.data(), 34, from);
    const std::vector<uint32_t> start = expected;
    gfx::extendSequence_c(expected.data(), from, to);
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      std::vector<uint32_t> words = start;
      path->extendSequence(words.data(), from, to);
      ASSERT_EQ(words, expected) << path->name << " from " << from << " to " << to;
    }
  }
}

// Starts on both sides of word 43, where the twice-unrolled block form may
// begin, and runs around its 40-word rounds and four-word steps, so that
// its first vectors, its loop and its handing on of the last words are
// each reached.
TEST(RgbNoiseTest, EveryPathExtendsTheSequenceAlikeAroundItsBlockSteps) {
  std::mt19937 rng(29);
  for (size_t from : {37u, 42u, 43u, 44u, 64u, 100u, 113u}) {
    for (size_t length : {0u, 1u, 3u, 4u, 5u, 39u, 40u, 41u, 79u, 80u, 81u, 127u, 128u, 129u, 2048u}) {
      std::vector<uint32_t> expected(from + length);
      for (size_t i = 0; i < 34; ++i) expected[i] = static_cast<uint32_t>(rng());
      gfx::extendSequence_c(expected.data(), 34, from);
      const std::vector<uint32_t> start = expected;
      gfx::extendSequence_c(expected.data(), from, from + length);
      for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
        std::vector<uint32_t> words = start;
        path->extendSequence(words.data(), from, from + length);
        ASSERT_EQ(words, expected) << path->name << " from " << from << " length " << length;
      }
    }
  }
}

// A jump of n words lands on the words the recurrence reaches n places on,
// from any 31 words: within one window, at the window's length and past
// it, and far along.
TEST(RgbNoiseTest, SequenceJumpLandsWhereTheSequenceGoes) {
  std::mt19937 rng(31);
  for (size_t n : {0u, 1u, 2u, 3u, 28u, 30u, 31u, 32u, 61u, 100u, 448u, 7003u, 7u << 16}) {
    std::vector<uint32_t> words(n + 2 * gfx::kSequenceLag);
    for (size_t i = 0; i < gfx::kSequenceLag; ++i) words[i] = static_cast<uint32_t>(rng());
    gfx::extendSequence_c(words.data(), gfx::kSequenceLag, words.size());
    uint32_t window[2 * gfx::kSequenceLag - 1];
    std::copy(words.begin(), words.begin() + gfx::kSequenceLag, window);
    gfx::jumpWindow(window, gfx::sequenceJump(n));
    const std::vector<uint32_t> landed(window, window + gfx::kSequenceLag);
    const std::vector<uint32_t> expected(words.begin() + static_cast<ptrdiff_t>(n),
                                         words.begin() + static_cast<ptrdiff_t>(n + gfx::kSequenceLag));
    ASSERT_EQ(landed, expected) << "jump of " << n;
  }
}

// Sixteen streams give the pixels and the final state of the sequence
// taken in order, on every path, for lengths that are and are not powers
// of two; channels near 255 and any top byte.
TEST(RgbNoiseTest, EveryPathAddsTheStrongestNoiseInStreamsAsInOrder) {
  std::mt19937 rng(37);
  for (size_t length : {16u, 32u, 48u, 64u, 80u, 272u}) {
    const size_t count = gfx::kNoiseStreams * length;
    std::vector<uint32_t> words(gfx::kSequenceLag + gfx::kNumbersPerPickedPixel * count);
    for (size_t i = 0; i < gfx::kSequenceLag; ++i) words[i] = static_cast<uint32_t>(rng());
    gfx::extendSequence_c(words.data(), gfx::kSequenceLag, words.size());
    const std::vector<uint32_t> state(words.begin(), words.begin() + gfx::kSequenceLag);
    const std::vector<uint32_t> endState(words.end() - gfx::kSequenceLag, words.end());
    std::vector<uint32_t> expected(count);
    for (uint32_t& p : expected) p = static_cast<uint32_t>(rng()) | (rng() % 2 ? 0x00F0F0F0u : 0u);
    const std::vector<uint32_t> start = expected;
    gfx::everyPixelNoiseInOrder(expected.data(), count, words.data() + gfx::kSequenceLag);
    const gfx::SequenceJump jump = gfx::sequenceJump(gfx::kNumbersPerPickedPixel * length);
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      std::vector<uint32_t> pixels = start;
      std::vector<uint32_t> reached = state;
      path->everyPixelNoiseStreams(pixels.data(), length, jump, reached.data());
      ASSERT_EQ(pixels, expected) << path->name << " length " << length;
      ASSERT_EQ(reached, endState) << path->name << " length " << length;
    }
  }
}

// The strongest noise through the export on every path, for pixel counts
// that take no round of streams, exactly one, one and a few pixels in order,
// two rounds of one length (16 500, between 16 streams of 2^10 and of
// 2^10 + 16 pixels), and several rounds of different lengths with a
// remainder.
TEST(RgbNoiseTest, StrongestNoiseMatchesTheReferenceAcrossStreamRounds) {
  std::mt19937 rng(41);
  const struct {
    int width, height;
  } sizes[] = {{1023, 1}, {1024, 1}, {32, 33}, {1, 1031}, {64, 64}, {150, 110}, {307, 251}};
  for (const auto& size : sizes) {
    reference::Image expected = reference::makeImage(size.width, size.height);
    for (uint32_t& p : expected.pixels) p = static_cast<uint32_t>(rng());
    const std::vector<uint32_t> start = expected.pixels;
    reference::rgbNoise(expected, 1000, 0.25f);
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      const gfxtest::ForcedKernelPath forced(path);
      gfxtest::AttachedImage image(size.width, size.height, start);
      gfxRGBNoise(1000, 0.25f);
      ASSERT_EQ(image.words(), expected.pixels) << path->name << " " << size.width << "x" << size.height;
    }
  }
}

}  // namespace
