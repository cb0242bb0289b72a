// Cross-checks every effect of the library against the plain reference
// implementation in reference/, on many random images and arguments, and
// checks the reference itself against hand-worked examples.
//
// Everything random comes from fixed-seed generators, so a failure names a
// case that reproduces on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gfxeffects.h"
#include "reference/reference.h"
#include "support/kernel_paths.h"
#include "support/portability.h"
#include "support/settle_deadline.h"

namespace {

using reference::Image;

// ---------------------------------------------------------------------------
// Formatting and comparison

std::string hexWord(uint32_t word) {
  // The longest text is 0x, eight digits and the terminator, 11 bytes. Padding to eight digits
  // keeps a zero top byte visible, which matters because the effects differ in how they treat it.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// Nine significant digits tell any two finite floats apart, and the bit pattern after them also
// separates NaNs with different payloads. A failing argument can be rebuilt exactly from either
// form.
std::string floatText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g [0x%08X]", static_cast<double>(value),
                gfxtest::bitCast<uint32_t>(value));
  return text;
}

::testing::AssertionResult sameWords(const std::vector<uint32_t>& actual, const Image& expected) {
  // Sizes are compared first because the loop below indexes both vectors with the same counter.
  if (actual.size() != expected.pixels.size()) {
    return ::testing::AssertionFailure()
           << "size differs: " << actual.size() << " words, expected " << expected.pixels.size();
  }
  std::size_t differing = 0;
  // Holds a real index once differing is above zero, and is read only past the success return.
  std::size_t first = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected.pixels[i]) {
      if (differing == 0) first = i;
      ++differing;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  // Reaching this point means at least one pixel differs, so the image is not empty and its width
  // can be a divisor. On a 7-wide image, index 9 is reported as x 2, y 1.
  const auto width = static_cast<std::size_t>(expected.width);
  return ::testing::AssertionFailure()
         << "first difference at index " << first << " (x " << first % width << ", y " << first / width
         << "): library " << hexWord(actual[first]) << ", reference " << hexWord(expected.pixels[first])
         << "; " << differing << " of " << actual.size() << " words differ";
}

// Runs `effect` on a copy of `input` attached to the library.
std::vector<uint32_t> runLibrary(const Image& input, const std::function<void()>& effect) {
  // The effect rewrites the attached words in place, so the copy leaves the input intact for the
  // next kernel path to start from the same pixels.
  std::vector<uint32_t> words = input.pixels;
  // The library works through this pointer until gfxDeInit, so the vector must be neither resized
  // nor destroyed in between.
  if (initEffects(input.width, input.height, words.data()) != 1) {
    ADD_FAILURE() << "initEffects refused a " << input.width << "x" << input.height << " image";
    // A fatal assertion needs a void function, so the refusal is recorded and the unchanged words
    // go back to the caller without the effect being run.
    return words;
  }
  effect();
  // Detaching comes before the return, while the vector still belongs to this function, so that no
  // attached image points at words the caller owns.
  gfxDeInit();
  return words;
}

// The multiplication copies one level into all three channels and leaves the top byte zero: 128
// gives 0x00808080. Levels must be 0 to 255, because 256 would carry into the neighbouring bytes
// and give 0x01010100.
uint32_t grey(int level) { return static_cast<uint32_t>(level) * 0x010101u; }
// Nothing is masked here, so each argument must already be 0 to 255; a larger or negative one
// would spill into the other channels or the top byte.
uint32_t rgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Sepia is defined with products and sums held to a 64-bit significand; a
// narrower long double cannot reproduce it.
bool longDoubleHolds64Bits() { return std::numeric_limits<long double>::digits >= 64; }

