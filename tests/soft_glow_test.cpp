// Soft glow: bright samples on a 6-pixel grid stamp a disc of weights into a
// glow map with diminishing returns, then every pixel is brightened by its
// glow. The cases pick images small enough that the expected glow can be read
// off the stamp by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "filters/soft_glow_tiles.h"
#include "gfxeffects.h"
#include "reference/reference.h"
#include "support/attached_image.h"
#include "support/image_checks.h"
#include "support/kernel_paths.h"

namespace {

using gfxtest::grey;
using gfxtest::rgb;
using gfxtest::runEffect;
using gfxtest::sameImage;
using gfxtest::Words;

size_t index(int width, int x, int y) { return static_cast<size_t>(y * width + x); }

// A 7 x 7 grey image, top bytes set, with bright pixels on two sample points.
Words twoBrightSamples(uint32_t bright) {
  Words words(49, 0xFF646464u);
  words[index(7, 0, 0)] = 0xFF000000u | bright;
  words[index(7, 6, 6)] = 0xFF000000u | bright;
  return words;
}

Words withoutTopBytes(Words words) {
  for (uint32_t& w : words) w &= 0x00FFFFFFu;
  return words;
}

int tableRefusals = 0;

void* refuseTable(size_t) {
  ++tableRefusals;
  return nullptr;
}

// Where no memory can be had for its table the glow takes another way to
// the same words: the worked cases below run both ways.
enum class TableMemory { Available, Refused };

void PrintTo(TableMemory memory, std::ostream* out) {
  *out << (memory == TableMemory::Available ? "table available" : "table refused");
}

class SoftGlowWorkedCase : public ::testing::TestWithParam<TableMemory> {
protected:
  void SetUp() override {
    tableRefusals = 0;
    if (GetParam() == TableMemory::Refused) gfx::glow::setTableAllocatorForTesting(refuseTable);
  }
  void TearDown() override {
    gfx::glow::setTableAllocatorForTesting(nullptr);
    // A refusal that never came would let the cases pass the usual way.
    if (GetParam() == TableMemory::Refused) {
      EXPECT_GT(tableRefusals, 0) << "the glow never asked for its table";
    }
  }
};

std::string tableMemoryName(const ::testing::TestParamInfo<TableMemory>& info) {
  return info.param == TableMemory::Available ? "WithTable" : "WithoutTable";
}

INSTANTIATE_TEST_SUITE_P(SoftGlow, SoftGlowWorkedCase,
                         ::testing::Values(TableMemory::Available, TableMemory::Refused), tableMemoryName);

TEST(SoftGlowTest, RadiusBelowOneOnlyClearsTheTopBytes) {
  const Words before = twoBrightSamples(0x00FFFFFFu);
  for (int32_t size : {0, 1, -1, -2, -1000, INT32_MIN}) {
    SCOPED_TRACE("size " + std::to_string(size));
    EXPECT_TRUE(
        sameImage(runEffect(7, 7, before, [size] { gfxSoftGlow(size); }), withoutTopBytes(before), 7));
  }
}

// Radius 1: a single weight of 1 on the sample itself.
TEST_P(SoftGlowWorkedCase, RadiusOneGlowsOnlyOnTheSample) {
  for (int32_t size : {2, 3}) {
    SCOPED_TRACE("size " + std::to_string(size));
    Words expected = withoutTopBytes(twoBrightSamples(grey(200)));
    expected[index(7, 0, 0)] = grey(202);
    expected[index(7, 6, 6)] = grey(202);
    EXPECT_TRUE(
        sameImage(runEffect(7, 7, twoBrightSamples(grey(200)), [size] { gfxSoftGlow(size); }), expected, 7));
  }
}

// Radius 2: 2 at the centre and 1 on the four direct neighbours.
TEST_P(SoftGlowWorkedCase, RadiusTwoGlowsOnTheCentreAndItsFourNeighbours) {
  for (int32_t size : {4, 5}) {
    SCOPED_TRACE("size " + std::to_string(size));
    Words before(13 * 13, 0xAB646464u);
    before[index(13, 6, 6)] = 0xABC8C8C8u;
    Words expected(13 * 13, grey(100));
    expected[index(13, 6, 6)] = grey(204);
    for (const auto& [x, y] : {std::pair{5, 6}, std::pair{7, 6}, std::pair{6, 5}, std::pair{6, 7}}) {
      expected[index(13, x, y)] = grey(101);
    }
    EXPECT_TRUE(sameImage(runEffect(13, 13, before, [size] { gfxSoftGlow(size); }), expected, 13));
  }
}

// Only sample points whose channel sum is at least 528 glow; a bright pixel
// off the 6-pixel grid never does. Radius 1, so a glowing 176 becomes 177.
TEST_P(SoftGlowWorkedCase, BrightnessThresholdAndSampleGrid) {
  struct Case {
    const char* name;
    int x;
    int y;
    uint32_t colour;
    bool glows;
  };
  const std::vector<Case> cases = {
      {"sum 528 on a sample", 6, 0, rgb(176, 176, 176), true},
      {"sum 527 on a sample", 6, 0, rgb(176, 176, 175), false},
      {"sum 528 at (0, 0)", 0, 0, rgb(255, 255, 18), true},
      {"top byte does not count", 0, 6, 0xFF000000u | rgb(176, 176, 175), false},
      {"white off the grid at (1, 0)", 1, 0, rgb(255, 255, 255), false},
      {"white off the grid at (0, 5)", 0, 5, rgb(255, 255, 255), false},
      {"white off the grid at (6, 3)", 6, 3, rgb(255, 255, 255), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words before(49, 0u);
    before[index(7, c.x, c.y)] = c.colour;
    Words expected(49, 0u);
    uint32_t out = c.colour & 0x00FFFFFFu;
    if (c.glows) {
      out = 0;
      for (int shift : {16, 8, 0}) {
        const uint32_t ch = (c.colour >> shift) & 0xFFu;
        out |= std::min(ch + ch / 100, 255u) << shift;
      }
    }
    expected[index(7, c.x, c.y)] = out;
    EXPECT_TRUE(sameImage(runEffect(7, 7, before, [] { gfxSoftGlow(2); }), expected, 7));
  }
}

// Two samples six pixels apart with radius 103: the pixel half-way between
// gets 100 from the first stamp, then 100 / (100 / 15 + 1) = 14 more from the
// second, so 114, not 200. With radius 255 it gets 252 and then
// 252 + 252 / 17, which is held at 255.
TEST_P(SoftGlowWorkedCase, OverlappingGlowsAccumulateWithDiminishingReturns) {
  struct Case {
    const char* name;
    int32_t size;
    uint32_t channel;   // the dark pixels' value
    uint32_t midpoint;  // expected channel value at (3, 0)
  };
  const std::vector<Case> cases = {
      {"glow 114", 206, 100, 214},         // 100 + 114 x 100 / 100
      {"glow held at 255", 510, 40, 142},  // 40 + 255 x 40 / 100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words before(7, grey(c.channel));
    before[0] = grey(255);
    before[6] = grey(255);
    const int32_t size = c.size;
    const Words after = runEffect(7, 1, before, [size] { gfxSoftGlow(size); });
    EXPECT_EQ(gfxtest::formatWord(after[3]), gfxtest::formatWord(grey(c.midpoint)));
  }
}

// A glow at (0, 0) reaches right and down; its taps to the left and above fall
// outside the image and must be dropped, not wrapped to the far edges.
TEST_P(SoftGlowWorkedCase, TapsOutsideTheImageAreDropped) {
  Words before(12 * 12, grey(100));
  before[0] = grey(255);
  Words expected = before;
  expected[index(12, 1, 0)] = grey(101);
  expected[index(12, 0, 1)] = grey(101);
  EXPECT_TRUE(sameImage(runEffect(12, 12, before, [] { gfxSoftGlow(4); }), expected, 12));
}

// The disc reaches one row further up than down. Up to radius 7 that last row
// carries no weight and a lone glow is symmetric top to bottom; from radius 8
// it does: for radius 8, dy = -6 has weight 1 at dx = -4 and 4, dy = 6 has 0.
TEST_P(SoftGlowWorkedCase, DiscIsLopsidedFromRadiusEight) {
  Words before(13 * 13, grey(100));
  before[index(13, 6, 6)] = grey(255);
  for (int32_t size = 2; size <= 15; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    const Words after = runEffect(13, 13, before, [size] { gfxSoftGlow(size); });
    for (int d = 1; d <= 6; ++d) {
      for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(after[index(13, x, 6 - d)], after[index(13, x, 6 + d)])
            << "column " << x << ", rows " << 6 - d << " and " << 6 + d;
      }
    }
  }
  const Words after = runEffect(13, 13, before, [] { gfxSoftGlow(16); });
  EXPECT_EQ(after[index(13, 2, 0)], grey(101));
  EXPECT_EQ(after[index(13, 10, 0)], grey(101));
  EXPECT_EQ(after[index(13, 2, 12)], grey(100));
  EXPECT_EQ(after[index(13, 10, 12)], grey(100));
}

// Radius is limited to 255: the centre of a lone glow is then 255, so a blue
// of 20 becomes 20 + 255 x 20 / 100 = 71 (radius 254 would give 70).
TEST_P(SoftGlowWorkedCase, RadiusIsLimitedTo255) {
  struct Case {
    int32_t size;
    uint32_t blue;
  };
  for (const Case c :
       {Case{508, 70}, Case{509, 70}, Case{510, 71}, Case{511, 71}, Case{1000, 71}, Case{INT32_MAX, 71}}) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    const int32_t size = c.size;
    EXPECT_EQ(runEffect(1, 1, {0xFFFFFF14u}, [size] { gfxSoftGlow(size); }), Words{rgb(255, 255, c.blue)});
  }

