/*
 * Applies each image effect in place to a row-major vector of 32-bit words, written for plainness
 * rather than speed. Effects that compute on channels split a word with red, green and blue, work
 * in int or wider, clamp where a result can leave 0..255, and rebuild it with pack. Flips, fills
 * and masks act on whole words instead, so the top byte follows different rules from one effect to
 * the next. The contrast curve also runs as the first step of sobelGradient and monochrome, and
 * blur and sharpen share one loop that stops when a pass changes nothing. Noise pulls its numbers
 * one call at a time, so the order of draws is part of the result.
 */
#include "reference/reference.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace reference {

namespace {

int red(uint32_t word) { return static_cast<int>((word >> 16) & 0xFFu); }
int green(uint32_t word) { return static_cast<int>((word >> 8) & 0xFFu); }
int blue(uint32_t word) { return static_cast<int>(word & 0xFFu); }

// Channel values must already lie in 0..255; the top byte comes out 0.
uint32_t pack(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

int atMost255(int value) { return value > 255 ? 255 : value; }
int within0To255(int value) { return value < 0 ? 0 : atMost255(value); }

// Multiplying by 0x010101 copies the level into all three channel bytes, so 0x40 gives 0x404040.
// The level must lie in 0..255, or it carries into the next byte.
uint32_t grey(int level) { return static_cast<uint32_t>(level) * 0x010101u; }

// Nothing is range-checked here, so callers wrap or test coordinates first. Both factors are
// widened before the multiplication, which keeps the product out of int.
std::size_t indexOf(const Image& image, int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
         static_cast<std::size_t>(x);
}

// Floor modulo: the result is always in 0 .. divisor - 1.
int wrap(int value, int divisor) { return ((value % divisor) + divisor) % divisor; }

}  // namespace

uint32_t& Image::at(int x, int y) { return pixels[indexOf(*this, x, y)]; }
uint32_t Image::at(int x, int y) const { return pixels[indexOf(*this, x, y)]; }

Image makeImage(int width, int height, uint32_t fillWord) {
  Image image;
  image.width = width;
  image.height = height;
  // Negative sizes would turn into enormous unsigned counts, so both must be zero or more.
  image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fillWord);
  return image;
}

// ---------------------------------------------------------------------------
// Clear, fill and bit operations

void cls(Image& image) {
  for (uint32_t& word : image.pixels) word = 0;
}

void fill(Image& image, uint32_t value) {
  for (uint32_t& word : image.pixels) word = value;
}

void colorAnd(Image& image, uint32_t mask) {
  for (uint32_t& word : image.pixels) word = word & mask;
}

void invert(Image& image) {
  // Only the low 24 bits flip. The top byte survives, and a second call restores the image.
  for (uint32_t& word : image.pixels) word = word ^ 0x00FFFFFFu;
}

void pruneColor(Image& image, int bits) {
  // The shift count is taken modulo 32, so 33 acts as 1 and -1 as 31. Counts from 8 to 31 clear
  // every channel. With 3 bits, 183 becomes 22 after the right shift and 176 after the left one.
  const unsigned k = static_cast<unsigned>(bits) & 31u;
  auto prune = [k](int channel) {
    const unsigned kept = (static_cast<unsigned>(channel) >> k) & 0xFFu;
    return static_cast<int>((kept << k) & 0xFFu);
  };
  for (uint32_t& word : image.pixels) word = pack(prune(red(word)), prune(green(word)), prune(blue(word)));
}

// ---------------------------------------------------------------------------
// Tone adjustments

void brightness(Image& image, int delta) {
  // Limiting delta before the additions keeps them from overflowing int. The range is symmetric,
  // so -128 becomes -127.
  if (delta > 127) delta = 127;
  if (delta <= -128) delta = -127;
  for (uint32_t& word : image.pixels) {
    word = pack(within0To255(red(word) + delta), within0To255(green(word) + delta),
                within0To255(blue(word) + delta));
  }
}

namespace {

// One channel through the contrast curve. Every step is its own statement so
// that each one is rounded to long double, in this order and no other.
int contrastChannel(int n, long double k) {
  long double t = static_cast<long double>(n) / 255.0L;
  t = t - 0.5L;
  t = t * k;
  t = t + 0.5L;
  const long double v = t * 255.0L;
  // Clamping comes before the cast because converting an out-of-range value to int is undefined.
  // Even an infinite k is handled: t would be zero only for n = 127.5, so infinity times zero, a
  // NaN, cannot arise.
  if (v > 255.0L) return 255;
  if (v < 0.0L) return 0;
  return static_cast<int>(v);  // truncation toward zero
}

}  // namespace

