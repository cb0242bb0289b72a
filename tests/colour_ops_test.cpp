// Clear, fill, mask, invert and posterise: whole-word rewrites in which the
// top byte is treated differently by each operation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"

namespace {

using gfxtest::AttachedImage;
using gfxtest::expectPerPixel;
using gfxtest::WordCase;
using gfxtest::Words;

TEST(ColourOpsTest, ClearFillAndMask) {
  const std::vector<WordCase> cases = {
      {"cls clears the top byte too",
       [] { gfxCls(); },
       {{0xFF123456u, 0u}, {0x00000001u, 0u}, {0xFFFFFFFFu, 0u}, {0x01000000u, 0u}}},
      {"fill keeps the value's top byte",
       [] { gfxFill(0xFF000000u); },
       {{0x00123456u, 0xFF000000u}, {0u, 0xFF000000u}, {0xFFFFFFFFu, 0xFF000000u}}},
      {"fill with an arbitrary word",
       [] { gfxFill(0x12345678u); },
       {{0xAB123456u, 0x12345678u}, {0u, 0x12345678u}}},
      {"and masks the top byte like the channels",
       [] { gfxColorAnd(0xFF00FF00u); },
       {{0x12345678u, 0x12005600u}, {0xFFFFFFFFu, 0xFF00FF00u}, {0x00FF00FFu, 0u}}},
      {"and with all ones changes nothing",
       [] { gfxColorAnd(0xFFFFFFFFu); },
       {{0x12345678u, 0x12345678u}, {0xFF000000u, 0xFF000000u}, {0u, 0u}}},
      {"and with the channel mask clears only the top byte",
       [] { gfxColorAnd(0x00FFFFFFu); },
       {{0xAB123456u, 0x00123456u}, {0xFF000000u, 0u}}},
  };
  for (const auto& c : cases) expectPerPixel(c);
}

TEST(ColourOpsTest, InvertFlipsChannelsAndKeepsTopByte) {
  expectPerPixel({"invert",
                  [] { gfxInvert(); },
                  {{0x80000000u, 0x80FFFFFFu},
                   {0x12345678u, 0x12CBA987u},
                   {0xFFFFFFFFu, 0xFF000000u},
                   {0x00000000u, 0x00FFFFFFu},
                   {0x7F0F00F0u, 0x7FF0FF0Fu}}});
}

TEST(ColourOpsTest, InvertTwiceRestoresEveryWord) {
  Words words;
  for (uint32_t i = 0; i < 64; ++i) words.push_back(i * 0x04030201u ^ 0x5A3C96E1u);
  AttachedImage image(8, 8, words);
  gfxInvert();
  EXPECT_NE(image.words(), words);
  gfxInvert();
  EXPECT_EQ(image.words(), words);
}

// pruneColor keeps only the low five bits of its argument, so every value of
// `bits` lands on one of 32 shift counts; the top byte is always cleared.
TEST(ColourOpsTest, PruneColorByArgument) {
  struct Case {
    int32_t bits;
    uint32_t white;   // result for FF:FF:FF:FF
    uint32_t mixed;   // result for 12:34:56:78
    uint32_t lowOdd;  // result for AB:12:34:56
  };
  const std::vector<Case> cases = {
      // k = 0: only the top byte goes.
      {0, 0x00FFFFFFu, 0x00345678u, 0x00123456u},
      {32, 0x00FFFFFFu, 0x00345678u, 0x00123456u},
      {-32, 0x00FFFFFFu, 0x00345678u, 0x00123456u},
      {INT32_MIN, 0x00FFFFFFu, 0x00345678u, 0x00123456u},
      // k = 1 to 7: the low k bits of each channel go.
      {1, 0x00FEFEFEu, 0x00345678u, 0x00123456u},
      {3, 0x00F8F8F8u, 0x00305078u, 0x00103050u},
      {35, 0x00F8F8F8u, 0x00305078u, 0x00103050u},
      {-29, 0x00F8F8F8u, 0x00305078u, 0x00103050u},
      {4, 0x00F0F0F0u, 0x00305070u, 0x00103050u},
      {7, 0x00808080u, 0x00000000u, 0x00000000u},
      {-25, 0x00808080u, 0x00000000u, 0x00000000u},
      // k = 8 to 31: nothing of any channel is left.
      {8, 0u, 0u, 0u},
      {9, 0u, 0u, 0u},
      {31, 0u, 0u, 0u},
      {40, 0u, 0u, 0u},
      {-1, 0u, 0u, 0u},
      {-24, 0u, 0u, 0u},
      {INT32_MAX, 0u, 0u, 0u},
  };
  for (const auto& c : cases) {
    const int32_t bits = c.bits;
    expectPerPixel({"gfxPruneColor(" + std::to_string(bits) + ")",
                    [bits] { gfxPruneColor(bits); },
                    {{0xFFFFFFFFu, c.white}, {0x12345678u, c.mixed}, {0xAB123456u, c.lowOdd}}});
  }
}

TEST(ColourOpsTest, PruneColorOfFourKeepsSixteenLevels) {
  expectPerPixel({"gfxPruneColor(4)",
                  [] { gfxPruneColor(4); },
                  {{0x00FFFFFFu, 0x00F0F0F0u},
                   {0x12345678u, 0x00305070u},
                   {0xFF0F1F2Fu, 0x00001020u},
                   {0x000F0F0Fu, 0u}}});
}

}  // namespace