  Words before(20 * 20);
  for (size_t i = 0; i < before.size(); ++i) {
    before[i] = static_cast<uint32_t>(i * 0x0010305u) & 0x003F3F3Fu;
  }
  // A few bright samples among dim pixels, one of them barely bright.
  before[index(20, 0, 0)] = rgb(255, 255, 255);
  before[index(20, 12, 6)] = rgb(255, 255, 18);
  before[index(20, 18, 18)] = rgb(200, 200, 200);
  const Words at510 = runEffect(20, 20, before, [] { gfxSoftGlow(510); });
  for (int32_t size : {511, 1000, INT32_MAX}) {
    SCOPED_TRACE("size " + std::to_string(size));
    EXPECT_TRUE(sameImage(runEffect(20, 20, before, [size] { gfxSoftGlow(size); }), at510, 20));
  }
}

// The quotient by multiplication that every tile kernel relies on, for every
// entry and weight.
TEST(SoftGlowTest, QuotientByMultiplicationIsExact) {
  for (uint32_t d = 0; d < 256; ++d) {
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t expected = std::min(d + v / (d / 15 + 1), 255u);
      ASSERT_EQ(gfx::glow::glowAfterStamp(static_cast<uint8_t>(d), static_cast<uint16_t>(2 * v)), expected)
          << "d " << d << ", v " << v;
    }
  }
}

