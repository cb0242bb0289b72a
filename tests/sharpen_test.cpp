// The 5x5 sharpen reads every pass from the image as it stood at the start of
// the pass and wraps around at all four edges; images only one or two pixels
// across read the same column or row for several taps.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "reference/reference.h"
#include "support/attached_image.h"
#include "support/image_checks.h"
#include "support/kernel_paths.h"

namespace {

using gfxtest::AttachedImage;
using gfxtest::runEffect;
using gfxtest::sameImage;
using gfxtest::Words;

using gfxtest::kMixed;
using gfxtest::kMixedHeight;
using gfxtest::kMixedWidth;

TEST(SharpenTest, PassesBelowOneChangeNothing) {
  for (int32_t passes : {0, -1, INT32_MIN}) {
    SCOPED_TRACE("passes " + std::to_string(passes));
    EXPECT_TRUE(sameImage(runEffect(kMixedWidth, kMixedHeight, kMixed, [passes] { gfxSharpen(passes); }),
                          kMixed, kMixedWidth));
  }
}

TEST(SharpenTest, UniformImagesKeepTheirColourAndLoseTheTopByte) {
  struct Case {
    int width;
    int height;
    uint32_t colour;
  };
  for (const Case c :
       {Case{6, 5, 0xFF4080C0u}, Case{1, 1, 0xAB123456u}, Case{2, 3, 0x80FFFFFFu}, Case{7, 1, 0x01010101u}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " of " +
                 gfxtest::formatWord(c.colour));
    const size_t count = static_cast<size_t>(c.width * c.height);
    EXPECT_TRUE(sameImage(runEffect(c.width, c.height, Words(count, c.colour), [] { gfxSharpen(1); }),
                          Words(count, c.colour & 0x00FFFFFFu), c.width));
  }
}

struct Spot {
  int x;
  int y;
  uint32_t value;
};

// Sparse images: the listed pixels hold the value, all others 0. Each case
// runs with the values in red, in green, in blue and in all three channels,
// over words with a top byte set.
TEST(SharpenTest, PointResponses) {
  struct Case {
    const char* name;
    int width;
    int height;
    int32_t passes;
    std::vector<Spot> before;
    std::vector<Spot> after;
  };
  const std::vector<Case> cases = {
      // Inner ring 2 x 255 / 16 = 31; the outer ring goes negative and clamps.
      {"white dot, one pass",
       7,
       7,
       1,
       {{3, 3, 255}},
       {{3, 3, 255},
        {2, 2, 31},
        {3, 2, 31},
        {4, 2, 31},
        {2, 3, 31},
        {4, 3, 31},
        {2, 4, 31},
        {3, 4, 31},
        {4, 4, 31}}},
      // The centre's sum exceeds 16 x 255 and is clamped.
      {"white dot, two passes",
       7,
       7,
       2,
       {{3, 3, 255}},
       {{3, 3, 255},
        {3, 2, 72},
        {2, 3, 72},
        {4, 3, 72},
        {3, 4, 72},
        {2, 2, 60},
        {4, 2, 60},
        {2, 4, 60},
        {4, 4, 60}}},
      {"dim dot truncates",
       7,
       7,
       1,
       {{3, 3, 10}},
       {{3, 3, 10}, {2, 2, 1}, {3, 2, 1}, {4, 2, 1}, {2, 3, 1}, {4, 3, 1}, {2, 4, 1}, {3, 4, 1}, {4, 4, 1}}},
      {"corner dot wraps to the far edges",
       7,
       7,
       1,
       {{0, 0, 255}},
       {{0, 0, 255},
        {1, 0, 31},
        {6, 0, 31},
        {0, 1, 31},
        {1, 1, 31},
        {6, 1, 31},
        {0, 6, 31},
        {1, 6, 31},
        {6, 6, 31}}},
      // One column: every dx reads column 0, so the weights by dy add up to
      // -5, 4, 18, 4, -5.
      {"one column", 1, 5, 1, {{0, 2, 128}}, {{0, 1, 32}, {0, 2, 144}, {0, 3, 32}}},
      // One row, the same by dx.
      {"one row", 5, 1, 1, {{2, 0, 128}}, {{1, 0, 32}, {2, 0, 144}, {3, 0, 32}}},
  };
  struct Layout {
    const char* name;
    uint32_t scale;
  };
  const std::vector<Layout> layouts = {
      {"red", 0x010000u}, {"green", 0x000100u}, {"blue", 0x000001u}, {"all", 0x010101u}};
  for (const auto& c : cases) {
    for (const auto& l : layouts) {
      SCOPED_TRACE(std::string(c.name) + ", " + l.name);
      const size_t count = static_cast<size_t>(c.width * c.height);
      Words before(count, 0x5A000000u);
      Words after(count, 0u);
      for (const Spot& s : c.before) {
        before[static_cast<size_t>(s.y * c.width + s.x)] |= s.value * l.scale;
      }
      for (const Spot& s : c.after) after[static_cast<size_t>(s.y * c.width + s.x)] = s.value * l.scale;
      const int32_t passes = c.passes;
      EXPECT_TRUE(
          sameImage(runEffect(c.width, c.height, before, [passes] { gfxSharpen(passes); }), after, c.width));
    }
  }
}

// Every pass starts from the result of the one before, whether the passes
// come from one call or several.
TEST(SharpenTest, PassesAcrossCallsEqualPassesInOneCall) {
  const Words twoCalls = runEffect(kMixedWidth, kMixedHeight, kMixed, [] {
    gfxSharpen(1);
    gfxSharpen(1);
  });
  EXPECT_TRUE(
      sameImage(runEffect(kMixedWidth, kMixedHeight, kMixed, [] { gfxSharpen(2); }), twoCalls, kMixedWidth));
  EXPECT_NE(runEffect(kMixedWidth, kMixedHeight, kMixed, [] { gfxSharpen(1); }), twoCalls);
}

// Passes that share one sweep down the image run staggered a few rows apart,
// each wrapping past the bottom on its own: heights around where a sweep
// takes one more pass, odd and even, must give every pass's words.
TEST(SharpenTest, PassesSharingASweepGiveEveryPassInTurn) {
  std::mt19937 rng(5150);
  for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
    SCOPED_TRACE(path->name);
    const gfxtest::ForcedKernelPath forced(path);
    for (int height : {8, 9, 15, 16, 31, 32, 33, 47, 48, 49, 63, 64, 65, 66, 67, 97, 130}) {
      for (int width : {1, 2, 5, 9, 37}) {
        for (int32_t passes : {2, 3, 4, 5, 7, 9}) {
          reference::Image image = reference::makeImage(width, height);
          for (uint32_t& w : image.pixels) w = static_cast<uint32_t>(rng());
          reference::Image expected = image;
          reference::sharpen(expected, passes);
          ASSERT_TRUE(sameImage(runEffect(width, height, image.pixels, [passes] { gfxSharpen(passes); }),
                                expected.pixels, width))
              << width << " x " << height << ", " << passes << " passes";
        }
      }
    }
  }
}

TEST(SharpenTest, HugePassCountFinishesWithTheSettledImage) {
  gfxtest::expectHugePassCountGivesTheSettledImage(kMixedWidth, kMixedHeight, kMixed, gfxSharpen,
                                                   "gfxSharpen");
}

}  // namespace
