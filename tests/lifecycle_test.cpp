// Attaching and releasing the image: which arguments are refused, what each
// export does in the never-attached, attached and released states, and that
// re-attaching switches every effect to the new buffer and dimensions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"
#include "support/image_checks.h"

namespace {

using gfxtest::AttachedImage;
using gfxtest::sameImage;
using gfxtest::Words;

struct NamedCall {
  const char* name;
  void (*call)();
};

// Every export that has the ready guard, each with arguments that change the
// sentinel image below when an image is attached (checked by
// GuardedExportsChangeAnAttachedImage, so the "unchanged" checks mean something).
const std::vector<NamedCall>& guardedCalls() {
  static const std::vector<NamedCall> calls = {
      {"gfxCls", [] { gfxCls(); }},
      {"gfxFill", [] { gfxFill(0x12345678u); }},
      {"gfxColorAnd", [] { gfxColorAnd(0x0000FF00u); }},
      {"gfxPruneColor", [] { gfxPruneColor(4); }},
      {"gfxSephia", [] { gfxSephia(); }},
      {"gfxRGBNoise", [] { gfxRGBNoise(1000, 0.25f); }},
      {"gfxFlipH", [] { gfxFlipH(); }},
      {"gfxFlipV", [] { gfxFlipV(); }},
      {"gfxFlipHV", [] { gfxFlipHV(); }},
      {"gfxBlur", [] { gfxBlur(3); }},
      {"gfxSharpen", [] { gfxSharpen(2); }},
      {"gfxEmboss", [] { gfxEmboss(); }},
      {"gfxSobelGradient", [] { gfxSobelGradient(); }},
      {"gfxSoftGlow", [] { gfxSoftGlow(20); }},
      {"gfxMonochrome", [] { gfxMonochrome(); }},
  };
  return calls;
}

const std::vector<NamedCall>& unguardedCalls() {
  static const std::vector<NamedCall> calls = {
      {"gfxInvert", [] { gfxInvert(); }},
      {"gfxBrightness", [] { gfxBrightness(10); }},
      {"gfxContrast", [] { gfxContrast(100.0f); }},
      {"gfxGrayscale", [] { gfxGrayscale(); }},
  };
  return calls;
}

constexpr int kSentinelWidth = 6;
constexpr int kSentinelHeight = 4;

// No symmetry, every top byte set, no word black or white: each guarded
// effect above is bound to change at least one word of it.
Words sentinelImage() {
  Words words;
  for (uint32_t i = 0; i < kSentinelWidth * kSentinelHeight; ++i) {
    words.push_back(0xA5000000u | ((0x314159u + i * 0x0B1D27u) & 0xFFFFFFu));
  }
  return words;
}

// A 3 x 2 image whose words are all different, top bytes included.
const Words kSmall = {0x11010203u, 0x22040506u, 0x33070809u, 0x440A0B0Cu, 0x550D0E0Fu, 0x66101112u};

struct Dimensions {
  const char* name;
  int32_t width;
  int32_t height;
};

// Sizes that must be refused. The large ones are refused because their pixel
// count (or its byte size) does not fit the library's 32-bit arithmetic; some
// of them wrap to a small or zero count in 32 bits, which is the case a
// check made after the multiplication lets through.
const std::vector<Dimensions>& refusedDimensions() {
  static const std::vector<Dimensions> sizes = {
      {"width 0", 0, 2},
      {"negative width", -1, 2},
      {"most negative width", INT32_MIN, 2},
      {"height 0", 3, 0},
      {"negative height", 3, -5},
      {"most negative height", 3, INT32_MIN},
      {"both negative", -3, -2},
      {"32768 x 32768", 32768, 32768},
      {"46341 x 46341 (wraps negative)", 46341, 46341},
      {"INT_MAX x INT_MAX", INT32_MAX, INT32_MAX},
      {"2^30 x 1", 1 << 30, 1},
      {"1 x 2^30", 1, 1 << 30},
      {"65536 x 16384 (exactly 2^30)", 65536, 16384},
      {"65536 x 65536 (wraps to 0)", 65536, 65536},
      {"65537 x 65536 (wraps to 65536)", 65537, 65536},
      {"INT_MAX x 2 (wraps to -2)", INT32_MAX, 2},
  };
  return sizes;
}

Words flippedH3x2(const Words& w) { return {w[2], w[1], w[0], w[5], w[4], w[3]}; }

// ---------------------------------------------------------------------------
// Never attached. The context is process-wide, so this state only exists in a
// process that has not attached anything yet: the checks run in a freshly
// started copy of this test program (death-test "threadsafe" style re-runs
// just this test), which reports the first failed check on stderr.

[[maybe_unused]] int neverAttachedChecks() {
  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "never-attached check failed: %s\n", what.c_str());
    return 1;
  };
  Words unattached = sentinelImage();
  const Words original = unattached;

  gfxDeInit();  // nothing to release: must be harmless
  for (const auto& c : guardedCalls()) c.call();
  for (const auto& c : unguardedCalls()) c.call();  // no pixel to visit
  gfxDeInit();
  if (unattached != original) return fail("a buffer that was never attached changed");

  // A refused initEffects must not record the buffer or the dimensions on the
  // way: the unguarded exports would then find pixels to rewrite.
  for (const auto& d : refusedDimensions()) {
    if (initEffects(d.width, d.height, unattached.data()) != 0)
      return fail(std::string("accepted ") + d.name);
    for (const auto& c : unguardedCalls()) c.call();
    for (const auto& c : guardedCalls()) c.call();
    if (unattached != original) return fail(std::string("buffer changed after refusing ") + d.name);
  }
  if (initEffects(3, 2, nullptr) != 0) return fail("accepted a null buffer");
  gfxInvert();
  gfxFill(0);

  // The first real attachment still works normally.
  Words image = kSmall;
  if (initEffects(3, 2, image.data()) != 1) return fail("first initEffects(3, 2) refused");
  gfxFlipH();
  if (image != flippedH3x2(kSmall)) return fail("flip after the first attachment");
  gfxDeInit();
  if (unattached != original) return fail("never-attached buffer changed at the end");
  return 0;
}