struct TileKernels {
  const char* name;
  gfx::glow::GlowTileKernels kernels;
};

std::vector<TileKernels> vectorTileKernels() {
  std::vector<TileKernels> all;
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  if (gfx::detectCpuFeatures().avx2)
    all.push_back({"avx2", {gfx::glow::glowTile_avx2, gfx::glow::brightenTile_avx2}});
  if (gfx::detectCpuFeatures().avx512)
    all.push_back({"avx512", {gfx::glow::glowTile_avx512, gfx::glow::brightenTile_avx2}});
#endif
  return all;
}

// Every glow on every channel value, partial tiles included: the vector
// brightening must give the portable one's words.
TEST(SoftGlowTest, TileBrighteningMatchesThePortableKernel) {
  gfx::glow::GlowTile tile{};
  std::vector<uint32_t> pixels(gfx::glow::kTileRows * gfx::glow::kTileWidth);
  for (const TileKernels& path : vectorTileKernels()) {
    SCOPED_TRACE(path.name);
    for (uint32_t g = 0; g < 256; ++g) {
      for (uint32_t start = 0; start < 256; start += 64) {
        for (int k = 0; k < gfx::glow::kTileRows; ++k) {
          for (int c = 0; c < gfx::glow::kTileWidth; ++c) {
            tile.entry[k][c] = static_cast<uint8_t>(g + static_cast<uint32_t>(k * 7 + c) % 3);
            const uint32_t n = start + static_cast<uint32_t>(k * gfx::glow::kTileWidth + c) % 64;
            pixels[static_cast<size_t>(k * gfx::glow::kTileWidth + c)] =
                (0xA5u << 24) | (n << 16) | ((255 - n) << 8) | ((n * 37) & 0xFFu);
          }
        }
        for (int columns : {32, 31, 9, 8, 1}) {
          std::vector<uint32_t> expected = pixels, actual = pixels;
          gfx::glow::brightenTile_c(expected.data(), gfx::glow::kTileWidth, tile, columns,
                                    gfx::glow::kTileRows);
          path.kernels.brightenTile(actual.data(), gfx::glow::kTileWidth, tile, columns,
                                    gfx::glow::kTileRows);
          ASSERT_EQ(actual, expected)
              << "glow " << g << ", channels from " << start << ", " << columns << " columns";
        }
      }
    }
  }
}

