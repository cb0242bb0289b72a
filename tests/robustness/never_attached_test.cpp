// Before the first initEffects the context holds no buffer at all: every
// export, with every hostile argument, must do nothing (the unguarded four
// visit no pixel, since pixelCount is 0), refused attachments must not
// allocate, and the first real attachment must then work normally. This
// state exists only in a fresh process, hence a program of its own.
#include <climits>
#include <cstdio>
#include <vector>

#include "effect_calls.h"
#include "gfxeffects.h"
#include "robustness_support.h"

namespace {

int allocations = 0;

void* countingAllocator(size_t) {
  ++allocations;
  return nullptr;
}

}  // namespace

int main() {
  using namespace robustness;
  int failed = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failed;
    }
  };

  gfxDeInit();
  for (const EffectCall& call : allCalls()) call.onLibrary();
  gfxDeInit();

  {
    ScratchAllocatorHook counting(countingAllocator);
    for (int32_t w : hostileIntegers())
      for (int32_t h : hostileIntegers()) {
        std::vector<uint32_t> offered(4, 0xA5A5A5A5u);
        if (w == 1 && h == 1) continue;
        check(initEffects(w, h, offered.data()) == 0, "a hostile size was accepted");
        check(initEffects(w, h, nullptr) == 0, "a null buffer was accepted");
        for (const EffectCall& call : allCalls()) call.onLibrary();
        check(offered == std::vector<uint32_t>(4, 0xA5A5A5A5u), "a refused buffer was written");
      }
    check(allocations == 0, "a refused size reached the scratch allocator");
    std::vector<uint32_t> one(1, 0x12345678u);
    check(initEffects(1, 1, one.data()) == 0, "1 x 1 was attached without its scratch buffer");
    check(allocations == 1, "1 x 1 did not ask for its scratch buffer");
    gfxInvert();
    check(one[0] == 0x12345678u, "gfxInvert reached a buffer whose attachment failed");
  }

  std::vector<uint32_t> image = {0x00010203u, 0x00040506u, 0x00070809u};
  check(initEffects(3, 1, image.data()) == 1, "the first real attachment was refused");
  gfxFlipH();
  gfxDeInit();
  check(image == std::vector<uint32_t>{0x00070809u, 0x00040506u, 0x00010203u}, "the first real attachment does not work");

  std::printf("never attached: %d failed\n", failed);
  return failed == 0 ? 0 : 1;
}
