// Whatever a host's users type reaches the library unchanged: every integer
// argument at INT_MIN, -1, 0, 1 and INT_MAX, every float at signed zeros,
// infinities, NaNs, FLT_MAX and the smallest subnormal, on small and odd
// images. Each call must run clean (the sanitizer build turns any undefined
// behaviour into a failure), stay inside the caller's words, give the same
// words on every dispatch path and the words of the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "effect_calls.h"
#include "gfxeffects.h"
#include "robustness_support.h"

namespace robustness {
namespace {

using Words = std::vector<uint32_t>;

// Reports at most this many differences per test, so that a broken path does
// not bury the first, most telling one.
constexpr int kReportedFailures = 8;

class EveryArgument : public ::testing::TestWithParam<EffectInfo> {};

TEST_P(EveryArgument, RunsCleanAndMatchesTheReferenceOnEveryPath) {
  const std::vector<const gfx::RowKernels*> paths = dispatchPaths();
  ASSERT_FALSE(paths.empty());
  int failures = 0;
  uint64_t seed = 1;
  for (const EffectCall& call : callsOf(GetParam().effect)) {
    for (const Size& size : smallOddSizes()) {
      for (Content content : {Content::RandomWords, Content::BrightWords}) {
        const Words input = makeContent(content, size.width, size.height, seed++);
        const std::string where = call.text() + " on " + std::to_string(size.width) + "x" +
                                  std::to_string(size.height) + " " + nameOf(content) + " words";
        std::optional<Words> expected;
        if (call.referenceApplies()) {
          reference::Image image{size.width, size.height, input};
          call.onReference(image);
          expected = image.pixels;
        }
        Words scalar;
        for (const gfx::RowKernels* path : paths) {
          ForcedDispatch forced(path);
          GuardedWords buffer(input);
          ASSERT_EQ(initEffects(size.width, size.height, buffer.data()), 1) << where;
          call.onLibrary();
          gfxDeInit();
          const std::string damage = buffer.damagedGuard();
          const Words result = buffer.words();
          std::string fault;
          if (!damage.empty()) fault = damage;
          else if (path == paths.front()) scalar = result;
          else if (result != scalar) fault = "differs from the scalar path";
          if (fault.empty() && expected && result != *expected) fault = "differs from the reference";
          if (!fault.empty()) {
            ADD_FAILURE() << where << ", path " << path->name << ": " << fault;
            if (++failures == kReportedFailures) return;
          }
        }
      }
    }
  }
}

std::string exportNameOf(const ::testing::TestParamInfo<EffectInfo>& info) { return info.param.exportName; }

INSTANTIATE_TEST_SUITE_P(HostileArguments, EveryArgument, ::testing::ValuesIn(allEffects()), exportNameOf);

// A 3 x 2 image whose flips are told apart from its 2 x 3 reading.
const Words kEarlier = {0x11010203u, 0x22040506u, 0x33070809u, 0x440A0B0Cu, 0x550D0E0Fu, 0x66101112u};
const Words kEarlierFlippedH = {0x33070809u, 0x22040506u, 0x11010203u, 0x66101112u, 0x550D0E0Fu, 0x440A0B0Cu};

// Every pairing of hostile dimensions, with a buffer and with none: only 1 x 1
// with a buffer may be taken, and a refusal must leave the earlier
// attachment (buffer, width, height and scratch) exactly as it was.
TEST(HostileArguments, InitEffectsTakesOnlyOneByOneFromTheHostileDimensions) {
  for (int32_t width : hostileIntegers()) {
    for (int32_t height : hostileIntegers()) {
      for (bool withBuffer : {true, false}) {
        SCOPED_TRACE("initEffects(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                     (withBuffer ? "buffer" : "NULL") + ")");
        Words earlier = kEarlier;
        ASSERT_EQ(initEffects(3, 2, earlier.data()), 1);
        GuardedWords offered(Words(4, 0x5A5A5A5Au));
        const bool acceptable = width == 1 && height == 1 && withBuffer;
        ASSERT_EQ(initEffects(width, height, withBuffer ? offered.data() : nullptr), acceptable ? 1 : 0);
        // Sharpen and soft glow go through the scratch buffer: after a refusal
        // they still need the earlier one, whole.
        gfxSharpen(1);
        gfxSoftGlow(8);
        std::copy(kEarlier.begin(), kEarlier.end(), earlier.begin());
        gfxFlipH();
        gfxDeInit();
        EXPECT_EQ(offered.damagedGuard(), "");
        if (acceptable) {
          EXPECT_EQ(earlier, kEarlier) << "effects still went to the earlier buffer";
          EXPECT_NE(offered.words()[0], 0x5A5A5A5Au) << "the 1 x 1 image was not the one attached";
          EXPECT_EQ(offered.words()[1], 0x5A5A5A5Au) << "an effect went past the single attached word";
        } else {
          EXPECT_EQ(earlier, kEarlierFlippedH) << "the earlier 3 x 2 attachment did not survive the refusal";
          EXPECT_EQ(offered.words(), Words(4, 0x5A5A5A5Au)) << "the refused buffer was written";
        }
      }
    }
  }
}

}  // namespace
}  // namespace robustness