// Random tiles walking random bands of random sources, entries anywhere from
// 0 to 255 (below 15, the divisor 1, and 240 and up, the divisor 17,
// included), with random reaches and bands out of reach, so that bands are
// skipped, taken in part and taken whole, and some tiles fill up before their
// last band. Some walks take every source of every band with heavy weights,
// except on a few columns that stay dark, so that the full entries take far
// more than 255 while the walk goes on.
TEST(SoftGlowTest, TileGlowMatchesThePortableKernel) {
  constexpr int kColumns = 40;
  constexpr int kBands = 6;
  constexpr ptrdiff_t kStride = 12 * kColumns + gfx::glow::kTileWidth;
  constexpr int kStampRows = gfx::glow::kSampleStep * kBands + gfx::glow::kTileRows;
  std::vector<uint16_t> stamp(static_cast<size_t>(kStampRows * kStride));
  std::vector<int16_t> reach(static_cast<size_t>(kBands * gfx::glow::kFloorWeights));
  std::vector<int32_t> brightFrom(static_cast<size_t>(kBands * (kColumns + 1)));
  std::vector<int32_t> brightColumns(static_cast<size_t>(kBands * kColumns));
  std::mt19937 rng(52817);
  for (const TileKernels& path : vectorTileKernels()) {
    SCOPED_TRACE(path.name);
    for (int trial = 0; trial < 1000; ++trial) {
      const bool longWalk = trial % 16 == 0;
      const int spread = longWalk ? 3 : std::uniform_int_distribution<int>(0, 3)(rng);
      for (uint16_t& w : stamp) w = static_cast<uint16_t>(2 * (rng() % (spread == 0 ? 16u : 256u)));
      if (longWalk) {
        const size_t dark = rng() % 6;
        for (size_t i = 0; i < stamp.size(); ++i)
          stamp[i] = static_cast<uint16_t>(i % 6 == dark ? 0 : 2 * (192 + rng() % 64));
      }
      const int maxReach = longWalk || std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 255 : 40;
      for (int16_t& r : reach)
        r = static_cast<int16_t>(longWalk ? 255 : std::uniform_int_distribution<int>(-1, maxReach)(rng));
      const unsigned brightOneIn = longWalk ? 1 : 1 + rng() % 4;
      int32_t count = 0;
      for (int b = 0; b < kBands; ++b) {
        for (int i = 0; i < kColumns; ++i) {
          brightFrom[static_cast<size_t>(b * (kColumns + 1) + i)] = count;
          brightColumns[static_cast<size_t>(count)] = i;
          count += rng() % brightOneIn == 0 ? 1 : 0;
        }
        brightFrom[static_cast<size_t>(b * (kColumns + 1) + kColumns)] = count;
      }
      gfx::glow::GlowTile tile;
      const int low = spread == 1 ? 235 : 0, high = spread == 2 ? 20 : 255;
      for (auto& row : tile.entry)
        for (uint8_t& e : row)
          e = longWalk ? 0 : static_cast<uint8_t>(std::uniform_int_distribution<int>(low, high)(rng));
      gfx::glow::TileWalk walk;
      walk.stampCentre = stamp.data() + 6 * kColumns;
      walk.rowStride = kStride;
      walk.bandReach = reinterpret_cast<const int16_t(*)[gfx::glow::kFloorWeights]>(reach.data());
      walk.brightFrom = brightFrom.data();
      walk.brightFromStride = kColumns + 1;
      walk.brightColumns = brightColumns.data();
      walk.columns = kColumns;
      walk.x0 = std::uniform_int_distribution<int>(0, 6 * kColumns - gfx::glow::kTileWidth)(rng);
      walk.firstBand = longWalk ? 0 : std::uniform_int_distribution<int>(0, kBands - 1)(rng);
      walk.lastBand =
          longWalk ? kBands - 1 : std::uniform_int_distribution<int>(walk.firstBand, kBands - 1)(rng);
      walk.firstStampRow = gfx::glow::kSampleStep * (walk.lastBand - walk.firstBand) +
                           std::uniform_int_distribution<int>(0, gfx::glow::kSampleStep - 1)(rng);
      const uint64_t bandsInReach = !longWalk && rng() % 4 == 0 ? rng() : ~uint64_t{0};
      walk.bandsInReach = &bandsInReach;
      gfx::glow::GlowTile expected = tile, actual = tile;
      gfx::glow::glowTile_c(expected, walk);
      path.kernels.glowTile(actual, walk);
      for (int k = 0; k < gfx::glow::kTileRows; ++k)
        for (int c = 0; c < gfx::glow::kTileWidth; ++c)
          ASSERT_EQ(actual.entry[k][c], expected.entry[k][c])
              << "trial " << trial << ", row " << k << ", column " << c;
    }
  }
}