TEST(LifecycleTest, NeverAttachedContextTouchesNothing) {
#if GTEST_HAS_DEATH_TEST
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(neverAttachedChecks()), ::testing::ExitedWithCode(0), "");
#else
  // NeverAttached.NoExportTouchesAnything checks the same state in a program of its own.
  GTEST_SKIP() << "no death tests on this platform";
#endif
}

// ---------------------------------------------------------------------------
// Attached.

TEST(LifecycleTest, GuardedExportsChangeAnAttachedImage) {
  for (const auto& c : guardedCalls()) {
    SCOPED_TRACE(c.name);
    AttachedImage image(kSentinelWidth, kSentinelHeight, sentinelImage());
    c.call();
    EXPECT_NE(image.words(), sentinelImage());
  }
}

TEST(LifecycleTest, SmallestImageIsAccepted) {
  Words one = {0xAB123456u};
  ASSERT_EQ(initEffects(1, 1, one.data()), 1);
  gfxInvert();
  EXPECT_EQ(one[0], 0xABEDCBA9u);
  gfxFill(0x01020304u);
  EXPECT_EQ(one[0], 0x01020304u);
  gfxDeInit();
}

// The pixel count is width x height and nothing more: every effect must stay
// inside the attached words even when the caller's buffer is longer.
TEST(LifecycleTest, EffectsStayInsideTheAttachedWords) {
  std::vector<NamedCall> all = guardedCalls();
  all.insert(all.end(), unguardedCalls().begin(), unguardedCalls().end());
  for (const auto& c : all) {
    SCOPED_TRACE(c.name);
    Words buffer = sentinelImage();  // 24 words, of which 3 x 2 are attached
    const Words original = buffer;
    ASSERT_EQ(initEffects(3, 2, buffer.data()), 1);
    c.call();
    gfxDeInit();
    for (size_t i = 6; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], original[i]) << "word " << i << " lies outside the image";
    }
  }
}

TEST(LifecycleTest, RefusedArgumentsKeepTheEarlierAttachment) {
  for (const auto& d : refusedDimensions()) {
    SCOPED_TRACE(d.name);
    AttachedImage image(3, 2, kSmall);
    Words other(6, 0x77777777u);
    if (initEffects(d.width, d.height, other.data()) != 0) {
      // Accepted: any effect now would run past the 6-word buffer.
      ADD_FAILURE() << "initEffects accepted " << d.name;
      continue;
    }

    // Still attached to the 3 x 2 image: a guarded flip works and mirrors
    // rows of three.
    gfxFlipH();
    EXPECT_TRUE(sameImage(image.words(), flippedH3x2(kSmall), 3));
    gfxFill(0x01020304u);
    EXPECT_EQ(image.words(), Words(6, 0x01020304u));
    EXPECT_EQ(other, Words(6, 0x77777777u)) << "the refused buffer was touched";
  }
}

