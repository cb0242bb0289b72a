// Caller buffers that end exactly at a page boundary, followed by a page that
// cannot be touched (and, the other way round, that start right after one):
// a vector kernel that loads or stores a single word past the caller's last
// word, or before the first, faults here in every build, not only under a
// sanitizer. Odd widths leave a tail on every row and on the whole image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_calls.h"
#include "gfxeffects.h"
#include "robustness_support.h"

namespace robustness {
namespace {

using Words = std::vector<uint32_t>;

constexpr int kReportedFailures = 8;

// Odd widths around the vector lengths of 4 and 8 words and their multiples,
// several heights each.
const std::vector<Size>& oddWidthSizes() {
  static const std::vector<Size> sizes = {{1, 1},  {1, 6},  {3, 1},  {3, 7},  {5, 5},  {7, 3},   {9, 11},
                                          {15, 4}, {17, 9}, {23, 2}, {31, 3}, {33, 13}, {63, 2}, {65, 7}};
  return sizes;
}

class PageEnd : public ::testing::TestWithParam<EffectInfo> {};

TEST_P(PageEnd, NothingIsTouchedPastEitherEndOfTheCallersWords) {
  const std::vector<const gfx::RowKernels*> paths = dispatchPaths();
  int failures = 0;
  for (Fence fence : {Fence::AfterLastWord, Fence::BeforeFirstWord}) {
    for (const Size& size : oddWidthSizes()) {
      const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
      PageFencedWords buffer(count, fence);
      ASSERT_TRUE(buffer.ok());
      const Words input = makeContent(Content::BrightWords, size.width, size.height, count);
      for (const EffectCall& call : callsOf(GetParam().effect)) {
        Words scalar;
        for (const gfx::RowKernels* path : paths) {
          ForcedDispatch forced(path);
          buffer.assign(input);
          ASSERT_EQ(initEffects(size.width, size.height, buffer.data()), 1);
          call.onLibrary();
          gfxDeInit();
          if (path == paths.front()) {
            scalar = buffer.words();
          } else if (buffer.words() != scalar) {
            ADD_FAILURE() << call.text() << " on " << size.width << "x" << size.height << " " << nameOf(fence)
                          << ": path " << path->name << " differs from the scalar path";
            if (++failures == kReportedFailures) return;
          }
        }
      }
    }
  }
}

std::string exportNameOf(const ::testing::TestParamInfo<EffectInfo>& info) { return info.param.exportName; }

INSTANTIATE_TEST_SUITE_P(EveryEffect, PageEnd, ::testing::ValuesIn(allEffects()), exportNameOf);

}  // namespace
}  // namespace robustness