// A glow keeps its table for the next call at the same radius and size. The
// next image, its glow's sharing of tiles and its bright samples are its own:
// repeated calls on new images, at sizes with the same radius, on a buffer
// attached anew and at a new size must each give the reference's words.
TEST(SoftGlowTest, KeptTableServesOnlyWhatItWasBuiltFor) {
  struct Step {
    int width;
    int height;
    int size;
    bool attachAnew;
  };
  const Step steps[] = {{70, 40, 30, true}, {70, 40, 30, false}, {70, 40, 31, false},  {70, 40, 30, true},
                        {40, 70, 30, true}, {40, 70, 12, false}, {40, 70, 510, false}, {40, 70, 30, false}};
  std::mt19937 rng(3310);
  for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
    SCOPED_TRACE(path->name);
    const gfxtest::ForcedKernelPath forced(path);
    Words buffer;
    for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", size " +
                   std::to_string(s.size));
      reference::Image image = reference::makeImage(s.width, s.height);
      // Mostly bright, so that whole tiles share a glow, with dark samples
      // in different places each time.
      for (uint32_t& w : image.pixels)
        w = rng() % 8 != 0 ? 0xFFFFFFu : static_cast<uint32_t>(rng()) & 0x7F7F7Fu;
      reference::Image expected = image;
      reference::softGlow(expected, s.size);
      if (s.attachAnew) {
        buffer = image.pixels;
        ASSERT_EQ(initEffects(s.width, s.height, buffer.data()), 1);
      } else {
        std::copy(image.pixels.begin(), image.pixels.end(), buffer.begin());
      }
      gfxSoftGlow(s.size);
      EXPECT_TRUE(sameImage(buffer, expected.pixels, s.width));
    }
    gfxDeInit();
  }
}

// One bright sample in the middle of a dim image shows its whole stamp, and
// red at 100 shows every weight up to 155 one for one: every radius.
TEST_P(SoftGlowWorkedCase, EveryRadiusStampsItsDisc) {
  for (int r = 1; r <= 255; ++r) {
    // The first sample point at least r from the top and left, and the disc
    // inside the image.
    const int centre = (r + 5) / 6 * 6;
    const int side = centre + r + 1;
    Words image(static_cast<size_t>(side) * static_cast<size_t>(side), rgb(100, 50, 1));
    image[index(side, centre, centre)] = 0xFFFFFFu;
    reference::Image expected{side, side, image};
    reference::softGlow(expected, 2 * r);
    const Words glowed = runEffect(side, side, image, [r] { gfxSoftGlow(2 * r); });
    ASSERT_TRUE(sameImage(glowed, expected.pixels, side)) << "radius " << r;
  }
}

// Without memory for its table the glow still comes out exactly as planned,
// on every path.
TEST(SoftGlowTest, WithoutMemoryForTheTableTheGlowIsUnchanged) {
  struct Case {
    int width;
    int height;
    int size;
  };
  std::mt19937 rng(9141);
  for (const Case c : {Case{13, 13, 4}, Case{70, 40, 30}, Case{33, 7, 510}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", size " +
                 std::to_string(c.size));
    reference::Image image = reference::makeImage(c.width, c.height);
    for (uint32_t& w : image.pixels)
      w = rng() % 4 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng()) & 0xFF7F7F7Fu;
    reference::Image expected = image;
    reference::softGlow(expected, c.size);
    const int32_t size = c.size;
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      SCOPED_TRACE(path->name);
      const gfxtest::ForcedKernelPath forced(path);
      gfx::glow::setTableAllocatorForTesting(refuseTable);
      const Words refused = runEffect(c.width, c.height, image.pixels, [size] { gfxSoftGlow(size); });
      gfx::glow::setTableAllocatorForTesting(nullptr);
      EXPECT_TRUE(sameImage(refused, expected.pixels, c.width));
    }
  }
}

}  // namespace
