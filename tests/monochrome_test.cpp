// Monochrome halftone: a slight contrast stretch, then 3 x 3 cells painted
// with one of eight dot patterns picked by the cell's top-left pixel. Every
// word comes out as all ones or all zeros, top byte included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"

namespace {

using gfxtest::grey;
using gfxtest::rgb;
using gfxtest::runEffect;
using gfxtest::sameImage;
using gfxtest::Words;

constexpr uint32_t W = 0xFFFFFFFFu;
constexpr uint32_t B = 0x00000000u;

// The dot pattern of each level, row by row.
const std::vector<Words> kPatterns = {
    {B, B, B, B, B, B, B, B, B},  // 0
    {B, B, B, B, W, B, B, B, B},  // 1
    {B, B, B, B, W, B, B, B, W},  // 2
    {W, B, W, B, B, B, W, B, W},  // 3
    {B, W, B, W, W, W, B, W, B},  // 4
    {B, W, W, W, B, W, W, W, W},  // 5
    {W, W, W, W, B, W, W, W, W},  // 6
    {W, W, W, W, W, W, W, W, W},  // 7
};

// Colours whose channel sum after the stretch lies on either side of each
// level boundary (the stretch maps 97 to 95, 98 to 96, 127 to 126, 128 to
// itself, 68 to 65, 69 to 66, 160 to 161, 161 to 162 and 255 to itself).
struct LevelCase {
  const char* name;
  uint32_t colour;
  int level;
};
const std::vector<LevelCase> kLevelCases = {
    {"black", 0x00000000u, 0},           {"sum 95", rgb(97, 0, 0), 0},
    {"sum 96", rgb(98, 0, 0), 1},        {"sum 256", rgb(128, 128, 0), 2},
    {"grey 127, sum 378", grey(127), 3}, {"sum 383", rgb(255, 128, 0), 3},
    {"grey 128, sum 384", grey(128), 4}, {"sum 510", rgb(255, 255, 0), 5},
    {"sum 575", rgb(255, 255, 68), 5},   {"sum 576", rgb(255, 255, 69), 6},
    {"sum 671", rgb(255, 255, 160), 6},  {"sum 672", rgb(255, 255, 161), 7},
    {"white", 0x00FFFFFFu, 7},           {"top byte ignored", 0xFF000000u | rgb(98, 0, 0), 1},
};

TEST(MonochromeTest, UniformCellShowsTheLevelPattern) {
  for (const auto& c : kLevelCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(sameImage(runEffect(3, 3, Words(9, c.colour), [] { gfxMonochrome(); }),
                          kPatterns[static_cast<size_t>(c.level)], 3));
  }
}

// The other eight pixels of the cell are set to the opposite extreme, which
// would pick a very different level if they were read.
TEST(MonochromeTest, OnlyTheTopLeftPixelPicksThePattern) {
  for (const auto& c : kLevelCases) {
    SCOPED_TRACE(c.name);
    Words before(9, c.level >= 4 ? 0x00000000u : 0x00FFFFFFu);
    before[0] = c.colour;
    EXPECT_TRUE(sameImage(runEffect(3, 3, before, [] { gfxMonochrome(); }),
                          kPatterns[static_cast<size_t>(c.level)], 3));
  }
}

// A one-pixel image shows only the pattern's top-left flag: white for levels
// 3, 6 and 7.
TEST(MonochromeTest, SinglePixelShowsTheTopLeftFlag) {
  for (const auto& c : kLevelCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runEffect(1, 1, {c.colour}, [] { gfxMonochrome(); }),
              Words{kPatterns[static_cast<size_t>(c.level)][0]});
  }
}

TEST(MonochromeTest, BlackAndWhiteImages) {
  EXPECT_EQ(runEffect(6, 4, Words(24, 0u), [] { gfxMonochrome(); }), Words(24, B));
  EXPECT_EQ(runEffect(6, 4, Words(24, 0xAB000000u), [] { gfxMonochrome(); }), Words(24, B));
  EXPECT_EQ(runEffect(6, 4, Words(24, 0x00FFFFFFu), [] { gfxMonochrome(); }), Words(24, W));
}

// Cells are anchored at the top-left corner; cells that reach past the right
// or bottom edge are clipped, keeping their top-left pixel's pattern.
TEST(MonochromeTest, EdgeCellsAreClipped) {
  const Words plus4x4 = {B, W, B, B, W, W, W, W, B, W, B, B, B, W, B, B};
  EXPECT_TRUE(sameImage(runEffect(4, 4, Words(16, grey(128)), [] { gfxMonochrome(); }), plus4x4, 4));

  // 5 x 2 in grey 127 (level 3, corners white): the second cell keeps its
  // two left columns, both images only their top two rows.
  const Words corners5x2 = {W, B, W, W, B, B, B, B, B, B};
  EXPECT_TRUE(sameImage(runEffect(5, 2, Words(10, grey(127)), [] { gfxMonochrome(); }), corners5x2, 5));
}

TEST(MonochromeTest, EachCellUsesItsOwnTopLeftPixel) {
  // A 6 x 3 image: the left cell level 7 (white), the right cell level 0.
  Words before(18, 0x00808080u);
  before[0] = 0x00FFFFFFu;
  before[3] = 0x00000000u;
  const Words expected = {W, W, W, B, B, B, W, W, W, B, B, B, W, W, W, B, B, B};
  EXPECT_TRUE(sameImage(runEffect(6, 3, before, [] { gfxMonochrome(); }), expected, 6));
}

// Rows wide enough for whole groups of cells and a few single cells after
// them, in bands of three, two and one rows: every cell gets a level from
// the table above, in an order that puts each level at each position of a
// group, and the other pixels of each cell hold the opposite extreme.
TEST(MonochromeTest, WideImagesPaintEveryCellFromItsOwnLevel) {
  for (int width : {24, 48, 75, 97}) {
    for (int height : {3, 5, 7}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
      const auto w = static_cast<size_t>(width);
      Words before(w * static_cast<size_t>(height));
      Words expected(before.size());
      for (int y0 = 0; y0 < height; y0 += 3) {
        for (int x0 = 0; x0 < width; x0 += 3) {
          const LevelCase& c = kLevelCases[static_cast<size_t>(x0 / 3 * 5 + y0) % kLevelCases.size()];
          for (int j = 0; j < 3 && y0 + j < height; ++j) {
            for (int i = 0; i < 3 && x0 + i < width; ++i) {
              const size_t at = static_cast<size_t>(y0 + j) * w + static_cast<size_t>(x0 + i);
              before[at] = i == 0 && j == 0 ? c.colour : (c.level >= 4 ? 0x00000000u : 0x00FFFFFFu);
              expected[at] = kPatterns[static_cast<size_t>(c.level)][static_cast<size_t>(3 * j + i)];
            }
          }
        }
      }
      EXPECT_TRUE(sameImage(runEffect(width, height, before, [] { gfxMonochrome(); }), expected, width));
    }
  }
}

}  // namespace
