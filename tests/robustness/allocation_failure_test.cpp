// initEffects must say 0 and keep whatever was attached before when it
// cannot have its scratch buffer: when the allocation fails, and when the
// image is too large for the library's 32-bit pixel count (2^30 pixels or
// more, or a width x height that does not even fit in 32 bits).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../support/portability.h"
#include "effect_calls.h"
#include "gfxeffects.h"
#include "robustness_support.h"
#include "support/process_isolation.h"

namespace robustness {
namespace {

using Words = std::vector<uint32_t>;

// Every size the scratch allocator was asked for since the last reset.
std::vector<size_t>& requests() {
  static std::vector<size_t> asked;
  return asked;
}

void* refusingAllocator(size_t bytes) {
  requests().push_back(bytes);
  return nullptr;
}

// An image on which the scratch-using effects below all change something.
constexpr int kEarlierWidth = 7;
constexpr int kEarlierHeight = 5;
Words earlierImage() { return makeContent(Content::BrightWords, kEarlierWidth, kEarlierHeight, 99); }

// What sharpen, soft glow and a flip, which all go through scratch and
// through the width and height, make of the earlier image.
const std::vector<EffectCall> kScratchUsers = {
    {Effect::Sharpen, 1, 0, 0.0f},
    {Effect::SoftGlow, 12, 0, 0.0f},
    {Effect::FlipH, 0, 0, 0.0f},
    {Effect::FlipV, 0, 0, 0.0f},
};

Words scratchUsersOnReference(const Words& words, int width, int height) {
  reference::Image image{width, height, words};
  for (const EffectCall& c : kScratchUsers) c.onReference(image);
  return image.pixels;
}

void runScratchUsers() {
  for (const EffectCall& c : kScratchUsers) c.onLibrary();
}

TEST(AllocationFailure, RefusedAttachKeepsTheEarlierOneWorking) {
  Words earlier = earlierImage();
  GuardedWords offered(makeContent(Content::RandomWords, 4, 6, 3));
  const Words offeredBefore = offered.words();
  ASSERT_EQ(initEffects(kEarlierWidth, kEarlierHeight, earlier.data()), 1);
  {
    requests().clear();
    ScratchAllocatorHook failing(refusingAllocator);
    EXPECT_EQ(initEffects(4, 6, offered.data()), 0);
    EXPECT_EQ(requests(), std::vector<size_t>{4 * 6 * sizeof(uint32_t)});
  }
  // Under AddressSanitizer a scratch buffer freed by the failed attach, or a
  // width taken from it, shows here.
  runScratchUsers();
  gfxDeInit();
  EXPECT_EQ(earlier, scratchUsersOnReference(earlierImage(), kEarlierWidth, kEarlierHeight));
  EXPECT_EQ(offered.words(), offeredBefore);
  EXPECT_EQ(offered.damagedGuard(), "");
}

TEST(AllocationFailure, RefusedAttachAfterReleaseStaysReleased) {
  Words earlier = earlierImage();
  Words offered = makeContent(Content::RandomWords, 4, 6, 4);
  const Words offeredBefore = offered;
  ASSERT_EQ(initEffects(kEarlierWidth, kEarlierHeight, earlier.data()), 1);
  gfxDeInit();
  {
    ScratchAllocatorHook failing(refusingAllocator);
    EXPECT_EQ(initEffects(4, 6, offered.data()), 0);
  }
  gfxFill(0u);   // guarded: nothing is attached
  gfxInvert();   // unguarded: acts on the last attachment, not on the refused buffer
  EXPECT_EQ(offered, offeredBefore);
  reference::Image expected{kEarlierWidth, kEarlierHeight, earlierImage()};
  reference::invert(expected);
  EXPECT_EQ(earlier, expected.pixels);
}

struct HugeSize {
  const char* name;
  int32_t width;
  int32_t height;
};

// 2^30 pixels or more; some wrap in 32-bit arithmetic to a negative, zero or
// small positive count, which a check made after a 32-bit multiply would let
// through.
const std::vector<HugeSize> kRefusedSizes = {
    {"32768 x 32768 = 2^30", 32768, 32768},
    {"65536 x 16384 = 2^30", 65536, 16384},
    {"2^30 x 1", 1 << 30, 1},
    {"1 x 2^30", 1, 1 << 30},
    {"INT_MAX x 1", INT32_MAX, 1},
    {"1 x INT_MAX", 1, INT32_MAX},
    {"46341 x 46341, past INT_MAX", 46341, 46341},
    {"INT_MAX x INT_MAX", INT32_MAX, INT32_MAX},
    {"INT_MAX x 2, wraps to -2", INT32_MAX, 2},
    {"65536 x 65536, wraps to 0", 65536, 65536},
    {"65537 x 65537, wraps to 131073", 65537, 65537},
    {"3 x 715827883, wraps to -2147483647", 3, 715827883},
    {"92681 x 46341, wraps past 2^32", 92681, 46341},
};

TEST(HugeSizes, RefusedWithoutAllocatingAndTheEarlierAttachmentStays) {
  for (const HugeSize& size : kRefusedSizes) {
    SCOPED_TRACE(size.name);
    Words earlier = earlierImage();
    ASSERT_EQ(initEffects(kEarlierWidth, kEarlierHeight, earlier.data()), 1);
    // No buffer of this many words can exist, so the caller offers a small one.
    GuardedWords offered(Words(16, 0x12345678u));
    requests().clear();
    {
      ScratchAllocatorHook recording(refusingAllocator);
      EXPECT_EQ(initEffects(size.width, size.height, offered.data()), 0);
    }
    EXPECT_TRUE(requests().empty()) << "asked for " << requests().front() << " bytes of scratch";
    runScratchUsers();
    gfxDeInit();
    EXPECT_EQ(earlier, scratchUsersOnReference(earlierImage(), kEarlierWidth, kEarlierHeight));
    EXPECT_EQ(offered.words(), Words(16, 0x12345678u));
    EXPECT_EQ(offered.damagedGuard(), "");
  }
}

// Just under the limit the size is taken, and the scratch asked for is the
// whole image, counted without wrapping. The allocator then refuses, so no
// test needs gigabytes; the caller's buffer exists as untouched address
// space.
TEST(HugeSizes, LargestAcceptedSizesAskForTheirWholeScratch) {
  const std::vector<HugeSize> largest = {
      {"(2^30 - 1) x 1", (1 << 30) - 1, 1},
      {"1 x (2^30 - 1)", 1, (1 << 30) - 1},
      {"32767 x 32769", 32767, 32769},
      {"65535 x 16384", 65535, 16384},
      {"46340 x 23170", 46340, 23170},
  };
  for (const HugeSize& size : largest) {
    SCOPED_TRACE(size.name);
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    ASSERT_LT(count, size_t{1} << 30);
    ReservedWords buffer(count);
    if (buffer.data() == nullptr) GTEST_SKIP() << "cannot reserve " << count << " words of address space";
    requests().clear();
    ScratchAllocatorHook recording(refusingAllocator);
    EXPECT_EQ(initEffects(size.width, size.height, buffer.data()), 0);
    EXPECT_EQ(requests(), std::vector<size_t>{count * sizeof(uint32_t)});
  }
}

#if !defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER)

// Exit codes of the child below.
enum ChildResult {
  kChildPassed = 0,
  kLimitNotEnforced = 77,
  kEarlierAttachRefused = 10,
  kHugeAttachTaken = 11,
  kEarlierImageWrong = 12,
  kNoAddressSpace = 13,
};

constexpr size_t kLimitMargin = size_t{256} << 20;

// Where no address-space limit can be set, the scratch allocator stands in
// for one: malloc itself, refusing what the limit would not leave room for.
void* mallocWithinTheMargin(size_t bytes) { return bytes < kLimitMargin ? std::malloc(bytes) : nullptr; }

// A malloc failure: the process limits its own address space so that a 1 GiB
// scratch buffer cannot be had. (A sanitizer runtime cannot start under such
// a limit, so this runs only in the plain build.)
int attachUnderAnAddressSpaceLimit(const Words& expected) {
  Words earlier = earlierImage();
  if (initEffects(kEarlierWidth, kEarlierHeight, earlier.data()) != 1) return kEarlierAttachRefused;
  constexpr int32_t kSide = 16384;  // 2^28 pixels, a 1 GiB scratch buffer
  ReservedWords huge(size_t{kSide} * kSide);
  if (huge.data() == nullptr) return kNoAddressSpace;
  std::optional<ScratchAllocatorHook> standIn;
  if (gfxtest::limitAddressSpace(kLimitMargin)) {
    // Emulators may ignore the limit; then there is nothing to test.
    if (void* probe = std::malloc(2 * kLimitMargin)) {
      std::free(probe);
      return kLimitNotEnforced;
    }
  } else {
    standIn.emplace(mallocWithinTheMargin);
  }
  if (initEffects(kSide, kSide, huge.data()) != 0) return kHugeAttachTaken;
  runScratchUsers();
  gfxDeInit();
  return earlier == expected ? kChildPassed : kEarlierImageWrong;
}

TEST(AllocationFailure, RealMallocFailureUnderAnAddressSpaceLimit) {
  if (!gfxtest::childProcessesAvailable()) GTEST_SKIP() << "no child processes here";
  const Words expected = scratchUsersOnReference(earlierImage(), kEarlierWidth, kEarlierHeight);
  std::string death;
  const std::optional<int> result =
      gfxtest::resultInChildProcess([&] { return attachUnderAnAddressSpaceLimit(expected); }, &death);
  ASSERT_TRUE(result.has_value()) << death;
  switch (*result) {
    case kChildPassed: break;
    case kLimitNotEnforced: GTEST_SKIP() << "an address-space limit is not enforced here"; break;
    case kEarlierAttachRefused: FAIL() << "a 7 x 5 image was refused"; break;
    case kHugeAttachTaken: FAIL() << "initEffects returned 1 although its scratch buffer could not be allocated"; break;
    case kEarlierImageWrong: FAIL() << "the earlier attachment did not survive the failed one"; break;
    case kNoAddressSpace: GTEST_SKIP() << "cannot reserve 1 GiB of address space"; break;
    default: FAIL() << "the child exited with " << *result;
  }
}

#endif  // !GFXEFFECTS_TEST_ADDRESS_SANITIZER

}  // namespace
}  // namespace robustness
