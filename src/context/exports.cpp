// The 21 exported functions: each forwards to the one context, behind the
// ready guard except where the interface says otherwise.
#include "context/effect_context.h"
#include "gfxeffects.h"

namespace {

gfx::EffectContext& ctx() { return gfx::theContext(); }
bool attached() { return gfx::theContext().ready != 0; }

}  // namespace

extern "C" {

int32_t GFXEFFECTS_CALL initEffects(int32_t width, int32_t height, uint32_t* pixels) {
  return ctx().init(width, height, pixels);
}

void GFXEFFECTS_CALL gfxDeInit(void) {
  if (attached()) ctx().deInit();
}

void GFXEFFECTS_CALL gfxCls(void) {
  if (attached()) ctx().cls();
}

void GFXEFFECTS_CALL gfxFill(uint32_t value) {
  if (attached()) ctx().fill(value);
}

void GFXEFFECTS_CALL gfxColorAnd(uint32_t mask) {
  if (attached()) ctx().colorAnd(mask);
}

// No guard: acts on the last attached buffer even after gfxDeInit.
void GFXEFFECTS_CALL gfxInvert(void) { ctx().invert(); }

void GFXEFFECTS_CALL gfxPruneColor(int32_t bits) {
  if (attached()) ctx().pruneColor(bits);
}

// No guard, like gfxInvert.
void GFXEFFECTS_CALL gfxBrightness(int32_t delta) { ctx().brightness(delta); }

// No guard, like gfxInvert.
void GFXEFFECTS_CALL gfxContrast(float amount) { ctx().contrast(amount); }

// No guard, like gfxInvert.
void GFXEFFECTS_CALL gfxGrayscale(void) { ctx().grayscale(); }

void GFXEFFECTS_CALL gfxSephia(void) {
  if (attached()) ctx().sephia();
}

void GFXEFFECTS_CALL gfxRGBNoise(int32_t level, float seed) {
  if (attached()) ctx().rgbNoise(level, seed);
}

void GFXEFFECTS_CALL gfxFlipH(void) {
  if (attached()) ctx().flipH();
}

void GFXEFFECTS_CALL gfxFlipV(void) {
  if (attached()) ctx().flipV();
}

void GFXEFFECTS_CALL gfxFlipHV(void) {
  if (attached()) ctx().flipHV();
}

void GFXEFFECTS_CALL gfxBlur(int32_t passes) {
  if (attached()) ctx().blur(passes);
}

void GFXEFFECTS_CALL gfxSharpen(int32_t passes) {
  if (attached()) ctx().sharpen(passes);
}

void GFXEFFECTS_CALL gfxEmboss(void) {
  if (attached()) ctx().emboss();
}

void GFXEFFECTS_CALL gfxSobelGradient(void) {
  if (attached()) ctx().sobelGradient();
}

void GFXEFFECTS_CALL gfxSoftGlow(int32_t size) {
  if (attached()) ctx().softGlow(size);
}

void GFXEFFECTS_CALL gfxMonochrome(void) {
  if (attached()) ctx().monochrome();
}

}  // extern "C"