void contrast(Image& image, float amount) {
  // A NaN amount has no meaningful curve; the image is left exactly alone.
  if (std::isnan(amount)) return;
  const long double shifted = static_cast<long double>(amount) + 100.0L;
  const long double ratio = shifted / 100.0L;
  // The ratio is rounded to float before it is squared in long double, and skipping that rounding
  // can change results. Amount 100 gives f = 2 and k = 4, so channel 100 maps to 17.5 and is
  // stored as 17. Amount -100 gives k = 0 and turns every channel into 127.
  const float f = static_cast<float>(ratio);
  const long double k = static_cast<long double>(f) * static_cast<long double>(f);
  for (uint32_t& word : image.pixels) {
    const int r = contrastChannel(red(word), k);
    const int g = contrastChannel(green(word), k);
    const int b = contrastChannel(blue(word), k);
    word = pack(r, g, b);
  }
}

void grayscale(Image& image) {
  for (uint32_t& word : image.pixels) word = grey((red(word) + green(word) + blue(word)) / 3);
}

namespace {

// a*x + b*y + c*z with every product and both sums rounded to long double,
// the first two terms added first; truncated toward zero.
long long sepiaRow(double a, long long x, double b, long long y, double c, long long z) {
  const long double first = static_cast<long double>(a) * static_cast<long double>(x);
  const long double second = static_cast<long double>(b) * static_cast<long double>(y);
  const long double third = static_cast<long double>(c) * static_cast<long double>(z);
  const long double firstTwo = first + second;
  const long double all = firstTwo + third;
  return static_cast<long long>(all);
}

}  // namespace

void sephia(Image& image) {
  for (uint32_t& word : image.pixels) {
    const long long r = red(word);
    const long long g = green(word);
    const long long b = blue(word);
    // Each row feeds the unclamped new values of the rows above it.
    const long long r1 = sepiaRow(0.393, r, 0.769, g, 0.189, b);
    // The new red stands in for the old one here, and the next row uses both new values. For a
    // pixel of 100, 100, 100 the rows give 135, then 132, then 120.
    const long long g1 = sepiaRow(0.349, r1, 0.686, g, 0.168, b);
    const long long b1 = sepiaRow(0.272, r1, 0.534, g1, 0.131, b);
    // No lower clamp is needed, since all weights and inputs are non-negative.
    word = pack(static_cast<int>(r1 > 255 ? 255 : r1), static_cast<int>(g1 > 255 ? 255 : g1),
                static_cast<int>(b1 > 255 ? 255 : b1));
  }
}

// ---------------------------------------------------------------------------
// RGB noise

uint32_t noiseSeed(float seed) {
  const double product = static_cast<double>(seed) * 10000.0;  // exact
  const double lowest = -9223372036854775808.0;                // -2^63
  const double pastHighest = 9223372036854775808.0;            // 2^63
  // The test is written as a negated range so that NaN, which fails both comparisons, also ends up
  // here. It must precede the cast, which is undefined outside the 64-bit range.
  if (!(product >= lowest && product < pastHighest)) return 0;  // also NaN
  const long long truncated = static_cast<long long>(product);
  // Negative products wrap modulo 2^32: -0.5 gives -5000 and so 4294962296.
  return static_cast<uint32_t>(static_cast<unsigned long long>(truncated) & 0xFFFFFFFFull);
}

GlibcRandom::GlibcRandom(uint32_t seed) {
  // A zero seed would make every state word zero, and the recurrence would then yield zeros for
  // ever.
  if (seed == 0) seed = 1;
  const long long modulus = 2147483647;  // 2^31 - 1
  r_.push_back(seed);
  long long previous = static_cast<int32_t>(seed);  // the seed read as signed
  for (int k = 1; k <= 30; ++k) {
    long long next = (16807 * previous) % modulus;
    // The remainder takes the sign of the dividend, so a seed with its top bit set can give a
    // negative value. For 0xFFFFFFFF, read as -1, the first step gives -16807, which becomes
    // 2147466840. Later steps start from a non-negative value.
    if (next < 0) next += modulus;
    r_.push_back(static_cast<uint32_t>(next));
    previous = next;
  }
  r_.push_back(r_[0]);  // r_31
  r_.push_back(r_[1]);  // r_32
  r_.push_back(r_[2]);  // r_33
}