// Seeding by name gives each effect its own stream of cases. Adding, removing or reordering
// effects then leaves the images and arguments of the others as they were, whereas renaming one
// changes its cases.
uint32_t seedFromName(const std::string& name) {
  uint32_t hash = 2166136261u;  // FNV-1a: stable across runs and platforms
  for (char c : name) {
    // The cast keeps a character above 127 from being sign-extended, which would make the hash
    // depend on whether char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// ---------------------------------------------------------------------------
// Random images

struct Sample {
  // Used in failure messages alone; the checks never branch on it.
  std::string kind;
  Image image;
};

std::string describe(const Sample& sample) {
  return std::to_string(sample.image.width) + "x" + std::to_string(sample.image.height) + " " + sample.kind +
         " image";
}

// The generator's result type may be wider than 32 bits, though its values are not, so the cast
// loses nothing.
uint32_t nextWord(std::mt19937& rng) { return static_cast<uint32_t>(rng()); }

// Both ends are included, and lo must not exceed hi. How the generator's numbers are mapped to the
// range is left to the standard library, so cases repeat on one platform but may differ between
// library implementations.
int uniformInt(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// The list must not be empty: the upper bound would become -1, below the lower bound of 0.
template <typename T>
T pickFrom(std::mt19937& rng, const std::vector<T>& values) {
  return values[static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(values.size()) - 1))];
}

// About half of the results are zero and the rest carry an arbitrary top byte, so images mix words
// in which a kept and a cleared top byte look the same with words in which they differ.
uint32_t randomTopByte(std::mt19937& rng) {
  return uniformInt(rng, 0, 1) ? (nextWord(rng) & 0xFF000000u) : 0u;
}

// Channel values where the effects change behaviour: the contrast and
// halftone steps, the soft glow threshold, the emboss clamp.
const std::vector<int> kEdgeChannels = {0,   1,   5,   6,   62,  63,  64,  65,  94,  95,  96,  97, 126,
                                        127, 128, 129, 158, 159, 160, 161, 175, 176, 177, 254, 255};

// A way to fill an image. The painter receives an image whose width and height are already set and
// must write every pixel, choosing all its random values from the generator it is given.
struct ImageKind {
  const char* name;
  std::function<void(std::mt19937&, Image&)> paint;
};

// The list is built on first use and lives until the program ends, so callers may hold references
// to its entries, as randomSampleOfSize does.
const std::vector<ImageKind>& imageKinds() {
  static const std::vector<ImageKind> kinds = {
      {"random-words",
       [](std::mt19937& rng, Image& image) {
         for (uint32_t& w : image.pixels) w = nextWord(rng);
       }},
      {"random-colours",
       [](std::mt19937& rng, Image& image) {
         for (uint32_t& w : image.pixels) w = nextWord(rng) & 0x00FFFFFFu;
       }},
      {"uniform",
       [](std::mt19937& rng, Image& image) {
         // The word is drawn once, outside the loop, so the whole image shares it, top byte
         // included.
         const uint32_t word = nextWord(rng);
         for (uint32_t& w : image.pixels) w = word;
       }},
      {"near-thresholds",
       [](std::mt19937& rng, Image& image) {
         for (uint32_t& w : image.pixels)
           w = randomTopByte(rng) |
               rgb(pickFrom(rng, kEdgeChannels), pickFrom(rng, kEdgeChannels), pickFrom(rng, kEdgeChannels));
       }},
      {"white",
       [](std::mt19937& rng, Image& image) {
         // One top byte for the whole image, so that any variation in the result has to come from
         // the effect.
         const uint32_t top = randomTopByte(rng);
         for (uint32_t& w : image.pixels) w = top | 0x00FFFFFFu;
       }},
      {"black",
       [](std::mt19937&, Image& image) {
         for (uint32_t& w : image.pixels) w = 0;
       }},
      {"sparse-bright-points",
       [](std::mt19937& rng, Image& image) {
         // Sums straddling the glow threshold of 528, mostly on the sampling
         // grid of every sixth pixel, some just off it.
         const std::vector<uint32_t> bright = {0x00FFFFFFu,       rgb(176, 176, 176), rgb(176, 176, 175),
                                               rgb(255, 255, 18), rgb(255, 255, 17),  rgb(200, 200, 200)};
         // Background channels reach 90 at most, a sum of 270, well under 528, so the points
         // placed below are the sole sources of glow. Of the bright list, 176 three times and 255,
         // 255, 18 sum to exactly 528, while 176, 176, 175 and 255, 255, 17 sum to 527.
         for (uint32_t& w : image.pixels)
           w = randomTopByte(rng) |
               rgb(uniformInt(rng, 0, 90), uniformInt(rng, 0, 90), uniformInt(rng, 0, 90));
         // One point for every 40 pixels and one more, so that even a single-pixel image gets a
         // point; a 70 x 50 image gets 88. Two points may fall on the same pixel, where the later
         // one wins.
         const int points = 1 + static_cast<int>(image.pixels.size()) / 40;
         for (int p = 0; p < points; ++p) {
           int x = uniformInt(rng, 0, image.width - 1);
           int y = uniformInt(rng, 0, image.height - 1);
           // Three points in four are moved down to a multiple of six, such as x 17 to 12.
           // Rounding down cannot leave the image. The others stay where they fell, which may by
           // chance be on the grid.
           if (uniformInt(rng, 0, 3) != 0) {
             x -= x % 6;
             y -= y % 6;
           }
           image.at(x, y) = randomTopByte(rng) | pickFrom(rng, bright);
         }
       }},
      {"black-and-white-channels",
       [](std::mt19937& rng, Image& image) {
         // Each channel is 0 or 255 independently of the others, which gives eight colours and the
         // largest possible steps between neighbours.
         for (uint32_t& w : image.pixels)
           w = randomTopByte(rng) |
               rgb(uniformInt(rng, 0, 1) * 255, uniformInt(rng, 0, 1) * 255, uniformInt(rng, 0, 1) * 255);
       }},
      {"few-colours",
       [](std::mt19937& rng, Image& image) {
         // With three words to choose from, equal neighbours are common, so flat patches sit
         // beside abrupt changes, including changes in the top byte.
         const std::vector<uint32_t> palette = {nextWord(rng), nextWord(rng), nextWord(rng)};
         for (uint32_t& w : image.pixels) w = pickFrom(rng, palette);
       }},
      {"every-channel-value",
       [](std::mt19937& rng, Image& image) {
         // Each channel runs through all 256 values (given 256 pixels), in
         // different orders, so every step of a tone curve is reached.
         const int offset = uniformInt(rng, 0, 255);
         // The factors 37 and 101 are odd, so over 256 consecutive values of n each product, taken
         // modulo 256, hits every value once. For n = 7 the channels are 7, 14 and 202: 7 * 37 +
         // 11 is 270, and 7 * 101 + 7 is 714. The random offset moves the values to different
         // columns from one image to the next.
         for (std::size_t i = 0; i < image.pixels.size(); ++i) {
           const int n = static_cast<int>(i) + offset;
           image.pixels[i] = randomTopByte(rng) | rgb(n & 0xFF, (n * 37 + 11) & 0xFF, (n * 101 + 7) & 0xFF);
         }
       }},
      {"gradient",
       [](std::mt19937& rng, Image& image) {
         // Slopes of at least 1 make red vary along rows and green along columns. The masks let a
         // ramp wrap, which puts a sharp edge in a smooth area: with a slope of 9, x 69 gives 621,
         // which becomes 109.
         const int sx = uniformInt(rng, 1, 9);
         const int sy = uniformInt(rng, 1, 9);
         for (int y = 0; y < image.height; ++y)
           for (int x = 0; x < image.width; ++x)
             image.at(x, y) = rgb((x * sx) & 0xFF, (y * sy) & 0xFF, (x * sx + y * sy) / 2 & 0xFF);
       }},
  };
  return kinds;
}

struct Size {
  int width;
  int height;
};

// Sizes listed by hand because loops and wrapped neighbours change behaviour there. In a single
// row or column, for instance, a wrapped neighbour across the short side is the pixel itself.
// Random sizes alone would seldom hit these.
const std::vector<Size> kSizes = {{1, 1},  {1, 9},  {9, 1},   {2, 2},   {3, 3},   {5, 5},  {4, 4},
                                  {6, 6},  {7, 13}, {13, 12}, {12, 13}, {2, 7},   {7, 2},  {31, 17},
                                  {33, 9}, {64, 1}, {1, 40},  {70, 50}, {69, 49}, {19, 37},
                                  // Around the vector widths, and rows longer than a kernel's
                                  // column chunk.
                                  {8, 3}, {9, 2}, {10, 4}, {11, 3}, {12, 2}, {16, 3}, {17, 5},
                                  {300, 3}, {529, 2}, {267, 6}, {1030, 1},
                                  // Heights around eight, where sharpen starts to work in place,
                                  // with widths around the vector widths and the column chunk.
                                  {10, 7}, {8, 8}, {9, 8}, {15, 9}, {16, 10}, {17, 11}, {24, 8},
                                  {257, 8}, {263, 9},
                                  // Widths around one and two 512-bit vectors, where sharpen's
                                  // wrapped columns come from the row's two ends at once.
                                  {14, 8}, {18, 9}, {30, 8}, {32, 9}, {34, 8}, {46, 8}};

// The kind is drawn first and its painter then takes as many numbers as it needs. The generator's
// position afterwards therefore depends on the kind and the size, and any change to a painter
// shifts all later cases of the same stream.
Sample randomSampleOfSize(std::mt19937& rng, int width, int height) {
  const ImageKind& kind = pickFrom(rng, imageKinds());
  Sample sample{kind.name, reference::makeImage(width, height)};
  kind.paint(rng, sample.image);
  return sample;
}

Sample randomSample(std::mt19937& rng) {
  Size size = pickFrom(rng, kSizes);
  // One time in four the listed size is replaced by a free choice of up to 70 x 50. The listed one
  // has been drawn by then in either case.
  if (uniformInt(rng, 0, 3) == 0) size = {uniformInt(rng, 1, 70), uniformInt(rng, 1, 50)};
  return randomSampleOfSize(rng, size.width, size.height);
}

// ---------------------------------------------------------------------------
// Random arguments

const std::vector<int> kExtremeInts = {INT_MIN, INT_MAX, -1, 0, 1, 32, 35, -29};

// Out of twenty draws, seven on average give an extreme value, six a value special to the effect,
// six one from lo to hi and one an arbitrary bit pattern. Without specials their share falls
// through to the range. Among the extremes, 32, 35 and -29 have the low five bits of 0, 3 and 3,
// which matters to gfxPruneColor.
int randomInt(std::mt19937& rng, const std::vector<int>& specials, int lo, int hi) {
  const int choice = uniformInt(rng, 0, 19);
  if (choice < 7) return pickFrom(rng, kExtremeInts);
  if (choice < 13 && !specials.empty()) return pickFrom(rng, specials);
  if (choice < 19) return uniformInt(rng, lo, hi);
  return static_cast<int>(nextWord(rng));  // any bit pattern
}

// Beside zeros, infinities, NaN and the ends of the float range stand amounts with known contrast
// results: -100 gives flat grey, -200 acts like 0, and 10000 turns the curve into a threshold
// between 127 and 128.
const std::vector<float> kExtremeFloats = {0.0f,
                                           -0.0f,
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN(),
                                           FLT_MAX,
                                           -FLT_MAX,
                                           std::numeric_limits<float>::denorm_min(),
                                           -std::numeric_limits<float>::denorm_min(),
                                           -100.0f,
                                           -200.0f,
                                           40.0f,
                                           2.0f,
                                           100.0f,
                                           10000.0f};

// Out of twenty draws, seven on average give an extreme, four a special value, six a number
// between -1000 and 1000, and three a float made from random bits. Without specials their share
// goes to the plain range.
float randomFloat(std::mt19937& rng, const std::vector<float>& specials) {
  const int choice = uniformInt(rng, 0, 19);
  if (choice < 7) return pickFrom(rng, kExtremeFloats);
  if (choice < 11 && !specials.empty()) return pickFrom(rng, specials);
  if (choice < 17) return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
  return gfxtest::bitCast<float>(nextWord(rng));  // NaN payloads, subnormals, huge values
}

// One mask in three comes from the list, where whole bytes or the high bit of each byte are
// selected; random words would almost never have such regular patterns.
uint32_t randomMask(std::mt19937& rng) {
  static const std::vector<uint32_t> specials = {0u,          0xFFFFFFFFu, 0xFF000000u,
                                                 0x00FFFFFFu, 0xFF00FF00u, 0x80808080u};
  return uniformInt(rng, 0, 2) == 0 ? pickFrom(rng, specials) : nextWord(rng);
}

// ---------------------------------------------------------------------------
// The effects, each with a generator of random calls

struct EffectCall {
  // One concrete call in two forms. The library form takes no image because it acts on whatever is
  // attached, while the reference form rewrites the image it is handed. Arguments are captured by
  // value, so the library form can be run again for each kernel path.
  std::string arguments;
  std::function<void()> library;
  std::function<void(Image&)> reference;
};

// Describes an effect to the generic tests below. The two precision flags decide whether the
// reference can be trusted to run on this platform; an effect without a usable reference is still
// compared with the scalar path.
struct Family {
  std::string name;
  bool needsExtendedPrecision;
  bool needs64BitLongDouble;
  int cases;         // random images per run
  bool destructive;  // wipes out most of the image; drawn less often in chains
  // Must be given the image the call will run on, since blur and sharpen work out their result for
  // that very image.
  std::function<EffectCall(std::mt19937&, const Image&)> make;
};

// Test listings show the family by name rather than its bytes.
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

// The empty argument text makes failure messages read as a plain call, such as gfxInvert().
EffectCall withoutArguments(void(GFXEFFECTS_CALL* library)(), void (*ref)(Image&)) { return {"", library, ref}; }

// Passes beyond this are run through the settle check: an image that has
// not settled by then is given exactly this many passes instead.
constexpr int kPassCap = 3000;

// Builds a blur or sharpen call. Up to 40 passes, both sides simply run them. Beyond that the
// reference is run here, once, and its result is stored, so the returned call is valid only for
// the image passed in.
EffectCall passesCall(std::mt19937& rng, const Image& image, void(GFXEFFECTS_CALL* library)(int32_t), const char* name,
                      int (*ref)(Image&, int)) {
  int passes = randomInt(rng, {2, 3, 4, 5, 16}, 1, 6);
  std::string note;
  // Zero and negative counts, INT_MIN included, also skip this branch and reach both sides
  // unchanged.
  if (passes > 40) {
    // Huge counts finish only because the image settles; work the result
    // out once, with a cap, so a never-settling image cannot hang the test.
    Image settled = image;
    // For INT_MAX passes the cap is 3000; for 50 it is 50, and the count is then never cut.
    const int cap = std::min(passes, kPassCap);
    // A return value equal to the cap means that the reference used up all its passes without
    // settling. If it settled earlier, further passes would change nothing, so the stored image is
    // also right for the full count.
    if (ref(settled, cap) == cap && passes > cap) {
      note = " (cut from " + std::to_string(passes) + ": image not settled)";
      // The library has to be given the same reduced count as the reference, and the change must
      // come before the lambda below captures it.
      passes = kPassCap;
    }
    // The reference form ignores the pixels of its target and overwrites them with the stored
    // result, which saves running thousands of passes a second time.
    return {std::to_string(passes) + note, [library, passes, name] { gfxtest::runPasses(library, passes, name); },
            [settled](Image& target) { target = settled; }};
  }
  return {std::to_string(passes), [library, passes] { library(passes); },
          [ref, passes](Image& target) { ref(target, passes); }};
}

// Names must be unique and limited to letters, digits and underscores, because they become test
// names, and they also seed the per-effect tests. The chain test picks by position, so a change of
// order alters its chains.
std::vector<Family> families() {
  std::vector<Family> all;
  // Marked destructive because it leaves nothing of the image: a chain that cleared often would
  // spend most of its later steps on black pixels.
  all.push_back({"Cls", false, false, 60, true,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxCls, reference::cls); }});
  all.push_back({"Fill", false, false, 60, true, [](std::mt19937& rng, const Image&) {
                   const uint32_t value = randomMask(rng);
                   return EffectCall{hexWord(value), [value] { gfxFill(value); },
                                     [value](Image& im) { reference::fill(im, value); }};
                 }});
  all.push_back({"ColorAnd", false, false, 300, false, [](std::mt19937& rng, const Image&) {
                   const uint32_t mask = randomMask(rng);
                   return EffectCall{hexWord(mask), [mask] { gfxColorAnd(mask); },
                                     [mask](Image& im) { reference::colorAnd(im, mask); }};
                 }});
  all.push_back({"Invert", false, false, 100, false,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxInvert, reference::invert); }});
  all.push_back(
      {"PruneColor", false, false, 500, false, [](std::mt19937& rng, const Image&) {
         // The specials surround the turns of the five-bit count: 33 and -31 act as 1, 39 and -25
         // as 7, 40 and -24 as 8, and 64 and -32 as 0. The pairs 7 and 8 are where the last bit of
         // each channel disappears.
         const int bits = randomInt(rng, {2, 3, 4, 7, 8, 9, 31, 33, 39, 40, 64, -24, -25, -31, -32}, -70, 70);
         return EffectCall{std::to_string(bits), [bits] { gfxPruneColor(bits); },
                           [bits](Image& im) { reference::pruneColor(im, bits); }};
       }});
  all.push_back({"Brightness", false, false, 500, false, [](std::mt19937& rng, const Image&) {
                   // Values cluster at the places where the shift stops growing, such as -127 and
                   // -128, which give the same image, and 255 and 256, around the full width of a
                   // channel.
                   const int delta = randomInt(
                       rng, {126, 127, 128, 255, 256, 300, -126, -127, -128, -129, -255, -1000}, -300, 300);
                   return EffectCall{std::to_string(delta), [delta] { gfxBrightness(delta); },
                                     [delta](Image& im) { reference::brightness(im, delta); }};
                 }});
  // By far the most cases, as each amount gives its own tone curve. The specials include -99.99
  // and -100.5, on either side of the amount that flattens the image, and amounts near the ends of
  // the float range.
  all.push_back({"Contrast", true, true, 3000, false, [](std::mt19937& rng, const Image&) {
                   const float amount = randomFloat(rng, {-300.0f, -99.99f, -100.5f, -1.0f, 0.5f, 1.0f, 50.0f,
                                                          127.0f, 1e30f, -1e30f, 3e38f});
                   return EffectCall{floatText(amount), [amount] { gfxContrast(amount); },
                                     [amount](Image& im) { reference::contrast(im, amount); }};
                 }});
  all.push_back({"Grayscale", false, false, 100, false, [](std::mt19937&, const Image&) {
                   return withoutArguments(gfxGrayscale, reference::grayscale);
                 }});
  all.push_back({"Sephia", false, true, 400, false,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxSephia, reference::sephia); }});
  all.push_back({"RGBNoise", false, false, 1000, false, [](std::mt19937& rng, const Image&) {
                   // Seeds whose product with 10000 lies just inside and just
                   // outside the signed 64-bit range.
                   const float edge = static_cast<float>(9.223372036854775808e14);
                   // The limit is 2^63 / 10000, and its neighbour towards zero is tried with both
                   // signs. 1e15 times 10000 is 1e19, past that range; 3e9 gives 3e13, which fits
                   // 64 bits but not 32; 429496.7296 is 2^32 / 10000.
                   const float seed = randomFloat(
                       rng, {0.7f, 0.1f, 1.0f, -0.5f, 1e15f, -1e15f, 3e9f, -3e9f, edge, -edge,
                             std::nextafter(edge, 0.0f), -std::nextafter(edge, 0.0f), 429496.7296f});
                   // Levels gather around -20, where the noise range is empty, and 234, from which
                   // every pixel is picked. The huge ones test overflow: INT_MAX - 20 is the last
                   // level that can take 20 more, and -2147483413 is INT_MIN + 235, the last from
                   // which 235 can be subtracted.
                   const int level =
                       randomInt(rng,
                                 {-2147483413, -2147483412, -2147483414, INT_MIN + 1, -100, -23, -22, -21,
                                  -20, -19, -18, 100, 232, 233, 234, 235, 1000, INT_MAX - 19, INT_MAX - 20},
                                 -300, 300);
                   return EffectCall{std::to_string(level) + ", " + floatText(seed),
                                     [level, seed] { gfxRGBNoise(level, seed); },
                                     [level, seed](Image& im) { reference::rgbNoise(im, level, seed); }};
                 }});
  all.push_back({"FlipH", false, false, 60, false,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxFlipH, reference::flipH); }});
  all.push_back({"FlipV", false, false, 60, false,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxFlipV, reference::flipV); }});
  all.push_back({"FlipHV", false, false, 60, false,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxFlipHV, reference::flipHV); }});
  // The image is passed on so that a huge pass count can be settled or cut for it in particular.
  all.push_back({"Blur", false, false, 600, false, [](std::mt19937& rng, const Image& image) {
                   return passesCall(rng, image, gfxBlur, "gfxBlur", reference::blur);
                 }});
  all.push_back({"Sharpen", false, false, 300, false, [](std::mt19937& rng, const Image& image) {
                   return passesCall(rng, image, gfxSharpen, "gfxSharpen", reference::sharpen);
                 }});
  all.push_back({"Emboss", false, false, 400, false,
                 [](std::mt19937&, const Image&) { return withoutArguments(gfxEmboss, reference::emboss); }});
  all.push_back({"SobelGradient", true, true, 600, true, [](std::mt19937&, const Image&) {
                   return withoutArguments(gfxSobelGradient, reference::sobelGradient);
                 }});
  // Sizes of zero and below add no glow and merely clear the top bytes. The others are taken in
  // neighbouring pairs and around 510, where the radius reaches its largest value, with 1000 well
  // beyond it.
  all.push_back({"SoftGlow", false, false, 600, false, [](std::mt19937& rng, const Image&) {
                   const int size =
                       randomInt(rng, {2, 3, 4, 5, 6, 7, 15, 16, 17, 100, 206, 509, 510, 511, 1000}, -4, 64);
                   return EffectCall{std::to_string(size), [size] { gfxSoftGlow(size); },
                                     [size](Image& im) { reference::softGlow(im, size); }};
                 }});
  all.push_back({"Monochrome", true, true, 600, true, [](std::mt19937&, const Image&) {
                   return withoutArguments(gfxMonochrome, reference::monochrome);
                 }});
  return all;
}

