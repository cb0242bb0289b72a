// The noise generator must give glibc's srand/rand numbers everywhere, and
// must never touch the C runtime's own generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "colour/random_sequence.h"
#include "support/kernel_paths.h"
#include "gfxeffects.h"

namespace {

// Seed 1's first numbers, the same on every glibc, so the sequence is
// checked on platforms whose rand() is something else.
TEST(RandomSequenceTest, StartsWithTheWellKnownNumbersForSeedOne) {
  gfx::RandomSequence numbers(1);
  EXPECT_EQ(numbers.next(), 1804289383);
  EXPECT_EQ(numbers.next(), 846930886);
  EXPECT_EQ(numbers.next(), 1681692777);
  EXPECT_EQ(numbers.next(), 1714636915);
}

TEST(RandomSequenceTest, SeedZeroActsAsSeedOne) {
  gfx::RandomSequence zero(0), one(1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(zero.next(), one.next());
}

#if defined(__GLIBC__)
TEST(RandomSequenceTest, MatchesTheCRuntimeGenerator) {
  const unsigned seeds[] = {0u, 1u, 6999u, 1000u, 10000u, 0x80000000u, 0xFFFFFFFFu - 4999u,
                            0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000001u, 123456789u};
  for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
    const gfxtest::ForcedKernelPath forced(path);
    for (unsigned seed : seeds) {
      gfx::RandomSequence numbers(seed);
      srand(seed);
      for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(numbers.next(), rand()) << path->name << " seed " << seed << " number " << i;
    }
  }
}
#endif

// A host that applies noise between two draws of its own gets the same
// numbers as one that does not.
TEST(RandomSequenceTest, NoiseLeavesTheHostsRandomSequenceAlone) {
  std::vector<uint32_t> pixels(64, 0x00808080u);
  srand(42);
  std::vector<int> undisturbed;
  for (int i = 0; i < 10; ++i) undisturbed.push_back(rand());

  srand(42);
  std::vector<int> withNoise;
  for (int i = 0; i < 5; ++i) withNoise.push_back(rand());
  ASSERT_EQ(initEffects(8, 8, pixels.data()), 1);
  gfxRGBNoise(1000, 0.7f);
  gfxDeInit();
  for (int i = 0; i < 5; ++i) withNoise.push_back(rand());
  EXPECT_EQ(withNoise, undisturbed);
  EXPECT_NE(pixels, std::vector<uint32_t>(64, 0x00808080u)) << "the noise did not run";
}

}  // namespace