int32_t GlibcRandom::next() {
  // The constructor leaves 34 words. The next 310, r_34 to r_343, are produced but not handed out,
  // so the first number comes from r_344.
  const std::size_t wanted = 344 + drawn_;
  while (r_.size() <= wanted) {
    const std::size_t i = r_.size();
    r_.push_back(r_[i - 3] + r_[i - 31]);  // unsigned: wraps modulo 2^32
  }
  ++drawn_;
  // Dropping the lowest bit keeps the result within 0 .. 2^31 - 1.
  return static_cast<int32_t>(r_[wanted] >> 1);
}

void rgbNoise(Image& image, int level, const std::function<int32_t()>& draw) {
  // 64-bit so that no level overflows.
  long long strength = static_cast<long long>(level) + 20;
  // The cap keeps the divisor at 1 or more, where every pixel is picked. Level 0 gives strength
  // 20, divisor 235 and range 10; level 100 gives 120, 135 and 60.
  if (strength > 254) strength = 254;
  const long long pickDivisor = 255 - strength;
  const long long incrementRange = strength / 2;

  auto increment = [&]() -> long long {
    draw();  // discarded
    const long long number = draw();
    // A range of 0 leaves nothing to draw from: the numbers are still
    // consumed, the increment is 0.
    if (incrementRange == 0) return 0;
    // A negative range, from a level below -21, still gives increments from 0 up to one less than
    // its magnitude, because the remainder follows the sign of number.
    return number % incrementRange;  // non-negative: number is non-negative
  };
  auto addClamped = [](int channel, long long add) {
    const long long sum = channel + add;
    return static_cast<int>(sum > 255 ? 255 : sum);
  };

  for (uint32_t& word : image.pixels) {
    const long long pick = draw();
    // An unpicked pixel uses one number and keeps its whole word, top byte included. A picked one
    // uses seven: this one and two for each channel.
    if (pick % pickDivisor != 0) continue;
    const int r = red(word);
    const int g = green(word);
    const int b = blue(word);
    // The three draws are separate statements because the order in which function arguments are
    // evaluated is unspecified, and red, green and blue must draw in this order.
    const long long addRed = increment();
    const long long addGreen = increment();
    const long long addBlue = increment();
    word = pack(addClamped(r, addRed), addClamped(g, addGreen), addClamped(b, addBlue));
  }
}

void rgbNoise(Image& image, int level, float seed) {
  GlibcRandom generator(noiseSeed(seed));
  rgbNoise(image, level, [&generator]() { return generator.next(); });
}

// ---------------------------------------------------------------------------
// Flips

void flipH(Image& image) {
  // Reading from a copy matters: in place, the second half of each row would read pixels already
  // overwritten.
  const Image copy = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(image.width - 1 - x, y) = copy.at(x, y);
}

void flipV(Image& image) {
  const Image copy = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(x, image.height - 1 - y) = copy.at(x, y);
}

void flipHV(Image& image) {
  const Image copy = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.at(image.width - 1 - x, image.height - 1 - y) = copy.at(x, y);
}

// ---------------------------------------------------------------------------
// Neighbourhood filters

namespace {

// One blur sweep, in place: later pixels see the ones already rewritten.
void blurPass(Image& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The right and lower neighbours wrap to column 0 and row 0. As the sweep is in place, those
      // wrapped pixels have usually been rewritten already.
      const int xr = x + 1 < image.width ? x + 1 : 0;
      const int yb = y + 1 < image.height ? y + 1 : 0;
      const uint32_t a = image.at(x, y);
      const uint32_t b = image.at(xr, y);
      const uint32_t c = image.at(x, yb);
      const uint32_t d = image.at(xr, yb);
      // Four channels sum to at most 1020, and the shift brings that to 255, so no clamp is
      // needed.
      const int r = (red(a) + red(b) + red(c) + red(d)) >> 2;
      const int g = (green(a) + green(b) + green(c) + green(d)) >> 2;
      const int bl = (blue(a) + blue(b) + blue(c) + blue(d)) >> 2;
      image.at(x, y) = pack(r, g, bl);
    }
  }
}

