// The one image context: the attached buffer, its scratch buffer and one
// member operation per export. Member operations never test `ready`; the
// exported forwarders do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pixel.h"

namespace gfx {

class EffectContext {
public:
  int32_t init(int32_t width, int32_t height, Pixel* pixels);
  void deInit();

  void cls();
  void fill(uint32_t value);
  void colorAnd(uint32_t mask);
  void invert();
  void pruneColor(int32_t bits);

  void brightness(int32_t delta);
  void contrast(float amount);
  void grayscale();
  void sephia();
  void rgbNoise(int32_t level, float seed);

  void flipH();
  void flipV();
  void flipHV();

  void blur(int32_t passes);
  void sharpen(int32_t passes);
  void emboss();
  void sobelGradient();
  void softGlow(int32_t size);
  void monochrome();

  // Zero-initialised at load; no constructor runs, so these stay public data
  // and the class stays an aggregate that can be constant-initialised.
  Pixel* pixels;
  Pixel* scratch;
  int32_t width;
  int32_t height;
  int32_t pixelCount;
  int32_t ready;
};

// The process-wide context that every export works on.
EffectContext& theContext();

// Test hook: the allocator that `init` uses for the scratch buffer, so that
// tests can make it fail. It must return null or memory that free()
// releases; null as the hook restores malloc.
using ScratchAllocator = void* (*)(size_t bytes);
void setScratchAllocatorForTesting(ScratchAllocator allocator);

}  // namespace gfx
