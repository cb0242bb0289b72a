// Brightness, contrast, grayscale and sepia: per-pixel tone changes that all
// rebuild the word from its channels, so every one of them clears the top byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"

namespace {

using gfxtest::AttachedImage;
using gfxtest::expectPerPixel;
using gfxtest::sameImage;
using gfxtest::word;
using gfxtest::WordCase;
using gfxtest::Words;

// ---------------------------------------------------------------------------
// Brightness

TEST(ToneTest, BrightnessLimitsItsAmountAndClampsChannels) {
  auto brightness = [](int32_t delta) { return [delta] { gfxBrightness(delta); }; };
  const std::vector<WordCase> cases = {
      {"0 only clears the top byte",
       brightness(0),
       {{0xAB123456u, 0x00123456u}, {0xFFFFFFFFu, 0x00FFFFFFu}, {0x00000000u, 0u}}},
      {"127 saturates per channel",
       brightness(127),
       {{0x00FF0001u, 0x00FF7F80u}, {0x00808080u, 0x00FFFFFFu}, {0x00000000u, 0x007F7F7Fu}}},
      {"126 stays one below white", brightness(126), {{0x00808080u, 0x00FEFEFEu}}},
      {"300 acts as 127", brightness(300), {{0x00808080u, 0x00FFFFFFu}, {0x00000000u, 0x007F7F7Fu}}},
      {"INT_MAX acts as 127",
       brightness(INT32_MAX),
       {{0x00808080u, 0x00FFFFFFu}, {0xFF000000u, 0x007F7F7Fu}}},
      {"-1 clamps at 0", brightness(-1), {{0x00800001u, 0x007F0000u}}},
      {"-127", brightness(-127), {{0x00808080u, 0x00010101u}, {0x007F7F7Fu, 0u}}},
      {"-128 acts as -127, not -128",
       brightness(-128),
       {{0x00808080u, 0x00010101u}, {0x00FFFFFFu, 0x00808080u}}},
      {"-1000 acts as -127", brightness(-1000), {{0x00808080u, 0x00010101u}}},
      {"INT_MIN acts as -127", brightness(INT32_MIN), {{0x00808080u, 0x00010101u}, {0xAB7F7F7Fu, 0u}}},
      {"each channel on its own", brightness(16), {{0x00102030u, 0x00203040u}, {0x00F0F5FAu, 0x00FFFFFFu}}},
  };
  for (const auto& c : cases) expectPerPixel(c);
}

// ---------------------------------------------------------------------------
// Contrast

// One word per channel value 0..255, each channel of the word holding a
// different value and each word a different top byte, so that a mix-up of
// channels or a kept top byte shows.
Words allChannelValues() {
  Words words;
  for (uint32_t n = 0; n < 256; ++n) {
    words.push_back(word(n * 37u + 1u, n, (n + 85u) % 256u, (n + 170u) % 256u));
  }
  return words;
}

Words mapChannels(const Words& words, const std::function<uint32_t(uint32_t)>& f) {
  Words out;
  for (uint32_t w : words) {
    out.push_back(word(0, f((w >> 16) & 0xFFu), f((w >> 8) & 0xFFu), f(w & 0xFFu)));
  }
  return out;
}

void expectContrastOnEveryValue(float amount, const std::function<uint32_t(uint32_t)>& expected) {
  SCOPED_TRACE("gfxContrast(" + std::to_string(amount) + ")");
  const Words input = allChannelValues();
  const Words output = gfxtest::runEffect(16, 16, input, [amount] { gfxContrast(amount); });
  EXPECT_TRUE(sameImage(output, mapChannels(input, expected), 16));
}

// Amount 0 (and -200, which gives the same factor 1) is not the identity:
// the arithmetic brings 1..63 out just below their integer.
uint32_t contrastFactorOne(uint32_t n) { return n >= 1 && n <= 63 ? n - 1 : n; }

// Amount 100 (and -300): factor 4.
uint32_t contrastFactorFour(uint32_t n) {
  if (n <= 95) return 0;
  if (n >= 160) return 255;
  return 4 * n - 383;  // 4n - 382.5, truncated
}

uint32_t threshold(uint32_t n) { return n <= 127 ? 0 : 255; }

TEST(ToneTest, ContrastOfZeroAndMinusTwoHundredLowerOneToSixtyThree) {
  expectContrastOnEveryValue(0.0f, contrastFactorOne);
  expectContrastOnEveryValue(-200.0f, contrastFactorOne);
}

TEST(ToneTest, ContrastOfHundredAndMinusThreeHundredStretchByFour) {
  expectContrastOnEveryValue(100.0f, contrastFactorFour);
  expectContrastOnEveryValue(-300.0f, contrastFactorFour);
}

TEST(ToneTest, ContrastOfMinusHundredGivesFlatGrey) {
  expectContrastOnEveryValue(-100.0f, [](uint32_t) { return 127u; });
}

TEST(ToneTest, LargeAndInfiniteContrastThresholdAt128) {
  expectContrastOnEveryValue(10000.0f, threshold);
  expectContrastOnEveryValue(std::numeric_limits<float>::infinity(), threshold);
  expectContrastOnEveryValue(-std::numeric_limits<float>::infinity(), threshold);
}

// For these amounts the factor is not exact in single precision, and the
// results show it: 1.4 itself would give 152, 201 and 250 at amount 40.
TEST(ToneTest, ContrastUsesTheSinglePrecisionFactor) {
  struct Case {
    float amount;
    std::vector<std::pair<uint32_t, uint32_t>> values;  // channel before, after
  };
  const std::vector<Case> cases = {
      {2.0f, {{0, 0}, {5, 0}, {6, 1}, {127, 126}, {128, 128}, {250, 254}, {255, 255}}},
      {40.0f, {{0, 0}, {127, 126}, {128, 128}, {140, 151}, {165, 200}, {190, 249}, {255, 255}}},
  };
  for (const auto& c : cases) {
    const float amount = c.amount;
    WordCase perPixel{"gfxContrast(" + std::to_string(amount) + ")", [amount] { gfxContrast(amount); }, {}};
    // Each value once in each channel position, the others holding 128,
    // which both amounts leave alone.
    for (const auto& [from, to] : c.values) {
      perPixel.words.push_back({word(0xFF, from, 128, 128), word(0, to, 128, 128)});
      perPixel.words.push_back({word(0x01, 128, from, 128), word(0, 128, to, 128)});
      perPixel.words.push_back({word(0x80, 128, 128, from), word(0, 128, 128, to)});
    }
    expectPerPixel(perPixel);
  }
}

TEST(ToneTest, ContrastWithNaNLeavesTheImageUnchanged) {
  const Words input = allChannelValues();
  for (float nan : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
    const Words output = gfxtest::runEffect(16, 16, input, [nan] { gfxContrast(nan); });
    EXPECT_TRUE(sameImage(output, input, 16));
  }
}

// ---------------------------------------------------------------------------
// Grayscale

TEST(ToneTest, GrayscaleIsTheTruncatedMeanOfTheChannels) {
  expectPerPixel({"gfxGrayscale",
                  [] { gfxGrayscale(); },
                  {{0x00FF0000u, 0x00555555u},
                   {0x000000FFu, 0x00555555u},
                   {0xFF102030u, 0x00202020u},
                   {0x00010100u, 0x00000000u},
                   {0x00FFFFFEu, 0x00FEFEFEu},
                   {0x00FFFFFFu, 0x00FFFFFFu},
                   {0xAB000000u, 0x00000000u}}});
}

// ---------------------------------------------------------------------------
// Sepia

// The green and blue rows use the new (unclamped) red and green, so the
// standard sepia matrix gives different colours (00:AC:99:77 for mid-grey).
TEST(ToneTest, SephiaFeedsTheNewRedAndGreenIntoLaterRows) {
  expectPerPixel({"gfxSephia",
                  [] { gfxSephia(); },
                  {{0x00000000u, 0x00000000u},
                   {0x00FFFFFFu, 0x00FFFFFFu},
                   {0x00808080u, 0x00ACA999u},
                   {0xAB808080u, 0x00ACA999u},
                   {0x00FF0000u, 0x0064222Du},
                   {0x0000FF00u, 0x00C4F3B7u},
                   {0x000000FFu, 0x00303B4Du},
                   {0xFF000000u, 0x00000000u}}});
}

// The red sum of (4, 11, 21) is exactly 14 in decimals; the stored
// coefficients lie just above their decimals, so 14 must come out, not 13.
TEST(ToneTest, SephiaSumsKeepExtendedPrecision) {
  expectPerPixel({"gfxSephia", [] { gfxSephia(); }, {{0x00040B15u, 0x000E0F0Eu}}});
}

}  // namespace