// Both conditions are checked separately, since an effect may need one without the other, as sepia
// does.
bool referenceCanRun(const Family& family) {
  if (family.needsExtendedPrecision && !reference::hasExtendedPrecision()) return false;
  if (family.needs64BitLongDouble && !longDoubleHolds64Bits()) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Library against reference, one effect at a time

class EffectAgainstReference : public ::testing::TestWithParam<Family> {};

// The reference works out each case once, and the library then repeats it on every kernel path
// this processor supports.
TEST_P(EffectAgainstReference, RandomImagesAndArguments) {
  const Family& family = GetParam();
  if (!referenceCanRun(family)) GTEST_SKIP() << "long double lacks the 64-bit significand this effect needs";
  std::mt19937 rng(seedFromName(family.name));
  int mismatches = 0;
  // Three mismatches end the run, so a broken effect does not flood the log. The limit is tested
  // between cases, so a case that fails on several paths still reports all of them.
  for (int i = 0; i < family.cases && mismatches < 3; ++i) {
    const Sample sample = randomSample(rng);
    // The call is made after the image and from the same generator, so the two can be reproduced
    // only together and in this order.
    const EffectCall call = family.make(rng, sample.image);
    // The reference rewrites its argument, and the untouched sample is still needed as input for
    // each path and for the report.
    Image expected = sample.image;
    call.reference(expected);
    // Every kernel path must give the reference's words, not just the one
    // this processor would pick.
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      // The guard has to live as long as the run below it, so it is a named object; an unnamed
      // temporary would be gone before the library was called.
      const gfxtest::ForcedKernelPath forced(path);
      const std::vector<uint32_t> actual = runLibrary(sample.image, call.library);
      const ::testing::AssertionResult same = sameWords(actual, expected);
      // The result is tested by hand instead of through EXPECT_TRUE so that the mismatch can be
      // counted towards the limit.
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "gfx" << family.name << "(" << call.arguments << ") on the " << path->name
                      << " path, on a " << describe(sample) << " (case " << i << "): " << same.message();
      }
    }
  }
}

