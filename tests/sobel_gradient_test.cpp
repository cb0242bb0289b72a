// The gradient is taken of the packed 24-bit colour over a window whose
// top-left pixel is the output pixel, after a contrast stretch by four, and
// the grey level is the mean of the magnitude's three low bytes. So the edge
// shows up and to the left of where it is, and a red edge is darker than a
// blue one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"

namespace {

using gfxtest::grey;
using gfxtest::runEffect;
using gfxtest::sameImage;
using gfxtest::Words;

struct Case {
  std::string name;
  int width;
  int height;
  Words before;
  std::vector<uint32_t> levels;  // expected grey level per pixel
};

void expectLevels(const Case& c) {
  SCOPED_TRACE(c.name);
  Words expected;
  for (uint32_t level : c.levels) expected.push_back(grey(level));
  EXPECT_TRUE(
      sameImage(runEffect(c.width, c.height, c.before, [] { gfxSobelGradient(); }), expected, c.width));
}

// Columns 0 and 1 black, columns 2 to 4 in `colour`.
Words twoColumnsBlack(uint32_t colour) {
  Words words(25, 0u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 2; x < 5; ++x) words[static_cast<size_t>(y * 5 + x)] = colour;
  }
  return words;
}

// A 1 x 1 image has only the tap (0, 0), weighted -1 and 1: magnitude 2P.
TEST(SobelGradientTest, SinglePixel) {
  const std::vector<Case> cases = {
      {"white: magnitude 01:FF:FF:FE", 1, 1, {0x00FFFFFFu}, {254}},
      {"white with a top byte", 1, 1, {0xFFFFFFFFu}, {254}},
      // The stretch turns 80 into 81; magnitude 01:03:03:02.
      {"grey 80", 1, 1, {0x00808080u}, {2}},
      {"black", 1, 1, {0x00000000u}, {0}},
      {"dark grey goes black in the stretch", 1, 1, {0xAB404040u}, {0}},
  };
  for (const auto& c : cases) expectLevels(c);
}

TEST(SobelGradientTest, UniformImagesRespondOnlyWhereTheWindowIsCutOff) {
  const std::vector<Case> cases = {
      {"4x4 white",
       4,
       4,
       Words(16, 0x00FFFFFFu),
       {0, 0, 254, 254, 0, 0, 254, 254, 254, 254, 253, 254, 254, 254, 254, 254}},
      {"4x4 white with top bytes",
       4,
       4,
       Words(16, 0xC3FFFFFFu),
       {0, 0, 254, 254, 0, 0, 254, 254, 254, 254, 253, 254, 254, 254, 254, 254}},
      {"dark grey is black after the stretch, borders included", 4, 3, Words(12, 0xFF404040u),
       std::vector<uint32_t>(12, 0)},
  };
  for (const auto& c : cases) expectLevels(c);
}

TEST(SobelGradientTest, VerticalEdgeShowsLeftOfTheFirstBrightColumn) {
  const std::vector<Case> cases = {
      {"black to white", 5, 5, twoColumnsBlack(0x00FFFFFFu), {254, 254, 0,   254, 254, 254, 254, 0,   254,
                                                              254, 254, 254, 0,   254, 254, 254, 253, 254,
                                                              253, 254, 254, 254, 254, 254, 254}},
      // 4 x FF0000 has the low bytes 00, 00 and FC.
      {"black to red", 5, 5, twoColumnsBlack(0x00FF0000u), {84, 84, 0,  84, 84, 84, 84, 0,  84, 84, 84, 84, 0,
                                                            84, 84, 84, 83, 84, 83, 84, 84, 84, 84, 84, 84}},
      // 4 x FF has the low bytes FC, 03 and 00.
      {"black to blue", 5, 5, twoColumnsBlack(0x000000FFu), {85, 85, 0,  85, 85, 85, 85, 0,  85,
                                                             85, 85, 85, 0,  85, 85, 85, 85, 85,
                                                             85, 85, 85, 85, 85, 85, 85}},
  };
  for (const auto& c : cases) expectLevels(c);
}

TEST(SobelGradientTest, LonePixelRespondsUpAndToTheLeft) {
  Words before(25, 0u);
  before[12] = 0x00FFFFFFu;  // (2, 2)
  expectLevels({"white at (2, 2)", 5, 5, before, {254, 254, 254, 0, 0, 254, 0, 254, 0, 0, 254, 254, 254,
                                                  0,   0,   0,   0, 0, 0,   0, 0,   0, 0, 0,   0}});
}

}  // namespace