TEST(LifecycleTest, NullBufferIsRefusedAndKeepsTheEarlierAttachment) {
  AttachedImage image(3, 2, kSmall);
  EXPECT_EQ(initEffects(3, 2, nullptr), 0);
  EXPECT_EQ(initEffects(1, 1, nullptr), 0);
  gfxFlipH();
  EXPECT_TRUE(sameImage(image.words(), flippedH3x2(kSmall), 3));
}

// ---------------------------------------------------------------------------
// Released.

TEST(LifecycleTest, GuardedExportsDoNothingAfterRelease) {
  for (const auto& c : guardedCalls()) {
    SCOPED_TRACE(c.name);
    Words buffer = sentinelImage();
    ASSERT_EQ(initEffects(kSentinelWidth, kSentinelHeight, buffer.data()), 1);
    gfxDeInit();
    c.call();
    EXPECT_TRUE(sameImage(buffer, sentinelImage(), kSentinelWidth));
  }
}

// Invert, brightness, contrast and grayscale have no guard: after release they
// keep working on the last buffer, over all of its words.
TEST(LifecycleTest, UnguardedExportsStillActOnTheLastBufferAfterRelease) {
  const Words before = {0xAB123456u, 0x00000000u, 0xFFFFFFFFu, 0x10808080u, 0x00FF0000u, 0xC0010203u};
  struct Case {
    const char* name;
    void (*call)();
    Words after;
  };
  const std::vector<Case> cases = {
      {"gfxInvert",
       [] { gfxInvert(); },
       {0xABEDCBA9u, 0x00FFFFFFu, 0xFF000000u, 0x107F7F7Fu, 0x0000FFFFu, 0xC0FEFDFCu}},
      {"gfxBrightness(0)",
       [] { gfxBrightness(0); },
       {0x00123456u, 0x00000000u, 0x00FFFFFFu, 0x00808080u, 0x00FF0000u, 0x00010203u}},
      {"gfxContrast(-100)", [] { gfxContrast(-100.0f); }, Words(6, 0x007F7F7Fu)},
      {"gfxGrayscale",
       [] { gfxGrayscale(); },
       {0x00343434u, 0x00000000u, 0x00FFFFFFu, 0x00808080u, 0x00555555u, 0x00020202u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words buffer = before;
    ASSERT_EQ(initEffects(3, 2, buffer.data()), 1);
    gfxDeInit();
    c.call();
    EXPECT_TRUE(sameImage(buffer, c.after, 3));
  }
}

TEST(LifecycleTest, RefusedArgumentsAfterReleaseLeaveItReleased) {
  for (const auto& d : refusedDimensions()) {
    SCOPED_TRACE(d.name);
    Words last = kSmall;
    Words other(6, 0x77777777u);
    ASSERT_EQ(initEffects(3, 2, last.data()), 1);
    gfxDeInit();
    if (initEffects(d.width, d.height, other.data()) != 0) {
      ADD_FAILURE() << "initEffects accepted " << d.name;
      gfxDeInit();
      continue;
    }

    gfxFill(0u);  // guarded: still released, so nothing
    EXPECT_EQ(last, kSmall);
    gfxInvert();  // unguarded: still the last buffer, 6 words
    Words inverted;
    for (uint32_t w : kSmall) inverted.push_back(w ^ 0x00FFFFFFu);
    EXPECT_EQ(last, inverted);
    EXPECT_EQ(other, Words(6, 0x77777777u));
  }
}

TEST(LifecycleTest, SecondReleaseIsHarmless) {
  Words buffer = kSmall;
  ASSERT_EQ(initEffects(3, 2, buffer.data()), 1);
  gfxDeInit();
  gfxDeInit();
  gfxFlipH();
  EXPECT_EQ(buffer, kSmall);

  // The library can attach again after releasing twice.
  ASSERT_EQ(initEffects(3, 2, buffer.data()), 1);
  gfxFlipH();
  EXPECT_EQ(buffer, flippedH3x2(kSmall));
  gfxDeInit();
  gfxDeInit();
}

// ---------------------------------------------------------------------------
// Re-attaching.

// Eight distinct words, read as 2 x 4 first and as 4 x 2 after re-attaching.
const Words kEight = {0x01000001u, 0x02000002u, 0x03000003u, 0x04000004u,
                      0x05000005u, 0x06000006u, 0x07000007u, 0x08000008u};

TEST(LifecycleTest, ReattachingSwitchesEffectsToTheNewDimensions) {
  struct Case {
    const char* name;
    void (*call)();
    Words after;  // the result for kEight read as 4 columns, 2 rows
  };
  const auto& e = kEight;
  const std::vector<Case> cases = {
      {"gfxFlipH", [] { gfxFlipH(); }, {e[3], e[2], e[1], e[0], e[7], e[6], e[5], e[4]}},
      {"gfxFlipV", [] { gfxFlipV(); }, {e[4], e[5], e[6], e[7], e[0], e[1], e[2], e[3]}},
      {"gfxFlipHV", [] { gfxFlipHV(); }, {e[7], e[6], e[5], e[4], e[3], e[2], e[1], e[0]}},
      // Emboss compares with the lower-right neighbour, five words further
      // on (blue differs by 5), and leaves the last column and row alone.
      {"gfxEmboss",
       [] { gfxEmboss(); },
       {0x00808085u, 0x00808085u, 0x00808085u, e[3], e[4], e[5], e[6], e[7]}},
  };
  for (bool releaseBetween : {false, true}) {
    for (bool sameBuffer : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (releaseBetween ? ", released between" : ", no release") +
                     (sameBuffer ? ", same buffer" : ", new buffer"));
        Words first = kEight;
        Words second = kEight;
        ASSERT_EQ(initEffects(2, 4, first.data()), 1);
        if (releaseBetween) gfxDeInit();
        Words& target = sameBuffer ? first : second;
        ASSERT_EQ(initEffects(4, 2, target.data()), 1);
        c.call();
        gfxDeInit();
        EXPECT_TRUE(sameImage(target, c.after, 4));
        if (!sameBuffer) {
          EXPECT_EQ(first, kEight) << "the earlier buffer was touched";
        }
      }
    }
  }
}