// Naming tests after the effect lets a filter select one, such as
// Differential/EffectAgainstReference.RandomImagesAndArguments/Blur.
INSTANTIATE_TEST_SUITE_P(Differential, EffectAgainstReference, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<Family>& test) { return test.param.name; });

// Every path against the scalar path, which is what still checks the fast
// paths of the effects whose reference cannot run on this platform.
class EffectAgainstScalarPath : public ::testing::TestWithParam<Family> {};

// Compares the library with itself: the scalar path supplies the expected words, so no long double
// is needed and no effect is left out for lack of precision. A fault common to all paths cannot
// show here.
TEST_P(EffectAgainstScalarPath, RandomImagesAndArguments) {
  const Family& family = GetParam();
  const std::vector<const gfx::RowKernels*> paths = gfxtest::supportedKernelPaths();
  if (paths.size() < 2) GTEST_SKIP() << "only the scalar path on this processor";
  // The prefix gives a seed other than that of the reference test, so the two tests cover
  // different images and arguments.
  std::mt19937 rng(seedFromName("scalar path " + family.name));
  int mismatches = 0;
  for (int i = 0; i < family.cases && mismatches < 3; ++i) {
    const Sample sample = randomSample(rng);
    const EffectCall call = family.make(rng, sample.image);
    Image expected = sample.image;
    {
      // The inner block ends the forcing of the scalar path before the loop below forces another.
      const gfxtest::ForcedKernelPath forced(&gfx::scalarRowKernels());
      // Replacing only the pixels keeps the sample's width, which the comparison needs to turn an
      // index into x and y.
      expected.pixels = runLibrary(sample.image, call.library);
    }
    for (const gfx::RowKernels* path : paths) {
      const gfxtest::ForcedKernelPath forced(path);
      const ::testing::AssertionResult same = sameWords(runLibrary(sample.image, call.library), expected);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "gfx" << family.name << "(" << call.arguments << ") on the " << path->name
                      << " path against the scalar path, on a " << describe(sample) << " (case " << i
                      << "): " << same.message();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Differential, EffectAgainstScalarPath, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<Family>& test) { return test.param.name; });

// ---------------------------------------------------------------------------
// Contrast at amounts chosen against its closed forms: exact factors (1, 3,
// 5, 2, 4), flat and threshold curves, tiny, subnormal and huge amounts,
// amounts whose line needs an exception, and the neighbours of each; every
// channel value on every path.

TEST(DifferentialContrastAmounts, EveryChannelValueOnEveryPath) {
  // The input is 16 x 16, so its 256 pixels take each channel through every value once. A wrong
  // step of the tone curve then shows whichever level it affects.
  if (!reference::hasExtendedPrecision() || !longDoubleHolds64Bits())
    GTEST_SKIP() << "long double lacks the 64-bit significand contrast needs";
  const float inf = std::numeric_limits<float>::infinity();
  const float denorm = std::numeric_limits<float>::denorm_min();
  // Both signs matter, since different amounts can share a curve: -200 acts like 0, and -300 like
  // 100.
  std::vector<float> amounts = {0.0f,    -0.0f,       -100.0f,      -200.0f,    200.0f, 400.0f,  -300.0f,
                                100.0f,  2.0f,        40.0f,        1e-3f,      -1e-3f, 1e-30f,  denorm,
                                -denorm, FLT_MIN,     FLT_MAX,      -FLT_MAX,   inf,    -inf,    10000.0f,
                                1e30f,   -99.999992f, -100.000008f, -99.5f,     127.0f, 1450.0f, 1500.0f,
                                1.205f,  2.45737553f, 6.03781366f,  8.95569992f};
  // The count is fixed before the loop because the body appends to the same vector; testing
  // against the growing size would never end. The 32 amounts become 96.
  for (std::size_t i = 0, n = amounts.size(); i < n; ++i) {
    amounts.push_back(std::nextafter(amounts[i], inf));
    amounts.push_back(std::nextafter(amounts[i], -inf));
  }
  Image input = reference::makeImage(16, 16);
  for (std::size_t i = 0; i < input.pixels.size(); ++i) {
    const int n = static_cast<int>(i);
    // The unsigned product wraps on purpose and puts 7 * n, modulo 256, in the top byte: n = 40
    // gives 280 and so 24. Varied top bytes show whether each path treats them as the reference
    // does.
    input.pixels[i] =
        static_cast<uint32_t>(n * 0x01000000u * 7u) | rgb(n, (n * 37 + 11) & 0xFF, (n * 101 + 7) & 0xFF);
  }
  // The reference curve is worked out once per amount and shared by the paths. A mismatch does not
  // stop the loop, so the log shows whether a fault is tied to one path or one amount.
  for (float amount : amounts) {
    Image expected = input;
    reference::contrast(expected, amount);
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      const gfxtest::ForcedKernelPath forced(path);
      const std::vector<uint32_t> actual = runLibrary(input, [amount] { gfxContrast(amount); });
      EXPECT_TRUE(sameWords(actual, expected))
          << "gfxContrast(" << floatText(amount) << ") on " << path->name;
    }
  }
}

// ---------------------------------------------------------------------------
// The soft glow on images shaped to reach every part of its tiled walk: tile
// edges (32 columns, 6 rows), images just smaller or larger than the glow,
// areas where every source within reach is bright (whose glow is computed
// once and shared) next to areas where a few are not, tiles whose first bands
// alone are all bright, and the largest radius.

// Paints bright sample points with probability `brightPercent` / 100 over a
// dim background, or, at 100, every sample point bright except those dark
// with probability `darkPercent` / 100 (just below the threshold). Pixels off
// the sample grid add no glow; at 100 they are mid-grey, so that the words
// show the glow map entry for entry up to 155 rather than saturating.
void paintGlowField(std::mt19937& rng, Image& image, int brightPercent, int darkPercent) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t word = randomTopByte(rng);
      // Row 0 and column 0 are on the grid, so even a single-pixel image has a sample point.
      const bool sample = x % 6 == 0 && y % 6 == 0;
      // The first case keeps red at 100, which leaves 155 before saturation. The second makes a
      // source, either white or exactly at the threshold with 3 * 176 = 528. The third has a sum
      // of 360 at most and so never glows.
      if (brightPercent >= 100 && !sample)
        word |= rgb(100, uniformInt(rng, 40, 100), uniformInt(rng, 40, 100));
      else if (brightPercent >= 100 || (sample && uniformInt(rng, 0, 99) < brightPercent))
        word |= uniformInt(rng, 0, 1) ? 0x00FFFFFFu : rgb(176, 176, 176);
      else
        word |= rgb(uniformInt(rng, 0, 120), uniformInt(rng, 0, 120), uniformInt(rng, 0, 120));
      // The whole word is replaced, top byte included, by one whose sum is 527, a single step
      // short of glowing. Below 100 per cent no number is drawn here and darkPercent has no
      // effect.
      if (sample && brightPercent >= 100 && uniformInt(rng, 0, 99) < darkPercent)
        word = rgb(176, 176, 175);
      image.at(x, y) = word;
    }
  }
}

// Images are built so that chosen parts of the tile walk are certain to be reached, which random
// samples of up to 70 x 50 with sparse points would do rarely or not at all.
TEST(DifferentialSoftGlowTiles, EveryPathMatchesTheReference) {
  struct Case {
    int width;
    int height;
    int size;
    int brightPercent;  // share of bright sample points; 100: white
    int darkPercent;    // on white, share of dark sample points
  };
  const std::vector<Case> cases = {
      // Around the tile width and height.
      {31, 5, 20, 100, 0},
      {32, 6, 20, 100, 0},
      {33, 7, 20, 100, 0},
      {64, 12, 9, 60, 0},
      {65, 13, 13, 60, 0},
      {97, 19, 40, 30, 0},
      // Images just smaller, as large as, and just larger than the glow.
      {19, 19, 40, 100, 0},
      {20, 20, 40, 100, 0},
      {21, 21, 40, 100, 0},
      {41, 41, 40, 50, 0},
      {1, 60, 100, 100, 0},
      {60, 1, 100, 100, 0},
      {2, 2, 510, 100, 0},
      // Too small to keep the bright samples in scratch.
      {1, 1, 20, 100, 0},
      {2, 1, 4, 100, 0},
      {1, 2, 510, 100, 0},
      // Wide white areas, whose tiles share glows, and a few dark samples.
      {200, 96, 20, 100, 0},
      {200, 96, 20, 100, 1},
      {190, 100, 60, 100, 3},
      {130, 70, 16, 100, 10},
      // White with dark samples few enough that many tiles start from the
      // all-bright state after their first bands, and the images large
      // enough that tiles share geometries.
      {400, 150, 48, 100, 1},
      {300, 200, 80, 100, 2},
      {260, 260, 150, 100, 1},
      {500, 120, 200, 100, 5},
      // Sparse bright samples.
      {160, 90, 100, 3, 0},
      {150, 80, 30, 10, 0},
      // The largest radius on a larger image, and on white.
      {320, 200, 510, 3, 0},
      {70, 50, 1000, 100, 0},
      {70, 50, 510, 100, 2},
  };
  // One generator serves all the cases in turn, so a case inserted in the middle changes the
  // random pixels of those after it.
  std::mt19937 rng(seedFromName("SoftGlowTiles"));
  for (const Case& c : cases) {
    Image input = reference::makeImage(c.width, c.height);
    paintGlowField(rng, input, c.brightPercent, c.darkPercent);
    // The reference result is shared by all paths, and input stays unchanged because runLibrary
    // works on a copy.
    Image expected = input;
    reference::softGlow(expected, c.size);
    const int size = c.size;
    for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
      const gfxtest::ForcedKernelPath forced(path);
      EXPECT_TRUE(sameWords(runLibrary(input, [size] { gfxSoftGlow(size); }), expected))
          << "gfxSoftGlow(" << size << ") on the " << path->name << " path, on a " << c.width << "x" << c.height
          << " image, " << c.brightPercent << "% bright, " << c.darkPercent << "% dark";
    }
  }
}

