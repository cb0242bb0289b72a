// Mirroring and the half turn move whole words, top byte included, and must
// get the row stride right for every shape, thin ones in particular.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"
#include "support/kernel_paths.h"

namespace {

using gfxtest::runEffect;
using gfxtest::sameImage;
using gfxtest::Words;

struct Flip {
  const char* name;
  void (*call)();
};

const Flip kFlipH{"gfxFlipH", [] { gfxFlipH(); }};
const Flip kFlipV{"gfxFlipV", [] { gfxFlipV(); }};
const Flip kFlipHV{"gfxFlipHV", [] { gfxFlipHV(); }};

// Distinct words whose top bytes differ as much as their channels.
Words distinctWords(int count) {
  Words words;
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<uint32_t>(i + 1);
    words.push_back(n << 24 | n * 0x00010203u);
  }
  return words;
}

TEST(FlipTest, ThreeByTwo) {
  const Words in = distinctWords(6);
  const uint32_t a = in[0], b = in[1], c = in[2], d = in[3], e = in[4], f = in[5];
  struct Case {
    Flip flip;
    Words expected;
  };
  const std::vector<Case> cases = {
      {kFlipH, {c, b, a, f, e, d}},
      {kFlipV, {d, e, f, a, b, c}},
      {kFlipHV, {f, e, d, c, b, a}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.flip.name);
    EXPECT_TRUE(sameImage(runEffect(3, 2, in, t.flip.call), t.expected, 3));
  }
}

// Images one pixel wide or high: a flip along the missing direction changes
// nothing; the others reverse the single row or column.
TEST(FlipTest, ThinImages) {
  struct Case {
    int width;
    int height;
    Flip flip;
    bool reverses;
  };
  const std::vector<Case> cases = {
      {1, 1, kFlipH, false}, {1, 1, kFlipV, false}, {1, 1, kFlipHV, false}, {1, 5, kFlipH, false},
      {1, 5, kFlipV, true},  {1, 5, kFlipHV, true}, {5, 1, kFlipH, true},   {5, 1, kFlipV, false},
      {5, 1, kFlipHV, true}, {1, 4, kFlipV, true},  {4, 1, kFlipH, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.flip.name) + " on " + std::to_string(t.width) + " x " +
                 std::to_string(t.height));
    const Words in = distinctWords(t.width * t.height);
    Words expected = in;
    if (t.reverses) expected.assign(in.rbegin(), in.rend());
    EXPECT_TRUE(sameImage(runEffect(t.width, t.height, in, t.flip.call), expected, t.width));
  }
}

// Odd and even sizes, so that a middle row or column that must stay in place
// and a pair that must swap are both present.
TEST(FlipTest, FlipsComposeAndUndoThemselves) {
  struct Shape {
    int width;
    int height;
  };
  for (const Shape s : {Shape{5, 3}, Shape{4, 4}, Shape{2, 6}, Shape{7, 2}}) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    const Words in = distinctWords(s.width * s.height);
    for (const Flip& f : {kFlipH, kFlipV, kFlipHV}) {
      SCOPED_TRACE(f.name);
      EXPECT_TRUE(sameImage(runEffect(s.width, s.height, in,
                                      [&] {
                                        f.call();
                                        f.call();
                                      }),
                            in, s.width));
    }
    const Words halfTurn = runEffect(s.width, s.height, in, kFlipHV.call);
    EXPECT_TRUE(sameImage(runEffect(s.width, s.height, in,
                                    [] {
                                      gfxFlipH();
                                      gfxFlipV();
                                    }),
                          halfTurn, s.width));
    EXPECT_TRUE(sameImage(runEffect(s.width, s.height, in,
                                    [] {
                                      gfxFlipV();
                                      gfxFlipH();
                                    }),
                          halfTurn, s.width));
    Words reversed(in.rbegin(), in.rend());
    EXPECT_TRUE(sameImage(halfTurn, reversed, s.width));
  }
}

TEST(FlipTest, MirrorsEveryPixelToItsPlace) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  const Words in = distinctWords(kWidth * kHeight);
  const Words h = runEffect(kWidth, kHeight, in, kFlipH.call);
  const Words v = runEffect(kWidth, kHeight, in, kFlipV.call);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ")");
      const uint32_t source = in[static_cast<size_t>(y * kWidth + x)];
      EXPECT_EQ(h[static_cast<size_t>(y * kWidth + (kWidth - 1 - x))], source);
      EXPECT_EQ(v[static_cast<size_t>((kHeight - 1 - y) * kWidth + x)], source);
    }
  }
}

// Images too large for the caches run through other loops, which fetch
// ahead along every row's streams and on into the next rows: widths that do
// and do not divide the distance ahead, the narrowest widths those loops
// take, single and double rows, and the largest image that stays on the
// plain loops. Every path must give the mirrored words exactly.
TEST(FlipTest, LargeImagesOnEveryPath) {
  struct Shape {
    int width;
    int height;
  };
  const std::vector<Shape> shapes = {{1024, 1025}, {1000, 1049}, {3000, 351}, {33, 31776},
                                     {16, 65537},  {1048577, 1}, {524289, 2}, {1024, 1024}};
  for (const Shape s : shapes) {
    const auto w = static_cast<size_t>(s.width), h = static_cast<size_t>(s.height);
    Words in(w * h);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint32_t>(i * 2654435761u);
    Words mirroredH(in.size()), mirroredV(in.size());
    for (size_t y = 0; y < h; ++y) {
      for (size_t x = 0; x < w; ++x) {
        mirroredH[y * w + (w - 1 - x)] = in[y * w + x];
        mirroredV[(h - 1 - y) * w + x] = in[y * w + x];
      }
    }
    const Words halfTurn(in.rbegin(), in.rend());
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      SCOPED_TRACE(std::string(path->name) + " path, " + std::to_string(s.width) + " x " +
                   std::to_string(s.height));
      const gfxtest::ForcedKernelPath forced(path);
      EXPECT_TRUE(sameImage(runEffect(s.width, s.height, in, kFlipH.call), mirroredH, s.width));
      EXPECT_TRUE(sameImage(runEffect(s.width, s.height, in, kFlipV.call), mirroredV, s.width));
      EXPECT_TRUE(sameImage(runEffect(s.width, s.height, in, kFlipHV.call), halfTurn, s.width));
    }
  }
}

}  // namespace
