// A second, deliberately plain implementation of every effect, used only by
// the tests to cross-check the library. It shares no code with the library:
// each function is written for obviousness, not speed, so that a difference
// between the two points at a real fault rather than at a shared mistake.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace reference {

// A width x height image, row-major, pixel (x, y) at y * width + x.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t& at(int x, int y);
  uint32_t at(int x, int y) const;
};

// Builds an image of the given size with every word set to `fill`.
Image makeImage(int width, int height, uint32_t fill = 0);

void cls(Image& image);
void fill(Image& image, uint32_t value);
void colorAnd(Image& image, uint32_t mask);
void invert(Image& image);
void pruneColor(Image& image, int bits);

void brightness(Image& image, int delta);
void contrast(Image& image, float amount);
void grayscale(Image& image);
void sephia(Image& image);

// The unsigned generator seed that a noise seed argument stands for.
uint32_t noiseSeed(float seed);
void rgbNoise(Image& image, int level, float seed);
// The same noise with the numbers supplied by the caller, one per call of
// `draw`, so that tests can script exactly which pixels are picked.
void rgbNoise(Image& image, int level, const std::function<int32_t()>& draw);

void flipH(Image& image);
void flipV(Image& image);
void flipHV(Image& image);

// blur and sharpen return how many passes they ran. They stop early once a
// pass leaves every word as it was (every later pass would then do the same),
// so a result below `passes` means the image has settled.
int blur(Image& image, int passes);
int sharpen(Image& image, int passes);
void emboss(Image& image);
void sobelGradient(Image& image);
void softGlow(Image& image, int size);
void monochrome(Image& image);

// The soft glow's weight table for radius r >= 1: (2r) x (2r) entries, the
// entry for offset (dx, dy) at row dy + r, column dx + r.
std::vector<int> glowStamp(int radius);

// The pseudo-random sequence that the noise is drawn from (the additive
// feedback generator with a 31-word state that glibc's srand/rand use).
class GlibcRandom {
public:
  explicit GlibcRandom(uint32_t seed);
  // The next number, 0 .. 2^31 - 1.
  int32_t next();

private:
  // Every state word produced so far, r_0 first; kept whole because the
  // recurrence is easiest to read with plain indices.
  std::vector<uint32_t> r_;
  std::size_t drawn_ = 0;
};

// True when long double carries a 64-bit significand, the precision that the
// contrast arithmetic is defined in. Elsewhere the contrast-based effects
// cannot be reproduced by this reference.
bool hasExtendedPrecision();

}  // namespace reference
