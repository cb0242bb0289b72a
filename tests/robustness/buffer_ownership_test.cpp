// The buffer is the host's: an export may touch the attached pixelCount words
// and nothing else, even when the host's array is longer or held a larger
// image before; and a guarded export touches nothing at all once the image
// is released, which a buffer made inaccessible after gfxDeInit proves.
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

// The host's array holds a larger image than the one attached; every export,
// with every argument, on every dispatch path, must stay within the attached
// words. Attaching the smaller image over a larger one without releasing
// checks that no width, height or scratch size of the earlier one is kept.
TEST(BufferOwnership, NoExportWritesPastTheAttachedWords) {
  const std::vector<Size> sizes = {{1, 1}, {3, 1}, {1, 3}, {5, 3}, {13, 7}};
  constexpr Size kLarger = {24, 20};
  int failures = 0;
  for (const gfx::RowKernels* path : dispatchPaths()) {
    ForcedDispatch forced(path);
    for (const Size& size : sizes) {
      const size_t attached = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
      for (const EffectCall& call : allCalls()) {
        GuardedWords buffer(makeContent(Content::BrightWords, kLarger.width, kLarger.height, attached));
        const Words before = buffer.words();
        ASSERT_EQ(initEffects(kLarger.width, kLarger.height, buffer.data()), 1);
        ASSERT_EQ(initEffects(size.width, size.height, buffer.data()), 1);
        call.onLibrary();
        gfxDeInit();
        const Words after = buffer.words();
        std::string fault = buffer.damagedGuard();
        for (size_t i = attached; i < after.size() && fault.empty(); ++i)
          if (after[i] != before[i]) fault = "word " + std::to_string(i) + " of the host's array changed";
        if (!fault.empty()) {
          ADD_FAILURE() << call.text() << " on " << size.width << "x" << size.height << ", path " << path->name
                        << ": " << fault;
          if (++failures == kReportedFailures) return;
        }
      }
    }
  }
}

// After gfxDeInit the buffer is made inaccessible: a guarded export that
// reads or writes a single word faults. Refused attachments in between must
// not attach anything either.
TEST(BufferOwnership, GuardedExportsTouchNothingOnceReleased) {
  for (const Size& size : smallOddSizes()) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    PageFencedWords buffer(count, Fence::AfterLastWord);
    ASSERT_TRUE(buffer.ok());
    buffer.assign(makeContent(Content::RandomWords, size.width, size.height, count));
    const Words before = buffer.words();
    ASSERT_EQ(initEffects(size.width, size.height, buffer.data()), 1);
    gfxSharpen(1);
    const Words attachedResult = buffer.words();
    gfxDeInit();
    buffer.setAccessible(false);
    Words refused(4, 0);
    EXPECT_EQ(initEffects(-size.width, size.height, refused.data()), 0);
    EXPECT_EQ(initEffects(size.width, size.height, nullptr), 0);
    for (const EffectCall& call : allCalls())
      if (infoOf(call.effect).guarded) call.onLibrary();
    gfxDeInit();
    buffer.setAccessible(true);
    EXPECT_NE(attachedResult, before) << "the sharpen pass above should have changed the image";
    EXPECT_EQ(buffer.words(), attachedResult);
    EXPECT_EQ(refused, Words(4, 0));
  }
}

// The four unguarded exports keep acting after gfxDeInit, on the buffer of
// the last attachment and only on its words: not on an earlier buffer, and
// not past the last image's pixelCount.
TEST(BufferOwnership, UnguardedExportsAfterReleaseStayInTheLastImage) {
  for (const EffectCall& call : allCalls()) {
    if (infoOf(call.effect).guarded) continue;
    SCOPED_TRACE(call.text());
    Words first = makeContent(Content::RandomWords, 6, 6, 11);
    const Words firstBefore = first;
    GuardedWords last(makeContent(Content::RandomWords, 8, 4, 12));
    const Words lastBefore = last.words();
    ASSERT_EQ(initEffects(6, 6, first.data()), 1);
    ASSERT_EQ(initEffects(5, 3, last.data()), 1);
    gfxDeInit();
    call.onLibrary();
    EXPECT_EQ(first, firstBefore);
    EXPECT_EQ(last.damagedGuard(), "");
    const Words after = last.words();
    EXPECT_EQ(Words(after.begin() + 15, after.end()), Words(lastBefore.begin() + 15, lastBefore.end()));
    if (call.referenceApplies()) {
      reference::Image expected{5, 3, Words(lastBefore.begin(), lastBefore.begin() + 15)};
      call.onReference(expected);
      EXPECT_EQ(Words(after.begin(), after.begin() + 15), expected.pixels);
    }
  }
}

}  // namespace
}  // namespace robustness
