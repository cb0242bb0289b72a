// Emboss: 128 + |pixel - lower-right neighbour| per channel, at most 255,
// with the last row and column left exactly as they were.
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

// Equal neighbours differ by 0, so each written pixel becomes 128 in every channel. In the 4 x 3
// image that is the 3 x 2 block at the top left; the other six words keep the colour, including a
// top byte such as 0xAB.
TEST(EmbossTest, UniformImagesTurnMidGreyExceptTheLastRowAndColumn) {
  constexpr int kWidth = 4;
  constexpr int kHeight = 3;
  for (uint32_t colour : {0x00000000u, 0xFFFFFFFFu, 0xAB123456u}) {
    SCOPED_TRACE(gfxtest::formatWord(colour));
    Words expected(kWidth * kHeight, colour);
    for (int y = 0; y < kHeight - 1; ++y) {
      for (int x = 0; x < kWidth - 1; ++x) expected[static_cast<size_t>(y * kWidth + x)] = grey(128);
    }
    EXPECT_TRUE(sameImage(runEffect(kWidth, kHeight, Words(kWidth * kHeight, colour), [] { gfxEmboss(); }),
                          expected, kWidth));
  }
}

// A 2 x 2 image: only (0, 0) is written, from its difference with (1, 1).
// The cases cover both signs of the difference and the clamp edge, each
// channel on its own.
TEST(EmbossTest, DifferenceWithTheLowerRightNeighbour) {
  struct Case {
    const char* name;
    uint32_t p;
    uint32_t q;
    uint32_t expected;
  };
  // The first case traced: red |200 - 50| + 128 = 278, held at 255; green |100 - 150| + 128 = 178;
  // blue |150 - 50| + 128 = 228.
  const std::vector<Case> cases = {
      {"mixed signs, red clamped", rgb(200, 100, 150), rgb(50, 150, 50), rgb(255, 178, 228)},
      {"difference 127 in red gives 255", rgb(127, 0, 0), 0u, rgb(255, 128, 128)},
      {"difference 126 in red gives 254", rgb(126, 0, 0), 0u, rgb(254, 128, 128)},
      {"difference -127 in green gives 255", 0u, rgb(0, 127, 0), rgb(128, 255, 128)},
      {"difference -126 in blue gives 254", rgb(0, 0, 16), rgb(0, 0, 142), rgb(128, 128, 254)},
      {"difference 255 clamps", 0x00FFFFFFu, 0u, 0x00FFFFFFu},
      {"top bytes are ignored and cleared", 0xFF102030u, 0x01102030u, grey(128)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two words between p and q have their own colours and non-zero top bytes, so taking the
    // right or lower neighbour instead of the diagonal one, or writing to either word, would show.
    const Words before = {c.p, 0xA1000000u | 0x00445566u, 0xB2000000u | 0x00778899u, c.q};
    const Words expected = {c.expected, before[1], before[2], before[3]};
    EXPECT_TRUE(sameImage(runEffect(2, 2, before, [] { gfxEmboss(); }), expected, 2));
  }
}

TEST(EmbossTest, WhiteCentre) {
  Words before(9, 0u);
  before[4] = grey(255);
  // Black (0, 0) against the white centre gives 128 + 255, clamped to 255, and so does the centre
  // against black (2, 2). The pixels at (1, 0) and (0, 1) have black diagonal neighbours and get
  // 128.
  const Words expected = {grey(255), grey(128), 0u, grey(128), grey(255), 0u, 0u, 0u, 0u};
  EXPECT_TRUE(sameImage(runEffect(3, 3, before, [] { gfxEmboss(); }), expected, 3));
}

// (0, 0) must compare with (1, 1) as it was before the call; (1, 1) itself is
// rewritten later in the same sweep.
TEST(EmbossTest, ReadsDiagonalNeighbourBeforeItIsRewritten) {
  // With the old value, (0, 0) gives 128 + |100 - 200| = 228. Had (1, 1) already become 128, the
  // result would be 128 + 28 = 156.
  const Words before = {grey(100), 0u, 0u, 0u, grey(200), 0u, 0u, 0u, grey(200)};
  const Words expected = {grey(228), grey(128), 0u, grey(128), grey(128), 0u, 0u, 0u, grey(200)};
  EXPECT_TRUE(sameImage(runEffect(3, 3, before, [] { gfxEmboss(); }), expected, 3));
}

TEST(EmbossTest, ImagesOnePixelWideOrHighAreUnchanged) {
  struct Shape {
    int width;
    int height;
  };
  // With a width or height of 1, every pixel lies in the last row or column, so none has a
  // lower-right neighbour to compare with.
  for (const Shape s : {Shape{1, 1}, Shape{1, 4}, Shape{4, 1}}) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    Words before;
    for (int i = 0; i < s.width * s.height; ++i) {
      // The top byte 0xC0 makes a stray write visible even where the channels would come out the
      // same, because a written pixel has its top byte cleared.
      before.push_back(0xC0000000u | static_cast<uint32_t>(i) * 0x00402010u);
    }
    EXPECT_TRUE(sameImage(runEffect(s.width, s.height, before, [] { gfxEmboss(); }), before, s.width));
  }
}

TEST(EmbossTest, SecondCallEmbossesTheEmbossedImage) {
  Words before(9, 0u);
  before[4] = grey(255);
  // After one call: 255 128 0 / 128 255 0 / 0 0 0. The second call compares
  // those: |255 - 255|, |128 - 0|, |128 - 0|, |255 - 0|.
  const Words expected = {grey(128), grey(255), 0u, grey(255), grey(255), 0u, 0u, 0u, 0u};
  EXPECT_TRUE(sameImage(runEffect(3, 3, before,
                                  [] {
                                    // Both calls share one run, so the second starts from the
                                    // first one's output. A difference of 128 then gives 256,
                                    // which clamps to 255.
                                    gfxEmboss();
                                    gfxEmboss();
                                  }),
                        expected, 3));
}

}  // namespace
