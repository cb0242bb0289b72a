/*
 * Turns an effect and its argument fields into a call on the library, the matching call on the
 * reference, or C source text, and builds the argument lists that tests sweep. A table holds the
 * facts about each export; infoOf reads it for the text and for deciding whether the reference can
 * be compared. callsOf joins the shared hostile values with values particular to one effect, and
 * allCalls strings those lists together in table order. A call holds no image: onLibrary relies on
 * what initEffects attached, while onReference changes the image passed in.
 */
#include "effect_calls.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "gfxeffects.h"
#include "support/settle_deadline.h"

namespace robustness {

const std::vector<EffectInfo>& allEffects() {
  // Rows must stand in the order of the Effect enumerators, because infoOf uses the enumerator as
  // an index: Effect::Invert has the value 3 and must find its row fourth. A row out of place
  // would give an effect another's name and flags without any error.
  static const std::vector<EffectInfo> effects = {
      {Effect::Cls, "gfxCls", true, false},
      {Effect::Fill, "gfxFill", true, false},
      {Effect::ColorAnd, "gfxColorAnd", true, false},
      {Effect::Invert, "gfxInvert", false, false},
      {Effect::PruneColor, "gfxPruneColor", true, false},
      {Effect::Brightness, "gfxBrightness", false, false},
      {Effect::Contrast, "gfxContrast", false, true},
      {Effect::Grayscale, "gfxGrayscale", false, false},
      {Effect::Sephia, "gfxSephia", true, false},
      {Effect::RGBNoise, "gfxRGBNoise", true, false},
      {Effect::FlipH, "gfxFlipH", true, false},
      {Effect::FlipV, "gfxFlipV", true, false},
      {Effect::FlipHV, "gfxFlipHV", true, false},
      {Effect::Blur, "gfxBlur", true, false},
      {Effect::Sharpen, "gfxSharpen", true, false},
      {Effect::Emboss, "gfxEmboss", true, false},
      {Effect::SobelGradient, "gfxSobelGradient", true, true},
      {Effect::SoftGlow, "gfxSoftGlow", true, false},
      {Effect::Monochrome, "gfxMonochrome", true, true},
  };
  return effects;
}

const EffectInfo& infoOf(Effect effect) { return allEffects()[static_cast<size_t>(effect)]; }

// There is no default case, so an enumerator added without a case here would make the call do
// nothing. Fields the export does not take are ignored.
void EffectCall::onLibrary() const {
  switch (effect) {
    case Effect::Cls: gfxCls(); break;
    case Effect::Fill: gfxFill(word); break;
    case Effect::ColorAnd: gfxColorAnd(word); break;
    case Effect::Invert: gfxInvert(); break;
    case Effect::PruneColor: gfxPruneColor(integer); break;
    case Effect::Brightness: gfxBrightness(integer); break;
    case Effect::Contrast: gfxContrast(real); break;
    case Effect::Grayscale: gfxGrayscale(); break;
    case Effect::Sephia: gfxSephia(); break;
    case Effect::RGBNoise: gfxRGBNoise(integer, real); break;
    case Effect::FlipH: gfxFlipH(); break;
    case Effect::FlipV: gfxFlipV(); break;
    case Effect::FlipHV: gfxFlipHV(); break;
    // Blur and sharpen hand the export, the pass count and a name to runPasses; every other export
    // is called directly.
    case Effect::Blur: gfxtest::runPasses(gfxBlur, integer, "gfxBlur"); break;
    case Effect::Sharpen: gfxtest::runPasses(gfxSharpen, integer, "gfxSharpen"); break;
    case Effect::Emboss: gfxEmboss(); break;
    case Effect::SobelGradient: gfxSobelGradient(); break;
    case Effect::SoftGlow: gfxSoftGlow(integer); break;
    case Effect::Monochrome: gfxMonochrome(); break;
  }
}

// Each case must use the same argument fields as its twin in onLibrary, since tests compare the
// two results word for word.
void EffectCall::onReference(reference::Image& image) const {
  switch (effect) {
    case Effect::Cls: reference::cls(image); break;
    case Effect::Fill: reference::fill(image, word); break;
    case Effect::ColorAnd: reference::colorAnd(image, word); break;
    case Effect::Invert: reference::invert(image); break;
    case Effect::PruneColor: reference::pruneColor(image, integer); break;
    case Effect::Brightness: reference::brightness(image, integer); break;
    case Effect::Contrast: reference::contrast(image, real); break;
    case Effect::Grayscale: reference::grayscale(image); break;
    case Effect::Sephia: reference::sephia(image); break;
    case Effect::RGBNoise: reference::rgbNoise(image, integer, real); break;
    case Effect::FlipH: reference::flipH(image); break;
    case Effect::FlipV: reference::flipV(image); break;
    case Effect::FlipHV: reference::flipHV(image); break;
    case Effect::Blur: reference::blur(image, integer); break;
    case Effect::Sharpen: reference::sharpen(image, integer); break;
    case Effect::Emboss: reference::emboss(image); break;
    case Effect::SobelGradient: reference::sobelGradient(image); break;
    case Effect::SoftGlow: reference::softGlow(image, integer); break;
    case Effect::Monochrome: reference::monochrome(image); break;
  }
}

bool EffectCall::referenceApplies() const {
  // A NaN amount leaves the image alone, which needs no extended precision.
  if (effect == Effect::Contrast && std::isnan(real)) return true;
  // An effect not marked usesContrast gives true without asking about the platform; for the marked
  // ones the answer is that of hasExtendedPrecision.
  return !infoOf(effect).usesContrast || reference::hasExtendedPrecision();
}

std::string floatText(float value) {
  // NaN equals nothing, so none of the comparisons below could catch it, and printf spells it
  // differently from platform to platform.
  if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
  if (std::isinf(value)) return value < 0 ? "-INFINITY" : "INFINITY";
  if (value == FLT_MAX) return "FLT_MAX";
  if (value == -FLT_MAX) return "-FLT_MAX";
  if (value == FLT_MIN) return "FLT_MIN";
  if (value == std::numeric_limits<float>::denorm_min()) return "FLT_TRUE_MIN";
  if (value == -std::numeric_limits<float>::denorm_min()) return "-FLT_TRUE_MIN";
  // -0.0f == 0.0f holds, so only the sign bit tells the two zeros apart.
  if (value == 0.0f) return std::signbit(value) ? "-0.0f" : "0.0f";
  char text[32];
  // Nine significant digits are enough to read back exactly the same float.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string s = text;
  // 40 prints as "40", and 40f is not valid C, so it becomes 40.0f; 3e9 prints as "3e+09" and
  // needs only the suffix.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

namespace {

std::string integerText(int32_t value) {
  // In C, -2147483648 is a minus sign applied to a constant too large for a 32-bit int, so the
  // limit is written by name.
  if (value == INT32_MIN) return "INT_MIN";
  if (value == INT32_MAX) return "INT_MAX";
  return std::to_string(value);
}

std::string wordText(uint32_t value) {
  char text[16];
  // The prefix, eight digits, the suffix and the terminator take 12 of the 16 bytes.
  std::snprintf(text, sizeof text, "0x%08Xu", value);
  return text;
}

}  // namespace

std::string EffectCall::text() const {
  const std::string name = infoOf(effect).exportName;
  switch (effect) {
    case Effect::Fill:
    case Effect::ColorAnd: return name + "(" + wordText(word) + ")";
    case Effect::PruneColor:
    case Effect::Brightness:
    case Effect::Blur:
    case Effect::Sharpen:
    case Effect::SoftGlow: return name + "(" + integerText(integer) + ")";
    case Effect::Contrast: return name + "(" + floatText(real) + ")";
    case Effect::RGBNoise: return name + "(" + integerText(integer) + ", " + floatText(real) + ")";
    // An effect that takes arguments needs a case above, or its text would leave them out.
    default: return name + "()";
  }
}

const std::vector<int32_t>& hostileIntegers() {
  static const std::vector<int32_t> values = {INT32_MIN, -1, 0, 1, INT32_MAX};
  return values;
}

const std::vector<float>& hostileFloats() {
  static const std::vector<float> values = {
      0.0f,
      -0.0f,
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN(),
      FLT_MAX,
      -FLT_MAX,
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
  };
  return values;
}

namespace {

// Hostile values come first and nothing is removed, so a notable value that repeats a hostile one
// would be called twice.
std::vector<int32_t> withHostileIntegers(std::vector<int32_t> notable) {
  std::vector<int32_t> values = hostileIntegers();
  values.insert(values.end(), notable.begin(), notable.end());
  return values;
}

std::vector<float> withHostileFloats(std::vector<float> notable) {
  std::vector<float> values = hostileFloats();
  values.insert(values.end(), notable.begin(), notable.end());
  return values;
}

}  // namespace

std::vector<EffectCall> callsOf(Effect effect) {
  std::vector<EffectCall> calls;
  switch (effect) {
    case Effect::Fill:
    case Effect::ColorAnd:
      for (uint32_t w : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0x00FFFFFFu})
        calls.push_back({effect, 0, w, 0.0f});
      break;
    case Effect::PruneColor:
      // 31 is the last valid shift count for a 32-bit word and 32 the first invalid one; -29 and
      // 35 both leave 3 when cut to their low five bits.
      for (int32_t v : withHostileIntegers({-29, 4, 7, 8, 31, 32, 35})) calls.push_back({effect, v, 0, 0.0f});
      break;
    case Effect::Brightness:
      for (int32_t v : withHostileIntegers({-1000, -128, -127, 127, 128, 300})) calls.push_back({effect, v, 0, 0.0f});
      break;
    case Effect::Contrast:
      for (float v : withHostileFloats({FLT_MIN, -300.0f, -200.0f, -100.0f, -50.5f, 2.0f, 40.0f, 100.0f, 10000.0f, 1e30f}))
        calls.push_back({effect, 0, 0, v});
      break;
    // At level 234 the divisor 255 - (level + 20) is down to 1; at INT32_MAX, from the hostile
    // list, level + 20 itself does not fit in 32 bits.
    case Effect::RGBNoise: {
      // -(2^31 - 235) is the first level whose pick divisor 255 - (level + 20)
      // no longer fits in 32 bits; -21 to -19 give an increment range of 0.
      const std::vector<int32_t> levels =
          withHostileIntegers({-2147483413, -2147483412, -100, -23, -22, -21, -20, -19, 100, 233, 234});
      // Times 10000, the first seed is the largest product below 2^63 and the
      // second the smallest at or above it; 3e9 needs its low 32 bits taken.
      const std::vector<float> seeds =
          withHostileFloats({0.7f, -0.5f, 0x1.a36e2ep+49f, 0x1.a36e30p+49f, 3e9f, -3e9f});
      // Every level meets every seed: 16 levels by 16 seeds make 256 calls, so one more value in
      // either list adds 16.
      for (int32_t level : levels)
        for (float seed : seeds) calls.push_back({effect, level, 0, seed});
      break;
    }
    case Effect::Blur:
    case Effect::Sharpen:
      for (int32_t v : withHostileIntegers({2, 3, 7})) calls.push_back({effect, v, 0, 0.0f});
      break;
    case Effect::SoftGlow:
      for (int32_t v : withHostileIntegers({-2, 2, 3, 4, 5, 16, 17, 40, 509, 510, 511}))
        calls.push_back({effect, v, 0, 0.0f});
      break;
    // An export without arguments needs one call with its fields at zero. A new effect that takes
    // arguments would also land here until it has its own case.
    default:
      calls.push_back({effect, 0, 0, 0.0f});
      break;
  }
  return calls;
}

std::vector<EffectCall> allCalls() {
  std::vector<EffectCall> calls;
  for (const EffectInfo& e : allEffects()) {
    const std::vector<EffectCall> some = callsOf(e.effect);
    calls.insert(calls.end(), some.begin(), some.end());
  }
  return calls;
}

}  // namespace robustness