// Blur and sharpen wrap around at the image's own edges: with the new shape a
// lone bright pixel spreads over 4 columns and 2 rows.
TEST(LifecycleTest, ReattachingSwitchesWrappingFiltersToTheNewDimensions) {
  Words first(8, 0u);
  ASSERT_EQ(initEffects(2, 4, first.data()), 1);
  Words blurred(8, 0u);
  blurred[3] = 0x000000FFu;  // (3, 0) in a 4 x 2 image
  ASSERT_EQ(initEffects(4, 2, blurred.data()), 1);
  gfxBlur(1);
  // Row 0: (2, 0) and (3, 0) each see the 255 once. Row 1 wraps to the
  // rewritten row 0, and (3, 1) wraps to column 0.
  const Words expectedBlur = {0u, 0u, 63u, 63u, 0u, 15u, 31u, 15u};
  EXPECT_TRUE(sameImage(blurred, expectedBlur, 4));
  gfxDeInit();
  EXPECT_EQ(first, Words(8, 0u));
}

// Attaching a larger image without releasing the smaller one first must give
// the scratch-buffer effects room for the whole new image.
TEST(LifecycleTest, LargerImageAfterSmallerWithoutRelease) {
  Words tiny = {0x00FFFFFFu};
  ASSERT_EQ(initEffects(1, 1, tiny.data()), 1);

  constexpr int kSide = 16;
  Words large(kSide * kSide);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint32_t>(i);
  const Words original = large;
  ASSERT_EQ(initEffects(kSide, kSide, large.data()), 1);
  gfxFlipHV();
  for (size_t i = 0; i < large.size(); ++i) {
    ASSERT_EQ(large[i], original[large.size() - 1 - i]) << "index " << i;
  }
  gfxFlipHV();
  EXPECT_EQ(large, original);
  gfxFill(0x00404040u);
  gfxSharpen(1);  // uniform: every word comes back from the scratch buffer
  EXPECT_EQ(large, Words(large.size(), 0x00404040u));
  gfxDeInit();
  EXPECT_EQ(tiny[0], 0x00FFFFFFu);
}

}  // namespace
