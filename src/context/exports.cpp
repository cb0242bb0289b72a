// The 21 exported functions: each forwards to the one context, behind the
// ready guard except where the interface says otherwise.
#include "context/effect_context.h"
#include "gfxeffects.h"

namespace {

gfx::EffectContext& ctx() { return gfx::theContext(); }
bool attached() { return gfx::theContext().ready != 0; }

}  // namespace

extern "C" {

int32_t initEffects(int32_t width, int32_t height, uint32_t* pixels) {
  return ctx().init(width, height, pixels);
}

void gfxDeInit(void) {
  if (attached()) ctx().deInit();
}

void gfxCls(void) {
  if (attached()) ctx().cls();
}

void gfxFill(uint32_t value) {
  if (attached()) ctx().fill(value);
}

void gfxColorAnd(uint32_t mask) {
  if (attached()) ctx().colorAnd(mask);
}

// No guard: acts on the last attached buffer even after gfxDeInit.
void gfxInvert(void) { ctx().invert(); }

void gfxPruneColor(int32_t bits) {
  if (attached()) ctx().pruneColor(bits);
}

// No guard, like gfxInvert.
void gfxBrightness(int32_t delta) { ctx().brightness(delta); }

// No guard, like gfxInvert.
void gfxContrast(float amount) { ctx().contrast(amount); }

// No guard, like gfxInvert.
void gfxGrayscale(void) { ctx().grayscale(); }

void gfxSephia(void) {
  if (attached()) ctx().sephia();
}

void gfxRGBNoise(int32_t level, float seed) {
  if (attached()) ctx().rgbNoise(level, seed);
}

void gfxFlipH(void) {
  if (attached()) ctx().flipH();
}

void gfxFlipV(void) {
  if (attached()) ctx().flipV();
}

void gfxFlipHV(void) {
  if (attached()) ctx().flipHV();
}

void gfxBlur(int32_t passes) {
  if (attached()) ctx().blur(passes);
}

void gfxSharpen(int32_t passes) {
  if (attached()) ctx().sharpen(passes);
}

void gfxEmboss(void) {
  if (attached()) ctx().emboss();
}

void gfxSobelGradient(void) {
  if (attached()) ctx().sobelGradient();
}

void gfxSoftGlow(int32_t size) {
  if (attached()) ctx().softGlow(size);
}

void gfxMonochrome(void) {
  if (attached()) ctx().monochrome();
}

}  // extern "C"
