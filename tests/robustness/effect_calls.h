// The 19 effect exports as data: one call of an export with its arguments,
// which can be made on the library or on the plain reference, and for every
// export the argument values a host's users might type, hostile ones first.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "reference/reference.h"

namespace robustness {

enum class Effect {
  Cls,
  Fill,
  ColorAnd,
  Invert,
  PruneColor,
  Brightness,
  Contrast,
  Grayscale,
  Sephia,
  RGBNoise,
  FlipH,
  FlipV,
  FlipHV,
  Blur,
  Sharpen,
  Emboss,
  SobelGradient,
  SoftGlow,
  Monochrome,
};

struct EffectInfo {
  Effect effect;
  const char* exportName;
  // Does nothing while no image is attached.
  bool guarded;
  // Runs the contrast curve, which the reference reproduces only where long
  // double has a 64-bit significand.
  bool usesContrast;
};

// Test parameters print as the export's name.
inline void PrintTo(const EffectInfo& info, std::ostream* os) { *os << info.exportName; }

const std::vector<EffectInfo>& allEffects();
const EffectInfo& infoOf(Effect effect);

struct EffectCall {
  Effect effect;
  int32_t integer = 0;  // bits, delta, level, passes or size
  uint32_t word = 0;    // value or mask
  float real = 0.0f;    // amount or seed

  void onLibrary() const;
  void onReference(reference::Image& image) const;
  // False where the reference cannot reproduce this call on this platform.
  bool referenceApplies() const;
  // The call as C source, the same text on every platform.
  std::string text() const;
};

// Integers every integer argument must survive.
const std::vector<int32_t>& hostileIntegers();
// Floats every float argument must survive.
const std::vector<float>& hostileFloats();

// Every export called with every hostile value of each argument, and with
// the values at which its behaviour changes.
std::vector<EffectCall> callsOf(Effect effect);
std::vector<EffectCall> allCalls();

std::string floatText(float value);

}  // namespace robustness