// ---------------------------------------------------------------------------
// A chain of effects on one attached image: nothing may leak from one effect
// to the next through the library's shared buffers.

TEST(DifferentialSequence, RandomChainsOnOneAttachedImage) {
  // The loop below keeps pointers into this vector, so it must be complete before the first chain
  // starts. It cannot be empty, since several effects, such as invert, have no precision needs.
  std::vector<Family> usable;
  for (const Family& family : families())
    if (referenceCanRun(family)) usable.push_back(family);

  const std::vector<Size> shapes = {{1, 1},  {2, 2},  {3, 3},  {7, 13}, {31, 17},
                                    {33, 9}, {1, 12}, {12, 1}, {70, 50}};
  for (const gfx::RowKernels* path : gfxtest::supportedKernelPaths()) {
    SCOPED_TRACE(std::string("kernel path ") + path->name);
    const gfxtest::ForcedKernelPath forced(path);
    // Seeding again for each path gives all of them the same images and chains, so a divergence on
    // one path alone points to that path.
    std::mt19937 rng(20240611u);
    for (const Size& shape : shapes) {
      const Sample sample = randomSampleOfSize(rng, shape.width, shape.height);
      Image expected = sample.image;
      std::vector<uint32_t> words = sample.image.pixels;
      // The image stays attached for the whole chain, unlike in runLibrary, so what one effect
      // leaves in the library's buffers is there for the next. The vector must keep its storage
      // until gfxDeInit.
      ASSERT_EQ(initEffects(shape.width, shape.height, words.data()), 1);
      std::vector<std::string> chain;
      bool diverged = false;
      // The chain stops at the first difference, because every later step would start from two
      // different images and report a meaningless mismatch.
      for (int step = 0; step < 60 && !diverged; ++step) {
        const Family* family = nullptr;
        // A destructive effect is accepted one time in four and otherwise drawn again, so that
        // most steps have a varied image to work on.
        do {
          family = &usable[static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(usable.size()) - 1))];
        } while (family->destructive && uniformInt(rng, 0, 3) != 0);
        // Made from the current state of the image, not the first sample: a huge pass count stores
        // the result for the image given here, and that has to be the one the library is about to
        // change.
        const EffectCall call = family->make(rng, expected);
        call.library();
        call.reference(expected);
        chain.push_back("gfx" + family->name + "(" + call.arguments + ")");
        // Checked after each step, while the image is attached, so the report names the very
        // effect that went wrong.
        const ::testing::AssertionResult same = sameWords(words, expected);
        if (!same) {
          diverged = true;
          std::ostringstream steps;
          // Shows at most the last eight calls: with 20 in the chain, steps 12 to 19. One call is
          // added per step, so the index is also the step number.
          const std::size_t from = chain.size() > 8 ? chain.size() - 8 : 0;
          for (std::size_t s = from; s < chain.size(); ++s) steps << "\n  step " << s << ": " << chain[s];
          ADD_FAILURE() << "chain on a " << describe(sample) << " diverged at step " << step << ": "
                        << same.message() << "\nlast steps:" << steps.str();
        }
      }
      // Detach before words goes out of scope at the end of this turn.
      gfxDeInit();
    }
  }
}

// ---------------------------------------------------------------------------
// The reference itself, against hand-worked examples: a reference that is
// wrong in the same way as the library would hide the fault.

struct WorkedExample {
  // An image small enough to work out by hand, with the words the reference must produce. The
  // library is not involved. The input and expected lists run row by row and must hold width *
  // height words.
  std::string name;
  int width;
  int height;
  std::vector<uint32_t> input;
  std::function<void(Image&)> apply;
  std::vector<uint32_t> expected;
  // Defaults to false, so most rows can leave it out; true skips the example where long double is
  // too narrow.
  bool needsExtendedPrecision = false;
};

// Test listings print the name. The function is found through the argument's namespace, so it has
// to stay beside the type.
void PrintTo(const WorkedExample& example, std::ostream* out) { *out << example.name; }

std::vector<uint32_t> greys(const std::vector<int>& levels) {
  std::vector<uint32_t> words;
  for (int level : levels) words.push_back(grey(level));
  return words;
}

// Every channel value 0..255 once, as grey pixels, and the same values
// mapped through `curve`.
std::vector<uint32_t> allGreys() {
  std::vector<int> levels;
  for (int n = 0; n < 256; ++n) levels.push_back(n);
  return greys(levels);
}
// The curve must stay within 0 to 255, since grey does not clamp. For contrast 100 the middle
// part, 4 * n - 383, runs from 1 at 96 to 253 at 159, and the ends are fixed at 0 and 255.
std::vector<uint32_t> allGreysThrough(const std::function<int(int)>& curve) {
  std::vector<int> levels;
  for (int n = 0; n < 256; ++n) levels.push_back(curve(n));
  return greys(levels);
}

