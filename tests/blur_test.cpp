// The box blur works in place in raster order and wraps at the right and
// bottom edges, so pixels late in a pass read neighbours already rewritten
// earlier in the same pass. Most of the cases below exist to pin that down.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"

namespace {

using gfxtest::AttachedImage;
using gfxtest::runEffect;
using gfxtest::sameImage;
using gfxtest::Words;

using gfxtest::kMixed;
using gfxtest::kMixedHeight;
using gfxtest::kMixedWidth;

TEST(BlurTest, PassesBelowOneChangeNothing) {
  for (int32_t passes : {0, -1, -100, INT32_MIN}) {
    SCOPED_TRACE("passes " + std::to_string(passes));
    EXPECT_TRUE(sameImage(runEffect(kMixedWidth, kMixedHeight, kMixed, [passes] { gfxBlur(passes); }), kMixed,
                          kMixedWidth));
  }
}

TEST(BlurTest, UniformImagesKeepTheirColourAndLoseTheTopByte) {
  struct Case {
    int width;
    int height;
    uint32_t colour;
    int32_t passes;
  };
  const std::vector<Case> cases = {
      {4, 3, 0xFF4080C0u, 1}, {4, 3, 0xFF4080C0u, 5}, {1, 1, 0xAB123456u, 1},
      {1, 1, 0xABFFFFFFu, 3}, {3, 1, 0x01020304u, 1}, {1, 3, 0x80FFFFFFu, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " of " +
                 gfxtest::formatWord(c.colour) + ", passes " + std::to_string(c.passes));
    const size_t count = static_cast<size_t>(c.width * c.height);
    const int32_t passes = c.passes;
    EXPECT_TRUE(sameImage(runEffect(c.width, c.height, Words(count, c.colour), [passes] { gfxBlur(passes); }),
                          Words(count, c.colour & 0x00FFFFFFu), c.width));
  }
}

// One pass over small images, given as one channel value per pixel. Each case
// runs with the values in red, in green, in blue and in all three channels,
// over words whose top byte is set: the packing of the result must keep the
// channels apart and clear the top byte.
TEST(BlurTest, OnePassReadsRewrittenNeighboursAtTheWrap) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
  };
  const std::vector<Case> cases = {
      // The 15s in the last column use the rewritten column 0; the last row
      // uses the rewritten row 0.
      {"3x3 white centre", 3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}, {63, 63, 15, 63, 63, 15, 31, 19, 27}},
      {"4x1 bright last", 4, 1, {0, 0, 0, 255}, {0, 0, 127, 127}},
      // The last pixel reads the rewritten first pixel twice: 254 / 4.
      {"4x1 bright first", 4, 1, {255, 0, 0, 0}, {127, 0, 0, 63}},
      {"1x3 bright top", 1, 3, {255, 0, 0}, {127, 0, 63}},
      // Later pixels read the rewritten 1, and 1 / 4 floors to 0.
      {"2x2 small corner", 2, 2, {4, 0, 0, 0}, {1, 0, 0, 0}},
      // The mean is floored, never rounded: 1, 1, 1, 0 gives 0.
      {"2x2 floored mean", 2, 2, {1, 1, 1, 0}, {0, 0, 0, 0}},
      {"1x1", 1, 1, {200}, {200}},
  };
  struct Layout {
    const char* name;
    uint32_t scale;  // channel value times this gives the word's channels
  };
  const std::vector<Layout> layouts = {
      {"red", 0x010000u}, {"green", 0x000100u}, {"blue", 0x000001u}, {"all", 0x010101u}};
  for (const auto& c : cases) {
    for (const auto& l : layouts) {
      SCOPED_TRACE(std::string(c.name) + ", " + l.name);
      Words before;
      Words after;
      for (uint32_t v : c.before) before.push_back(0xC3000000u | v * l.scale);
      for (uint32_t v : c.after) after.push_back(v * l.scale);
      EXPECT_TRUE(sameImage(runEffect(c.width, c.height, before, [] { gfxBlur(1); }), after, c.width));
    }
  }
}

TEST(BlurTest, PassesAreRepeatedSweeps) {
  Words stepwise = runEffect(kMixedWidth, kMixedHeight, kMixed, [] {
    gfxBlur(1);
    gfxBlur(1);
    gfxBlur(1);
  });
  EXPECT_TRUE(
      sameImage(runEffect(kMixedWidth, kMixedHeight, kMixed, [] { gfxBlur(3); }), stepwise, kMixedWidth));
  EXPECT_NE(runEffect(kMixedWidth, kMixedHeight, kMixed, [] { gfxBlur(2); }), stepwise);
}

// Once a pass changes no word, further passes cannot change anything either,
// so even the largest pass count must come back at once with the settled image.
TEST(BlurTest, HugePassCountFinishesWithTheSettledImage) {
  gfxtest::expectHugePassCountGivesTheSettledImage(kMixedWidth, kMixedHeight, kMixed, gfxBlur, "gfxBlur");
}

}  // namespace
