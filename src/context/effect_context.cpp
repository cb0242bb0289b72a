#include "context/effect_context.h"

#include <cstdlib>
#include <type_traits>

#include "filters/soft_glow_tiles.h"

namespace gfx {
namespace {

// Constant-initialised: loading the library runs none of its code.
constinit EffectContext context{};
constinit ScratchAllocator scratchAllocator = nullptr;

static_assert(std::is_trivially_destructible_v<EffectContext>,
              "unloading the library must run no destructor");

// pixelCount and the scratch size in bytes are 32-bit quantities.
constexpr int64_t kMaxPixelCount = int64_t{1} << 30;

void* allocateScratch(size_t bytes) {
  return scratchAllocator ? scratchAllocator(bytes) : std::malloc(bytes);
}

}  // namespace

EffectContext& theContext() { return context; }

void setScratchAllocatorForTesting(ScratchAllocator allocator) { scratchAllocator = allocator; }

int32_t EffectContext::init(int32_t newWidth, int32_t newHeight, Pixel* newPixels) {
  if (newWidth <= 0 || newHeight <= 0 || newPixels == nullptr) return 0;
  const int64_t count = int64_t{newWidth} * int64_t{newHeight};
  if (count >= kMaxPixelCount) return 0;
  // Allocate before changing anything, so that a failure leaves any earlier
  // attachment working.
  auto* newScratch = static_cast<Pixel*>(allocateScratch(static_cast<size_t>(count) * sizeof(Pixel)));
  if (newScratch == nullptr) return 0;
  if (ready) std::free(scratch);
  glow::releaseKeptTable();
  pixels = newPixels;
  width = newWidth;
  height = newHeight;
  pixelCount = static_cast<int32_t>(count);
  scratch = newScratch;
  ready = 1;
  return 1;
}

void EffectContext::deInit() {
  std::free(scratch);
  scratch = nullptr;
  glow::releaseKeptTable();
  ready = 0;
}

}  // namespace gfx
