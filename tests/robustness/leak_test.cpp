// A host attaches and releases images for as long as it runs, and may
// re-attach without releasing: none of that may leak. Under LeakSanitizer a
// leak check runs right after each workload; in the plain build the heap in
// use must not grow with the number of cycles.
#include <gtest/gtest.h>

#include <malloc.h>

#include <functional>
#include <vector>

#include "effect_calls.h"
#include "gfxeffects.h"
#include "robustness_support.h"

#if defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace robustness {
namespace {

using Words = std::vector<uint32_t>;

constexpr int kCycles = 1000;

#if !defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER) && defined(__GLIBC__)
#define GFXEFFECTS_TEST_HEAP_MEASURED 1
size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#elif defined(_WIN32)
#define GFXEFFECTS_TEST_HEAP_MEASURED 1
// The C runtime's heap has no running total; its blocks in use are summed.
size_t heapInUse() {
  _HEAPINFO block{};
  size_t used = 0;
  while (_heapwalk(&block) == _HEAPOK)
    if (block._useflag == _USEDENTRY) used += block._size;
  return used;
}
#endif

// Runs `workload` twice, once to warm the allocator up; a second run that
// leaks even one scratch buffer per cycle grows the heap by kCycles of them.
void expectNoLeak(const std::function<void()>& workload, size_t bytesLeakedPerCycle) {
  workload();
#if defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER)
  (void)bytesLeakedPerCycle;
  workload();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (reported above)";
#elif defined(GFXEFFECTS_TEST_HEAP_MEASURED)
  const size_t before = heapInUse();
  workload();
  const size_t after = heapInUse();
  EXPECT_LT(after, before + kCycles * bytesLeakedPerCycle / 2)
      << "heap in use grew from " << before << " to " << after << " bytes over " << kCycles << " cycles";
#else
  (void)bytesLeakedPerCycle;
  GTEST_SKIP() << "no way to measure the heap here";
#endif
}

// Cycles through every call of every export, so that each effect's own
// allocations (the soft glow's stamp table) are part of the workload.
const std::vector<EffectCall>& everyCall() {
  static const std::vector<EffectCall> calls = allCalls();
  return calls;
}

TEST(NoLeaks, AttachEffectReleaseCycles) {
  constexpr int kWidth = 17, kHeight = 13;
  Words image = makeContent(Content::BrightWords, kWidth, kHeight, 5);
  expectNoLeak(
      [&] {
        for (int i = 0; i < kCycles; ++i) {
          ASSERT_EQ(initEffects(kWidth, kHeight, image.data()), 1);
          everyCall()[static_cast<size_t>(i) % everyCall().size()].onLibrary();
          gfxDeInit();
        }
      },
      kWidth * kHeight * sizeof(uint32_t));
}

TEST(NoLeaks, ReattachingWithoutRelease) {
  // Sizes in turn, so that each scratch buffer replaced has another size.
  const std::vector<Size> sizes = {{64, 64}, {1, 1}, {13, 7}, {32, 33}};
  std::vector<Words> buffers;
  for (const Size& s : sizes) buffers.push_back(makeContent(Content::BrightWords, s.width, s.height, 6));
  expectNoLeak(
      [&] {
        for (int i = 0; i < kCycles; ++i) {
          const size_t k = static_cast<size_t>(i) % sizes.size();
          ASSERT_EQ(initEffects(sizes[k].width, sizes[k].height, buffers[k].data()), 1);
          everyCall()[static_cast<size_t>(i) * 7 % everyCall().size()].onLibrary();
        }
        gfxDeInit();
      },
      4096);
}

void* refusingAllocator(size_t) { return nullptr; }

// A refused attach between successful ones must neither free the current
// scratch buffer nor lose track of it.
TEST(NoLeaks, FailedAllocationsBetweenReattaches) {
  Words image = makeContent(Content::RandomWords, 16, 16, 7);
  Words other = makeContent(Content::RandomWords, 9, 9, 8);
  expectNoLeak(
      [&] {
        for (int i = 0; i < kCycles; ++i) {
          ASSERT_EQ(initEffects(16, 16, image.data()), 1);
          {
            ScratchAllocatorHook failing(refusingAllocator);
            ASSERT_EQ(initEffects(9, 9, other.data()), 0);
          }
          gfxSharpen(1);
          if (i % 2 == 0) gfxDeInit();
        }
        gfxDeInit();
      },
      16 * 16 * sizeof(uint32_t));
}

}  // namespace
}  // namespace robustness
