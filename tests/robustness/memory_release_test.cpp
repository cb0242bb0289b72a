// Everything the library allocates for an image it gives back: after
// gfxDeInit the heap in use is what it was before initEffects, to the byte,
// also after every effect that allocates (the soft glow keeps its table from
// one call to the next), after refused attachments and after re-attaching
// without a release in between. A leak check cannot see memory that is still
// reachable from a global, so the heap is counted instead.
//
// A program of its own without a test framework, so that nothing but the
// library allocates between two counts: every buffer is made before the
// first count and nothing is printed until the last one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__linux__) || defined(__GLIBC__) || defined(__EMSCRIPTEN__) || defined(_WIN32)
#include <malloc.h>
#endif

#include "filters/soft_glow_tiles.h"
#include "gfxeffects.h"
#include "robustness_support.h"

#if defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER)
// The sanitizer runtime's own count (gcc ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Words = std::vector<uint32_t>;

// Exit code that CTest reports as a skip.
constexpr int kCannotCount = 77;

// Bytes handed out by the allocator and not yet freed.
bool heapCountable() {
#if defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER) || defined(__GLIBC__) || defined(__EMSCRIPTEN__) || defined(_WIN32)
  return true;
#else
  return false;
#endif
}

size_t heapInUse() {
#if defined(GFXEFFECTS_TEST_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#elif defined(__EMSCRIPTEN__)
  const struct mallinfo info = mallinfo();
  return static_cast<size_t>(info.uordblks);
#elif defined(_WIN32)
  // The C runtime's heap has no running total; its blocks in use are summed.
  _HEAPINFO block{};
  size_t used = 0;
  while (_heapwalk(&block) == _HEAPOK)
    if (block._useflag == _USEDENTRY) used += block._size;
  return used;
#else
  return 0;
#endif
}

int failures = 0;

// No formatting into allocated strings: stderr is unbuffered and the
// message is a literal.
void expectHeapBack(size_t before, const char* workload) {
  const size_t after = heapInUse();
  if (after == before) return;
  ++failures;
  std::fprintf(stderr, "%s: after gfxDeInit the heap in use is %+lld bytes off its start (%zu, then %zu)\n",
               workload, static_cast<long long>(after) - static_cast<long long>(before), before, after);
}

// The count must see the scratch buffer at all, or a zero difference
// proves nothing.
void expectHeapHolds(size_t before, size_t bytes, const char* workload) {
  const size_t now = heapInUse();
  if (now >= before + bytes) return;
  ++failures;
  std::fprintf(stderr, "%s: the heap grew by %lld bytes while %zu were attached: it is not being counted\n",
               workload, static_cast<long long>(now) - static_cast<long long>(before), bytes);
}

void expect(bool ok, const char* what) {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "%s\n", what);
}

void* refuse(size_t) { return nullptr; }

// Bright enough at every sample point to glow, so that every size builds
// (and keeps) a table.
Words brightImage(int width, int height, uint64_t seed) {
  return robustness::makeContent(robustness::Content::BrightWords, width, height, seed);
}

// Every effect once, and the glow at several sizes, twice in a row at one
// of them so that the second call takes the kept table.
void everyEffect() {
  gfxCls();
  gfxFill(0x00C0D0E0u);
  gfxColorAnd(0xFFF0F0F0u);
  gfxInvert();
  gfxInvert();
  gfxPruneColor(3);
  gfxBrightness(10);
  gfxContrast(40.0f);
  gfxGrayscale();
  gfxSephia();
  gfxRGBNoise(40, 0.5f);
  gfxFlipH();
  gfxFlipV();
  gfxFlipHV();
  gfxBlur(2);
  gfxSharpen(2);
  gfxEmboss();
  gfxSobelGradient();
  gfxMonochrome();
}

void glowAtSeveralSizes(Words& image, const Words& original) {
  for (int32_t size : {200, 200, 30, 510, 4, 3, 0}) {
    image = original;  // bright again for each size (same storage: no allocation)
    gfxSoftGlow(size);
  }
}

}  // namespace

int main() {
  if (!heapCountable()) {
    std::printf("no way to count the heap in use here\n");
    return kCannotCount;
  }

  // Every buffer up front: a large image (a 1080p frame) and two small ones.
  const Words large = brightImage(1920, 1080, 1);
  const Words small = brightImage(97, 61, 2);
  const Words other = brightImage(40, 70, 3);
  Words largeImage = large, smallImage = small, otherImage = other;
  Words refusedOffer(64, 0xA5A5A5A5u);

  {
    const char* workload = "a 1920 x 1080 image through every effect";
    const size_t before = heapInUse();
    if (initEffects(1920, 1080, largeImage.data()) != 1) {
      std::fprintf(stderr, "%s: initEffects refused it\n", workload);
      return 1;
    }
    expectHeapHolds(before, size_t{1920} * 1080 * 4, workload);
    glowAtSeveralSizes(largeImage, large);
    gfxSoftGlow(200);
    everyEffect();
    gfxSoftGlow(200);
    gfxDeInit();
    expectHeapBack(before, workload);
    gfxDeInit();
    expectHeapBack(before, "a second gfxDeInit");
  }

  {
    const char* workload = "refused attachments between effects";
    const size_t before = heapInUse();
    // Refused with nothing attached.
    expect(initEffects(0, 5, refusedOffer.data()) == 0, "a width of 0 was taken");
    expect(initEffects(8, 8, nullptr) == 0, "a null buffer was taken");
    {
      robustness::ScratchAllocatorHook failing(refuse);
      expect(initEffects(8, 8, refusedOffer.data()) == 0, "an image without scratch was taken");
    }
    expectHeapBack(before, "refused attachments with nothing attached");
    // Refused while an image with a kept glow table is attached: the
    // earlier attachment stays and is released in full.
    expect(initEffects(97, 61, smallImage.data()) == 1, "a 97 x 61 image was refused");
    gfxSoftGlow(40);
    {
      robustness::ScratchAllocatorHook failing(refuse);
      expect(initEffects(8, 8, refusedOffer.data()) == 0, "an image without scratch was taken");
    }
    expect(initEffects(-1, 8, refusedOffer.data()) == 0, "a negative width was taken");
    expect(initEffects(32768, 32768, refusedOffer.data()) == 0, "2^30 pixels were taken");
    gfxSoftGlow(40);
    gfxSoftGlow(12);
    // A glow whose table cannot be had works without one and keeps nothing.
    gfx::glow::setTableAllocatorForTesting(refuse);
    gfxSoftGlow(40);
    gfx::glow::setTableAllocatorForTesting(nullptr);
    gfxSoftGlow(40);
    gfxDeInit();
    expectHeapBack(before, workload);
  }

  {
    const char* workload = "re-attaching without a release in between";
    const size_t before = heapInUse();
    expect(initEffects(97, 61, smallImage.data()) == 1, "a 97 x 61 image was refused");
    gfxSoftGlow(60);
    gfxSoftGlow(60);
    // Another size, the same one again, then the first image again: each
    // replaces the scratch buffer, and each new size the table.
    expect(initEffects(40, 70, otherImage.data()) == 1, "a 40 x 70 image was refused");
    gfxSoftGlow(60);
    expect(initEffects(40, 70, otherImage.data()) == 1, "a 40 x 70 image was refused");
    gfxSoftGlow(60);
    gfxSharpen(3);
    expect(initEffects(97, 61, smallImage.data()) == 1, "a 97 x 61 image was refused");
    gfxSoftGlow(510);
    gfxDeInit();
    expectHeapBack(before, workload);
  }

  std::printf("memory after release: %d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