// Over the 5 x 5 window the weights add up to 16 + 8 * 2 - 16 = 16, so dividing by 16 leaves a
// flat area's channels unchanged.
int sharpenWeight(int dx, int dy) {
  if (dx == 0 && dy == 0) return 16;
  if (std::abs(dx) <= 1 && std::abs(dy) <= 1) return 2;
  return -1;
}

// One sharpen pass, every output from the image as it was before the pass.
void sharpenPass(Image& image) {
  const Image before = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      int sumR = 0;
      int sumG = 0;
      int sumB = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          // In images narrower or lower than five pixels the window wraps onto itself and counts
          // some pixels more than once.
          const uint32_t n = before.at(wrap(x + dx, image.width), wrap(y + dy, image.height));
          const int w = sharpenWeight(dx, dy);
          sumR += w * red(n);
          sumG += w * green(n);
          sumB += w * blue(n);
        }
      }
      // Integer division truncates toward zero, as S * (1/16) converted to
      // an integer does; only then is the value clamped.
      image.at(x, y) = pack(within0To255(sumR / 16), within0To255(sumG / 16), within0To255(sumB / 16));
    }
  }
}

// The pass that changes nothing is included in the count, and zero or negative passes return 0.
// Whole words are compared, so a pass that merely clears top bytes counts as a change.
template <typename Pass>
int repeatUntilSettled(Image& image, int passes, Pass pass) {
  int ran = 0;
  for (int i = 0; i < passes; ++i) {
    const std::vector<uint32_t> before = image.pixels;
    pass(image);
    ++ran;
    if (image.pixels == before) break;
  }
  return ran;
}

}  // namespace

int blur(Image& image, int passes) { return repeatUntilSettled(image, passes, blurPass); }

int sharpen(Image& image, int passes) { return repeatUntilSettled(image, passes, sharpenPass); }

void emboss(Image& image) {
  for (int y = 0; y + 1 < image.height; ++y) {
    for (int x = 0; x + 1 < image.width; ++x) {
      const uint32_t p = image.at(x, y);
      // No copy is needed, because the pixel below and to the right is visited later and still
      // holds its old value. The last row and column have no such neighbour and stay untouched.
      const uint32_t q = image.at(x + 1, y + 1);
      const int r = atMost255(std::abs(red(p) - red(q)) + 128);
      const int g = atMost255(std::abs(green(p) - green(q)) + 128);
      const int b = atMost255(std::abs(blue(p) - blue(q)) + 128);
      image.at(x, y) = pack(r, g, b);
    }
  }
}