// A black image with the given pixels set.
std::vector<uint32_t> blackWith(int width, int height, const std::vector<std::pair<int, uint32_t>>& pixels) {
  // Pixels are given by index, y * width + x, and not by coordinates: 24 in a 7 x 7 image is x 3,
  // y 3, the centre.
  std::vector<uint32_t> words(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  for (const auto& [index, word] : pixels) words[static_cast<std::size_t>(index)] = word;
  return words;
}

std::vector<uint32_t> repeated(std::size_t count, uint32_t word) {
  // Round brackets are needed: with braces this would be a list of two elements instead of count
  // copies.
  return std::vector<uint32_t>(count, word);
}

// Scripted generator numbers for the noise; checks that exactly all of them
// are drawn.
std::function<void(Image&)> noiseScript(int level, std::vector<int32_t> numbers) {
  // The numbers are captured by value, as the returned function outlives this call. In these
  // examples a picked pixel uses seven numbers and one passed over uses one, so
  // NoiseLevelZeroExample, with its second pixel of three passed over, needs 7 + 1 + 7 = 15.
  return [level, numbers](Image& image) {
    std::size_t next = 0;
    reference::rgbNoise(image, level, [&]() -> int32_t {
      EXPECT_LT(next, numbers.size()) << "drew more numbers than scripted";
      // Once the script runs out, zeros are returned, so the reference can finish its image
      // without a read past the end.
      return next < numbers.size() ? numbers[next++] : 0;
    });
    // Catches a reference that draws too few numbers. Drawing too many leaves next at the end of
    // the list and is reported by the check above.
    EXPECT_EQ(next, numbers.size()) << "numbers drawn";
  };
}

// Each row gives a name, width, height, input, effect and expected words. Arguments are chosen at
// edges where two plausible readings of an effect differ, such as rounding, clamping, wrapping or
// the fate of the top byte.
std::vector<WorkedExample> workedExamples() {
  using namespace reference;
  const uint32_t W = 0x00FFFFFFu;
  // Blur shows why order matters. Its results fit the floored mean of a pixel and its right, lower
  // and diagonal neighbours, with wrapping and in place. For the row 255, 0, 0, 0 the first pixel
  // becomes (255 + 0 + 255 + 0) / 4 = 127. The last one wraps to that new value and becomes (0 +
  // 127 + 0 + 127) / 4 = 63, where the old 255 would have given 127.
  std::vector<WorkedExample> all = {
      // Clear, fill, bit operations.
      {"ClsClearsTopByte", 1, 1, {0xFF123456u}, cls, {0u}},
      {"FillKeepsTopByte",
       2,
       1,
       {1u, 2u},
       [](Image& im) { fill(im, 0xFF000000u); },
       {0xFF000000u, 0xFF000000u}},
      {"ColorAndMasksAllBits",
       2,
       1,
       {0x12345678u, 0xFFFFFFFFu},
       [](Image& im) { colorAnd(im, 0xFF00FF00u); },
       {0x12005600u, 0xFF00FF00u}},
      {"InvertKeepsTopByte", 2, 1, {0x80000000u, 0x12345678u}, invert, {0x80FFFFFFu, 0x12CBA987u}},
      {"PruneZeroClearsTopByteOnly",
       1,
       1,
       {0xAB123456u},
       [](Image& im) { pruneColor(im, 0); },
       {0x00123456u}},
      {"PruneFour", 2, 1, {W, 0x12345678u}, [](Image& im) { pruneColor(im, 4); }, {0x00F0F0F0u, 0x00305070u}},
      {"PruneSeven", 1, 1, {0xFFFFFFFFu}, [](Image& im) { pruneColor(im, 7); }, {0x00808080u}},
      {"PruneOne", 1, 1, {0xFFFFFFFFu}, [](Image& im) { pruneColor(im, 1); }, {0x00FEFEFEu}},
      {"PruneEightIsBlack", 1, 1, {0xFFFFFFFFu}, [](Image& im) { pruneColor(im, 8); }, {0u}},
      {"PruneMinusOneIsBlack", 1, 1, {0xFFFFFFFFu}, [](Image& im) { pruneColor(im, -1); }, {0u}},
      {"PruneThirtyTwoIsZero", 1, 1, {0xAB123456u}, [](Image& im) { pruneColor(im, 32); }, {0x00123456u}},
      {"PruneThirtyFiveIsThree", 1, 1, {0x12345678u}, [](Image& im) { pruneColor(im, 35); }, {0x00305078u}},
      {"PruneMinusTwentyNineIsThree",
       1,
       1,
       {0x12345678u},
       [](Image& im) { pruneColor(im, -29); },
       {0x00305078u}},

      // Tone.
      {"BrightnessZeroClearsTopByte",
       1,
       1,
       {0xAB123456u},
       [](Image& im) { brightness(im, 0); },
       {0x00123456u}},
      {"BrightnessAboveLimit", 1, 1, {0x00808080u}, [](Image& im) { brightness(im, 300); }, {W}},
      {"BrightnessMinus128ActsAsMinus127",
       1,
       1,
       {0x00808080u},
       [](Image& im) { brightness(im, -128); },
       {0x00010101u}},
      {"BrightnessMinus1000ActsAsMinus127",
       1,
       1,
       {0x00808080u},
       [](Image& im) { brightness(im, -1000); },
       {0x00010101u}},
      {"Brightness127Clamps", 1, 1, {0x00FF0001u}, [](Image& im) { brightness(im, 127); }, {0x00FF7F80u}},
      {"ContrastMinus100IsFlatGrey",
       3,
       1,
       {0u, W, 0xAB123456u},
       [](Image& im) { contrast(im, -100.0f); },
       repeated(3, 0x007F7F7Fu),
       true},
      {"ContrastZeroDropsLowChannels", 256, 1, allGreys(), [](Image& im) { contrast(im, 0.0f); },
       allGreysThrough([](int n) { return n >= 1 && n <= 63 ? n - 1 : n; }), true},
      {"ContrastZeroExample",
       1,
       1,
       {0xFF804020u},
       [](Image& im) { contrast(im, 0.0f); },
       {0x0080401Fu},
       true},
      {"ContrastMinus200LikeZero", 256, 1, allGreys(), [](Image& im) { contrast(im, -200.0f); },
       allGreysThrough([](int n) { return n >= 1 && n <= 63 ? n - 1 : n; }), true},
      {"Contrast100", 256, 1, allGreys(), [](Image& im) { contrast(im, 100.0f); },
       allGreysThrough([](int n) { return n <= 95    ? 0
                                          : n >= 160 ? 255
                                                     : 4 * n - 383; }), true},
      {"ContrastMinus300Like100", 256, 1, allGreys(), [](Image& im) { contrast(im, -300.0f); },
       allGreysThrough([](int n) { return n <= 95    ? 0
                                          : n >= 160 ? 255
                                                     : 4 * n - 383; }), true},
      {"Contrast2", 11, 1, greys({0, 1, 2, 3, 4, 5, 6, 127, 128, 250, 255}),
       [](Image& im) { contrast(im, 2.0f); }, greys({0, 0, 0, 0, 0, 0, 1, 126, 128, 254, 255}), true},
      {"Contrast40UsesSinglePrecisionFactor", 3, 1, greys({140, 165, 190}),
       [](Image& im) { contrast(im, 40.0f); }, greys({151, 200, 249}), true},
      {"Contrast10000Thresholds", 2, 1, greys({127, 128}), [](Image& im) { contrast(im, 10000.0f); },
       greys({0, 255}), true},
      {"ContrastNaNLeavesImage",
       2,
       1,
       {0xAB123456u, 0x00808080u},
       [](Image& im) { contrast(im, std::numeric_limits<float>::quiet_NaN()); },
       {0xAB123456u, 0x00808080u},
       true},
      {"ContrastInfinityThresholds",
       3,
       1,
       {greys({0})[0], 0xAB7F8080u, W},
       [](Image& im) { contrast(im, std::numeric_limits<float>::infinity()); },
       {0u, 0x0000FFFFu, W},
       true},
      {"Grayscale", 3, 1, {0x00FF0000u, 0xFF102030u, 0x00010100u}, grayscale, {0x00555555u, 0x00202020u, 0u}},
      {"Sephia",
       7,
       1,
       {0u, W, 0x00808080u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00040B15u},
       sephia,
       {0u, W, 0x00ACA999u, 0x0064222Du, 0x00C4F3B7u, 0x00303B4Du, 0x000E0F0Eu}},

      // Noise with scripted numbers.
      {"NoiseZeroNumbersPickAllAddNothing",
       2,
       1,
       {0xAB123456u, 0xFF000000u},
       noiseScript(0, std::vector<int32_t>(14, 0)),
       {0x00123456u, 0u}},
      {"NoiseLevelZeroExample",
       3,
       1,
       {0x11000000u, 0x22000000u, 0x00FA0AF5u},
       noiseScript(0, {235, 99, 13, 99, 27, 99, 39, 1, 0, 0, 19, 0, 15, 0, 250}),
       {0x00030709u, 0x22000000u, 0x00FF0FF5u}},
      {"NoiseNegativeRangeAddsNothing",
       2,
       1,
       {0xAB102030u, 0xCD405060u},
       noiseScript(-22, {257, 5, 5, 5, 5, 5, 5, 3}),
       {0x00102030u, 0xCD405060u}},
      {"NoiseMinus100RemaindersStayPositive",
       1,
       1,
       {0x00102030u},
       noiseScript(-100, {335, 0, 79, 0, 41, 0, 40}),
       {0x00372130u}},
      {"NoiseEmptyRangeStillDrawsSeven",
       3,
       1,
       {0xAB000000u, 0xCD010101u, 0xEF000000u},
       noiseScript(-20, {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 9}),
       {0u, 0x00010101u, 0xEF000000u}},
      {"NoiseLevel234PicksEveryPixel",
       1,
       1,
       {0xAB000000u},
       noiseScript(234, {5, 0, 200, 0, 126, 0, 127}),
       {0x00497E00u}},
      {"NoiseLevelMaxActsAs234",
       1,
       1,
       {0xAB000000u},
       noiseScript(INT_MAX, {5, 0, 200, 0, 126, 0, 127}),
       {0x00497E00u}},
      {"NoiseLevel233",
       2,
       1,
       {0xAB000000u, 0x00010203u},
       noiseScript(233, {3, 4, 0, 126, 0, 125, 0, 252}),
       {0xAB000000u, 0x00017F03u}},
      {"NoiseLevelMinDoesNotOverflow",
       1,
       1,
       {0u},
       noiseScript(INT_MIN, {0, 0, 5, 0, 6, 0, 2147483647}),
       {0x00050613u}},

      // Flips.
      {"FlipH", 3, 2, {1, 2, 3, 4, 5, 6}, flipH, {3, 2, 1, 6, 5, 4}},
      {"FlipV", 3, 2, {1, 2, 3, 4, 5, 6}, flipV, {4, 5, 6, 1, 2, 3}},
      {"FlipHV", 3, 2, {1, 2, 3, 4, 5, 6}, flipHV, {6, 5, 4, 3, 2, 1}},

      // Blur.
      {"BlurZeroPassesUnchanged",
       2,
       1,
       {0xAB123456u, 0xFF000000u},
       [](Image& im) { blur(im, 0); },
       {0xAB123456u, 0xFF000000u}},
      {"BlurUniformClearsTopByte", 2, 2, repeated(4, 0xAB101010u), [](Image& im) { blur(im, 1); },
       repeated(4, 0x00101010u)},
      {"BlurWhiteCentre", 3, 3, blackWith(3, 3, {{4, W}}), [](Image& im) { blur(im, 1); },
       greys({63, 63, 15, 63, 63, 15, 31, 19, 27})},
      {"BlurRowLastReadsRewrittenFirst",
       4,
       1,
       {0, 0, 0, 255},
       [](Image& im) { blur(im, 1); },
       {0, 0, 127, 127}},
      {"BlurRowFromLeft", 4, 1, {255, 0, 0, 0}, [](Image& im) { blur(im, 1); }, {127, 0, 0, 63}},
      {"BlurColumn", 1, 3, {255, 0, 0}, [](Image& im) { blur(im, 1); }, {127, 0, 63}},
      {"BlurTwoByTwo", 2, 2, {4, 0, 0, 0}, [](Image& im) { blur(im, 1); }, {1, 0, 0, 0}},
      {"BlurFloorsTheMean", 2, 2, {1, 1, 1, 0}, [](Image& im) { blur(im, 1); }, {0, 0, 0, 0}},

      // Sharpen.
      {"SharpenSinglePixel", 1, 1, {0xAB123456u}, [](Image& im) { sharpen(im, 1); }, {0x00123456u}},
      {"SharpenWhiteDotOnePass", 7, 7, blackWith(7, 7, {{24, W}}), [](Image& im) { sharpen(im, 1); },
       blackWith(7, 7,
                 {{16, grey(31)},
                  {17, grey(31)},
                  {18, grey(31)},
                  {23, grey(31)},
                  {24, W},
                  {25, grey(31)},
                  {30, grey(31)},
                  {31, grey(31)},
                  {32, grey(31)}})},
      {"SharpenWhiteDotTwoPasses", 7, 7, blackWith(7, 7, {{24, W}}), [](Image& im) { sharpen(im, 2); },
       blackWith(7, 7,
                 {{16, grey(60)},
                  {17, grey(72)},
                  {18, grey(60)},
                  {23, grey(72)},
                  {24, W},
                  {25, grey(72)},
                  {30, grey(60)},
                  {31, grey(72)},
                  {32, grey(60)}})},
      {"SharpenDimDot", 7, 7, blackWith(7, 7, {{24, grey(10)}}), [](Image& im) { sharpen(im, 1); },
       blackWith(7, 7,
                 {{16, grey(1)},
                  {17, grey(1)},
                  {18, grey(1)},
                  {23, grey(1)},
                  {24, grey(10)},
                  {25, grey(1)},
                  {30, grey(1)},
                  {31, grey(1)},
                  {32, grey(1)}})},
      {"SharpenWrapsAround", 7, 7, blackWith(7, 7, {{0, W}}), [](Image& im) { sharpen(im, 1); },
       blackWith(7, 7,
                 {{0, W},
                  {1, grey(31)},
                  {6, grey(31)},
                  {7, grey(31)},
                  {8, grey(31)},
                  {13, grey(31)},
                  {42, grey(31)},
                  {43, grey(31)},
                  {48, grey(31)}})},
      {"SharpenOneColumn", 1, 5, greys({0, 0, 128, 0, 0}), [](Image& im) { sharpen(im, 1); },
       greys({0, 32, 144, 32, 0})},

      // Emboss.
      {"EmbossTwoByTwo",
       2,
       2,
       {rgb(200, 100, 150), 0xAB000001u, 0xCD000002u, rgb(50, 150, 50)},
       emboss,
       {rgb(255, 178, 228), 0xAB000001u, 0xCD000002u, rgb(50, 150, 50)}},
      {"EmbossWhiteCentre",
       3,
       3,
       blackWith(3, 3, {{4, W}}),
       emboss,
       {W, grey(128), 0, grey(128), W, 0, 0, 0, 0}},
      {"EmbossUniform",
       3,
       3,
       repeated(9, 0xAB102030u),
       emboss,
       {grey(128), grey(128), 0xAB102030u, grey(128), grey(128), 0xAB102030u, 0xAB102030u, 0xAB102030u,
        0xAB102030u}},
      {"EmbossClampAt127", 2, 2, {rgb(127, 126, 0), 0, 0, 0}, emboss, {rgb(255, 254, 128), 0, 0, 0}},
      {"EmbossOneRowUnchanged", 3, 1, {0xAB123456u, 1, 2}, emboss, {0xAB123456u, 1, 2}},

      // Sobel gradient.
      {"SobelSingleWhite", 1, 1, {W}, sobelGradient, {grey(254)}, true},
      {"SobelSingleGrey", 1, 1, {0x00808080u}, sobelGradient, {grey(2)}, true},
      {"SobelSingleBlack", 1, 1, {0u}, sobelGradient, {0u}, true},
      {"SobelWhiteSquare", 4, 4, repeated(16, W), sobelGradient,
       greys({0, 0, 254, 254, 0, 0, 254, 254, 254, 254, 253, 254, 254, 254, 254, 254}), true},
      {"SobelDarkUniformIsBlack", 4, 4, repeated(16, 0x00404040u), sobelGradient, repeated(16, 0u), true},
      {"SobelDotRespondsUpLeft", 5, 5, blackWith(5, 5, {{12, W}}), sobelGradient,
       blackWith(5, 5,
                 {{0, grey(254)},
                  {1, grey(254)},
                  {2, grey(254)},
                  {5, grey(254)},
                  {7, grey(254)},
                  {10, grey(254)},
                  {11, grey(254)},
                  {12, grey(254)}}),
       true},
  };

  // The 5 x 5 image with two dark columns, in white, red and blue.
  const auto columns = [](uint32_t colour) {
    // Columns 0 and 1 stay black and columns 2 to 4 take the colour, so there is one edge inside
    // the image and another where the right side wraps to the left.
    std::vector<uint32_t> words(25, 0u);
    for (int y = 0; y < 5; ++y)
      for (int x = 2; x < 5; ++x) words[static_cast<std::size_t>(y * 5 + x)] = colour;
    return words;
  };
  // Builds the 25 expected levels: three equal rows with a zero in column 2, a row that alternates
  // between high and low, and a last row that is high throughout.
  const auto columnLevels = [](int high, int low) {
    std::vector<int> levels;
    for (int y = 0; y < 3; ++y)
      for (int level : {high, high, 0, high, high}) levels.push_back(level);
    for (int level : {high, low, high, low, high}) levels.push_back(level);
    for (int x = 0; x < 5; ++x) levels.push_back(high);
    return greys(levels);
  };
  // The same shape in three colours checks how the channels are combined. One full channel answers
  // with about a third of white's 254, and the small gaps between 84, 83 and 85 pin down the
  // rounding.
  all.push_back({"SobelWhiteEdge", 5, 5, columns(W), sobelGradient, columnLevels(254, 253), true});
  all.push_back({"SobelRedEdge", 5, 5, columns(0x00FF0000u), sobelGradient, columnLevels(84, 83), true});
  all.push_back({"SobelBlueEdge", 5, 5, columns(0x000000FFu), sobelGradient, columnLevels(85, 85), true});

  // Soft glow.
  const uint32_t background = grey(100);
  std::vector<uint32_t> glowInput(169, background);
  // Index 84 is x 6, y 6, a sample point away from all borders. Its sum of 600 is over the
  // threshold of 528, while the background's 300 is not, so the glow has a single source.
  glowInput[6 * 13 + 6] = grey(200);
  std::vector<uint32_t> glowOutput(169, background);
  // The expected gains fit channel * glow / 100, rounded down. With a glow of 2 at the centre, 200
  // gains 4; with a glow of 1 beside it, 100 gains 1.
  glowOutput[6 * 13 + 6] = grey(204);
  for (int index : {6 * 13 + 5, 6 * 13 + 7, 5 * 13 + 6, 7 * 13 + 6})
    glowOutput[static_cast<std::size_t>(index)] = grey(101);
  all.push_back({"GlowRadiusTwo", 13, 13, glowInput, [](Image& im) { softGlow(im, 4); }, glowOutput});
  // A glow of 1 adds 200 / 100 = 2 to each channel. The input's full top byte comes out as zero.
  all.push_back({"GlowRadiusOne", 1, 1, {0xFFC8C8C8u}, [](Image& im) { softGlow(im, 2); }, {grey(202)}});
  // White is bright enough to be a source, yet a size of zero gives it no reach, which leaves the
  // clearing of the top byte as the sole change.
  all.push_back({"GlowSizeZeroClearsTopBytes",
                 2,
                 1,
                 {0xFFFFFFFFu, 0xAB123456u},
                 [](Image& im) { softGlow(im, 0); },
                 {W, 0x00123456u}});
  all.push_back({"GlowNegativeSize",
                 2,
                 1,
                 {0xFFFFFFFFu, 0xAB123456u},
                 [](Image& im) { softGlow(im, INT_MIN); },
                 {W, 0x00123456u}});
  // The sum is exactly 528, so the threshold itself counts as bright; the gain is 176 / 100,
  // rounded down to 1.
  all.push_back({"GlowAtThreshold", 1, 1, {grey(176)}, [](Image& im) { softGlow(im, 2); }, {grey(177)}});
  // One step lower in a single channel gives 527 and no glow, so the channels stay as they are and
  // just the top byte is cleared.
  all.push_back({"GlowBelowThreshold",
                 1,
                 1,
                 {0xAB000000u | rgb(176, 176, 175)},
                 [](Image& im) { softGlow(im, 2); },
                 {rgb(176, 176, 175)}});
  // Of the four pixels only the first is on the sampling grid, and its sum of 150 is too low. The
  // white ones are bright but never sampled, so nothing changes.
  all.push_back({"GlowOnlyFromSamplingGrid",
                 2,
                 2,
                 {grey(50), W, W, W},
                 [](Image& im) { softGlow(im, 4); },
                 {grey(50), W, W, W}});
  // Two stamps of 100 on one pixel: 100, then 100 + 100 / 7 = 114.
  all.push_back({"GlowAccumulatesWithDiminishingReturns",
                 7,
                 1,
                 {W, 0, 0, grey(10), 0, 0, W},
                 [](Image& im) { softGlow(im, 206); },
                 {W, 0, 0, grey(21), 0, 0, W}});
  std::vector<uint32_t> cornerInput(169, 0u);
  cornerInput[0] = W;
  // Two of these pixels lie next to the corner, and two lie at the far ends of its row and column,
  // where a glow that wrapped would land. They are grey 100 because a gain on black would be zero
  // and stay hidden.
  for (int index : {1, 13, 12, 12 * 13}) cornerInput[static_cast<std::size_t>(index)] = grey(100);
  std::vector<uint32_t> cornerOutput = cornerInput;
  cornerOutput[1] = grey(101);
  cornerOutput[13] = grey(101);
  all.push_back({"GlowDoesNotWrap", 13, 13, cornerInput, [](Image& im) { softGlow(im, 4); }, cornerOutput});

  // Monochrome.
  const uint32_t on = 0xFFFFFFFFu;
  all.push_back({"MonochromeBlack", 4, 4, repeated(16, 0u), monochrome, repeated(16, 0u), true});
  all.push_back({"MonochromeWhiteSetsTopByte", 4, 4, repeated(16, W), monochrome, repeated(16, on), true});
  // Grey 128 and grey 127 fall on either side of a halftone step, and the two patterns are exact
  // opposites, so an error of one level in either example flips all nine pixels.
  all.push_back({"MonochromeLevelFourIsAPlus",
                 3,
                 3,
                 repeated(9, grey(128)),
                 monochrome,
                 {0, on, 0, on, on, on, 0, on, 0},
                 true});
  all.push_back({"MonochromeLevelThreeIsCorners",
                 3,
                 3,
                 repeated(9, grey(127)),
                 monochrome,
                 {on, 0, on, 0, 0, 0, on, 0, on},
                 true});
  // The 3 x 3 cells do not fit into 4 x 4, so the right and bottom ones are cut. Column 3 repeats
  // the first column of the plus, and row 3 repeats its first row.
  all.push_back({"MonochromeClippedCells",
                 4,
                 4,
                 repeated(16, grey(128)),
                 monochrome,
                 {0, on, 0, 0, on, on, on, on, 0, on, 0, 0, 0, on, 0, 0},
                 true});
  // The input has the grey of the plus example in its first pixel alone, with white and black
  // elsewhere. An average over the cell would give another level and so another pattern.
  all.push_back({"MonochromeOnlyCornerDecides",
                 3,
                 3,
                 {grey(128), W, 0, 0, W, W, 0, 0, W},
                 monochrome,
                 {0, on, 0, on, on, on, 0, on, 0},
                 true});
  return all;
}

class ReferenceSelfCheck : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(ReferenceSelfCheck, MatchesWorkedExample) {
  const WorkedExample& example = GetParam();
  if (example.needsExtendedPrecision && !reference::hasExtendedPrecision())
    GTEST_SKIP() << "long double lacks a 64-bit significand";
  // Fatal, because a list of the wrong length would make the effect index past the end of the
  // pixels.
  ASSERT_EQ(example.input.size(), static_cast<std::size_t>(example.width * example.height));
  Image image = reference::makeImage(example.width, example.height);
  image.pixels = example.input;
  example.apply(image);
  // Copied for its dimensions; the pixels are replaced at once. The width is needed to report a
  // difference as x and y.
  Image expected = image;
  expected.pixels = example.expected;
  EXPECT_TRUE(sameWords(image.pixels, expected));
}

INSTANTIATE_TEST_SUITE_P(Differential, ReferenceSelfCheck, ::testing::ValuesIn(workedExamples()),
                         [](const ::testing::TestParamInfo<WorkedExample>& test) { return test.param.name; });

// The expected seed is the float times 10000, cut to a whole number, of which the low 32 bits are
// kept; products outside the signed 64-bit range, and NaN, give 0. The product must not be rounded
// to a float: 0.7f gives 6999.9999, which as a float would become 7000. For -0.5 the product is
// -5000, which wraps to 2^32 - 5000.
TEST(DifferentialReferenceSelfCheck, NoiseSeedFromFloat) {
  struct Case {
    float seed;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {0.7f, 6999u},  // 0.7f lies just below 0.7
      {0.1f, 1000u},
      {1.0f, 10000u},
      {0.0f, 0u},
      {-0.0f, 0u},
      {-0.5f, 4294967295u - 4999u},
      {3e9f, 3948404736u},  // low 32 bits of 3e13
      {-3e9f, 346562560u},
      {1e15f, 0u},  // 1e19 is past the signed 64-bit range
      {-1e15f, 0u},
      {std::numeric_limits<float>::infinity(), 0u},
      {-std::numeric_limits<float>::infinity(), 0u},
      {std::numeric_limits<float>::quiet_NaN(), 0u},
      {std::numeric_limits<float>::denorm_min(), 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(reference::noiseSeed(c.seed), c.expected) << floatText(c.seed);
}

TEST(DifferentialReferenceSelfCheck, GeneratorSequence) {
  // The well-known first numbers for seed 1; seed 0 is taken as 1.
  const std::vector<int32_t> seedOne = {1804289383, 846930886, 1681692777, 1714636915, 1957747793,
                                        424238335,  719885386, 1649760492, 596516649,  1189641421};
  for (uint32_t seed : {0u, 1u}) {
    // A new generator for each seed, so both start from the first number of their sequence.
    reference::GlibcRandom generator(seed);
    for (std::size_t i = 0; i < seedOne.size(); ++i)
      EXPECT_EQ(generator.next(), seedOne[i]) << "seed " << seed;
  }
#ifdef __GLIBC__
  // Where the C runtime is glibc its rand() is the same generator; compare
  // at seeds whose signed reading is negative or a multiple of 2^31 - 1.
  const std::vector<uint32_t> seeds = {2u,          6999u,       4294967295u - 4999u, 0x7FFFFFFFu,
                                       0x80000000u, 0x80000001u, 0xFFFFFFFFu,         3948404736u};
  for (uint32_t seed : seeds) {
    reference::GlibcRandom generator(seed);
    // rand keeps its state in one place for the whole process, so it is seeded right before the
    // numbers are compared, and nothing else may call it within the loop.
    std::srand(seed);
    // The assertion is fatal because one wrong number usually upsets all that follow, and up to
    // 2000 failures per seed would say no more than the first.
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(generator.next(), std::rand()) << "seed " << seed << ", number " << i;
  }
  // Puts rand back to the state of a program that has never called srand, so later tests do not
  // depend on this one.
  std::srand(1);
#endif
}

TEST(DifferentialReferenceSelfCheck, GlowStampShape) {
  for (int r = 1; r <= 30; ++r) {
    // The stamp is a square of 2r by 2r, stored row by row, with offsets from -r to r - 1. It has
    // no column or row for +r, so it is not symmetric about its centre. For r = 2 the centre is
    // element 2 * 4 + 2 = 10.
    const std::vector<int> stamp = reference::glowStamp(r);
    const auto at = [&](int dx, int dy) {
      return stamp[static_cast<std::size_t>((dy + r) * 2 * r + (dx + r))];
    };
    EXPECT_EQ(at(0, 0), r);
    bool topHeavy = false;
    for (int dx = -r; dx < r; ++dx) {
      for (int dy = -r; dy < r; ++dy) {
        EXPECT_LE(at(dx, dy), r);
        // Squared distances keep the test in whole numbers, so no rounding can shift the edge of
        // the disc.
        if (dx * dx + dy * dy > r * r) {
          EXPECT_EQ(at(dx, dy), 0) << "r " << r << " outside the disc";
        }
        // Each row above the centre is compared with the one as far below. The row at -r is left
        // out, because its mirror image at +r would lie outside the stamp.
        if (dy < 0 && -dy < r && at(dx, dy) != at(dx, -dy)) {
          // Only the disc's top row may differ from its mirror image.
          EXPECT_EQ(at(dx, -dy), 0) << "r " << r << " dx " << dx << " dy " << dy;
          topHeavy = true;
        }
      }
    }
    // Small discs must match their mirror image everywhere, and from radius 8 on at least one
    // difference must be present, so a reference that lost the uneven row would fail as well.
    EXPECT_EQ(topHeavy, r >= 8) << "r " << r;
  }
  const std::vector<int> eight = reference::glowStamp(8);
  const auto at8 = [&](int dx, int dy) { return eight[static_cast<std::size_t>((dy + 8) * 16 + (dx + 8))]; };
  // The offset 4, 6 has a squared distance of 52, inside the disc of 64, yet the stamp holds 1
  // above the centre and 0 below it. These four values fix the side on which the extra row lies.
  EXPECT_EQ(at8(-4, -6), 1);
  EXPECT_EQ(at8(4, -6), 1);
  EXPECT_EQ(at8(-4, 6), 0);
  EXPECT_EQ(at8(4, 6), 0);
  const std::vector<int> two = reference::glowStamp(2);
  // Read as four rows of four: the first row and first column are zero, the centre 2 is in the
  // third row and column, and its four direct neighbours are 1. This is the glow behind the
  // radius-two example above.
  EXPECT_EQ(two, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 1, 0, 0, 1, 0}));
}

}  // namespace