namespace {

// Gradient weights, indexed [dy][dx] from the window's top-left pixel.
constexpr int kVertical[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
constexpr int kHorizontal[3][3] = {{1, 0, -1}, {2, 0, -2}, {1, 0, -1}};

// The weights apply to whole 24-bit values, not to separate channels, so a difference in red
// outweighs one in blue. Cells outside the image add nothing, so even a flat image gets edges at
// the right and bottom: the last pixel p yields |-p| + |p| = 2p. The total stays below 2^28 and
// fits the caller's 32-bit cast.
long long gradientAt(const Image& image, int x, int y) {
  long long sumV = 0;
  long long sumH = 0;
  for (int dx = 0; dx < 3; ++dx) {
    for (int dy = 0; dy < 3; ++dy) {
      const int cx = x + dx;
      const int cy = y + dy;
      if (cx >= image.width || cy >= image.height) continue;  // no wrap-around
      const long long packed = image.at(cx, cy) & 0x00FFFFFFu;
      sumV += kVertical[dy][dx] * packed;
      sumH += kHorizontal[dy][dx] * packed;
    }
  }
  return std::llabs(sumV) + std::llabs(sumH);
}

}  // namespace

void sobelGradient(Image& image) {
  contrast(image, 100.0f);
  // Results go to a separate buffer so that each window sees contrasted pixels, not magnitudes
  // already computed.
  std::vector<uint32_t> magnitudes(image.pixels.size());
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      magnitudes[indexOf(image, x, y)] = static_cast<uint32_t>(gradientAt(image, x, y));
  image.pixels = magnitudes;
  // Only the magnitude's three low bytes count, whatever lies above them.
  for (uint32_t& word : image.pixels) word = grey((red(word) + green(word) + blue(word)) / 3);
}

namespace {

int integerSquareRoot(int value) {
  int root = 0;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

}  // namespace

// The radius must be at least 1, since it is a divisor. The weight peaks at the centre with the
// radius itself and falls towards the rim: for radius 2, row dy = 0 holds 0, 1, 2, 1.
std::vector<int> glowStamp(int radius) {
  const int side = 2 * radius;
  std::vector<int> stamp(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
  for (int dx = -radius; dx <= radius - 1; ++dx) {
    const int h = integerSquareRoot(radius * radius - dx * dx);
    // The disc reaches one row further up (dy = -h) than down (dy = h - 1).
    for (int dy = -h; dy <= h - 1; ++dy) {
      const int weight = within0To255((radius - std::abs(dx)) * (radius - std::abs(dy)) / radius);
      stamp[static_cast<std::size_t>(dy + radius) * static_cast<std::size_t>(side) +
            static_cast<std::size_t>(dx + radius)] = weight;
    }
  }
  return stamp;
}

void softGlow(Image& image, int size) {
  // Glow is gathered in its own map, so every sample reads the original image and not one already
  // brightened.
  std::vector<int> glow(image.pixels.size(), 0);
  int radius = size / 2;
  if (radius > 255) radius = 255;

  // Sizes below 2 stamp nothing, yet the final loop still runs and clears every top byte.
  if (radius >= 1) {
    const std::vector<int> stamp = glowStamp(radius);
    const int side = 2 * radius;
    for (int y = 0; y < image.height; y += 6) {
      for (int x = 0; x < image.width; x += 6) {
        const uint32_t sample = image.at(x, y);
        // Only every sixth pixel in each direction is sampled, and its channels must average at
        // least 176 to glow.
        if (red(sample) + green(sample) + blue(sample) < 528) continue;
        for (int j = x - radius; j <= x + radius - 1; ++j) {
          for (int k = y - radius; k <= y + radius - 1; ++k) {
            if (j < 0 || j >= image.width || k < 0 || k >= image.height) continue;
            const int v = stamp[static_cast<std::size_t>(k - y + radius) * static_cast<std::size_t>(side) +
                                static_cast<std::size_t>(j - x + radius)];
            if (v == 0) continue;
            // With d = 100 and v = 60 the divisor is 100 / 15 + 1 = 7, so 8 is added and d becomes
            // 108. Since the gain depends on d, the order in which samples are visited affects the
            // result.
            int& d = glow[indexOf(image, j, k)];
            // Diminishing returns: the brighter the map already is, the less
            // a new stamp adds.
            d = atMost255(d + v / (d / 15 + 1));
          }
        }
      }
    }
  }

  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t word = image.pixels[i];
    const int g = glow[i];
    // The gain is proportional to the channel, so black stays black. A glow of 50 lifts 80 to 120.
    auto lift = [g](int channel) { return atMost255(channel + (g * channel) / 100); };
    image.pixels[i] = pack(lift(red(word)), lift(green(word)), lift(blue(word)));
  }
}

namespace {

// Halftone cells by level, darkest first; [level][row][column], 1 = white.
constexpr int kHalftone[8][3][3] = {
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{1, 0, 1}, {0, 0, 0}, {1, 0, 1}},
    {{0, 1, 0}, {1, 1, 1}, {0, 1, 0}},
    {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
};

}  // namespace

void monochrome(Image& image) {
  contrast(image, 2.0f);
  for (int y0 = 0; y0 < image.height; y0 += 3) {
    for (int x0 = 0; x0 < image.width; x0 += 3) {
      const uint32_t corner = image.at(x0, y0);
      // The largest sum, 765, gives 7, so the level always fits the eight cells. The corner is
      // read before its own cell is overwritten, and cells do not overlap, so it still holds the
      // contrasted value.
      const int level = (red(corner) + green(corner) + blue(corner)) / 96;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          // Cells cut off by the right or bottom edge draw just the part that fits.
          if (x0 + i >= image.width || y0 + j >= image.height) continue;
          image.at(x0 + i, y0 + j) = kHalftone[level][j][i] ? 0xFFFFFFFFu : 0x00000000u;
        }
      }
    }
  }
}

// Where long double is the same as double it has 53 digits and this returns false, as it does for
// a 113-digit quad format.
bool hasExtendedPrecision() { return std::numeric_limits<long double>::digits == 64; }

}  // namespace reference
