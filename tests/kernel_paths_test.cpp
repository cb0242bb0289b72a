// The dispatch and the per-pixel kernels of every path: the choice is made
// from what the processor supports, can be forced to the scalar path, is
// race-free, and every path gives the scalar words for every colour.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "colour/contrast_table.h"
#include "common/cpu_features.h"
#include "common/row_kernels.h"
#include "support/kernel_paths.h"

namespace {

using gfx::Pixel;
using gfx::RowKernels;

TEST(KernelDispatchTest, PicksTheFastestPathTheProcessorSupports) {
  const std::vector<const RowKernels*> paths = gfxtest::supportedKernelPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), &gfx::scalarRowKernels());
  EXPECT_EQ(&gfx::rowKernels(), paths.back());
#if defined(__x86_64__)
  if (gfx::detectCpuFeatures().avx2) {
    EXPECT_STREQ(gfx::rowKernels().name, "avx2") << "an AVX2 processor must not run only scalar code";
  }
#elif defined(__aarch64__)
  EXPECT_GE(paths.size(), 2u) << "every aarch64 processor has NEON";
  EXPECT_STREQ(gfx::rowKernels().name, "neon") << "an aarch64 processor must not run only scalar code";
#endif
}

TEST(KernelDispatchTest, ForcingThePathTakesAndReleases) {
  const RowKernels* automatic = &gfx::rowKernels();
  for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
    const gfxtest::ForcedKernelPath forced(path);
    EXPECT_EQ(&gfx::rowKernels(), path) << path->name;
  }
  EXPECT_EQ(&gfx::rowKernels(), automatic);
}

TEST(KernelDispatchTest, ConcurrentFirstUsesAgree) {
  std::vector<const RowKernels*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&seen, t] { seen[t] = &gfx::rowKernels(); });
  for (std::thread& t : threads) t.join();
  for (const RowKernels* k : seen) EXPECT_EQ(k, &gfx::rowKernels());
}

// Every colour once, with varied top bytes.
std::vector<Pixel> everyColour() {
  std::vector<Pixel> words(size_t{1} << 24);
  for (uint32_t c = 0; c < words.size(); ++c) words[c] = c | ((c * 2654435761u) & 0xFF000000u);
  return words;
}

using PerPixelKernel = void (*)(const RowKernels&, Pixel*, size_t);

struct PerPixelCase {
  const char* name;
  PerPixelKernel run;
  bool mixesChannels;  // only those need every colour; the rest every channel value
};

const gfx::ChannelTable& contrast40() {
  static const gfx::ChannelTable table = gfx::contrastTable(40.0f);
  return table;
}
const gfx::ChannelTable& stretch100() {
  static const gfx::ChannelTable table = gfx::contrastTable(100.0f);
  return table;
}

const PerPixelCase kPerPixelCases[] = {
    {"sephia", [](const RowKernels& k, Pixel* p, size_t n) { k.sephiaRow(p, n); }, true},
    {"grayscale", [](const RowKernels& k, Pixel* p, size_t n) { k.grayscaleRow(p, n); }, true},
    {"brightness +77", [](const RowKernels& k, Pixel* p, size_t n) { k.brightnessRow(p, n, 77); }, false},
    {"brightness -127", [](const RowKernels& k, Pixel* p, size_t n) { k.brightnessRow(p, n, -127); }, false},
    {"contrast 40", [](const RowKernels& k, Pixel* p, size_t n) { k.channelTableRow(p, n, contrast40()); }, false},
    {"sobel stretch", [](const RowKernels& k, Pixel* p, size_t n) { k.sobelStretchRow(p, n, stretch100()); },
     false},
    {"xor", [](const RowKernels& k, Pixel* p, size_t n) { k.xorRow(p, n, 0x00FFFFFFu); }, false},
    {"and", [](const RowKernels& k, Pixel* p, size_t n) { k.andRow(p, n, 0xF0F0F0F0u); }, false},
    {"fill", [](const RowKernels& k, Pixel* p, size_t n) { k.fillRow(p, n, 0xAB123456u); }, false},
};

// Every value in every channel, each channel paired with different values in
// the others.
std::vector<Pixel> everyChannelValue() {
  std::vector<Pixel> words(size_t{1} << 16);
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = (i * 0x01000193u) ^ (i << 16) ^ (i >> 8);
  for (uint32_t v = 0; v < 256; ++v) words[v] = v * 0x01010101u;
  return words;
}

TEST(KernelPathsTest, PerPixelKernelsMatchScalarForEveryColour) {
  const std::vector<const RowKernels*> paths = gfxtest::supportedKernelPaths();
  if (paths.size() < 2) GTEST_SKIP() << "only the scalar path on this processor";
  const std::vector<Pixel> allColours = everyColour();
  const std::vector<Pixel> allChannelValues = everyChannelValue();
  for (const PerPixelCase& c : kPerPixelCases) {
    const std::vector<Pixel>& colours = c.mixesChannels ? allColours : allChannelValues;
    std::vector<Pixel> expected = colours;
    c.run(gfx::scalarRowKernels(), expected.data(), expected.size());
    for (const RowKernels* path : paths) {
      std::vector<Pixel> actual = colours;
      c.run(*path, actual.data(), actual.size());
      size_t mismatches = 0, first = 0;
      for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i] && mismatches++ == 0) first = i;
      EXPECT_EQ(mismatches, 0u) << c.name << " on " << path->name << ": first at colour " << std::hex << first;
    }
  }
}

// Lengths around the vector width, so that the tail handling is exercised,
// inside a guarded buffer so that nothing is touched past the row.
TEST(KernelPathsTest, PerPixelKernelsKeepToTheirRow) {
  for (const PerPixelCase& c : kPerPixelCases) {
    for (size_t n = 0; n <= 40; ++n) {
      std::vector<Pixel> input(n + 16);
      for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<Pixel>(i * 0x9E3779B9u);
      std::vector<Pixel> expected = input;
      c.run(gfx::scalarRowKernels(), expected.data() + 8, n);
      for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
        std::vector<Pixel> actual = input;
        c.run(*path, actual.data() + 8, n);
        EXPECT_EQ(actual, expected) << c.name << " on " << path->name << " with " << n << " pixels";
      }
    }
  }
}

// The filters' row kernels, which read the rows below and work in place:
// each case runs on three adjacent rows as they lie in an image, between
// guard words, and returns whether the kernel reported a change.
using FilterRowKernel = bool (*)(const RowKernels&, Pixel* row, size_t width);

struct FilterRowCase {
  const char* name;
  FilterRowKernel run;
};

const FilterRowCase kFilterRowCases[] = {
    {"blur", [](const RowKernels& k, Pixel* r, size_t w) { return k.blurRow(r, r + w, w) != 0; }},
    {"blur of a one-row image", [](const RowKernels& k, Pixel* r, size_t w) { return k.blurRow(r, r, w) != 0; }},
    {"emboss", [](const RowKernels& k, Pixel* r, size_t w) { return k.embossRow(r, r + w, w), false; }},
    {"sobel", [](const RowKernels& k, Pixel* r, size_t w) { return k.sobelRow(r, r + w, r + 2 * w, w), false; }},
    {"sobel above the last row",
     [](const RowKernels& k, Pixel* r, size_t w) { return k.sobelRow(r, r + w, nullptr, w), false; }},
    {"sobel on the last row", [](const RowKernels& k, Pixel* r, size_t w) { return k.sobelRow(r, nullptr, nullptr, w), false; }},
    {"reverse", [](const RowKernels& k, Pixel* r, size_t w) { return k.reverseRow(r, w), false; }},
    {"swap", [](const RowKernels& k, Pixel* r, size_t w) { return k.swapRows(r, r + 2 * w, w), false; }},
};

enum class RowPattern { kRandom, kUniform, kOneNudge };

// Random words; or one repeated colour, which blur leaves as it is; or that
// colour with one word below nudged, so that blur changes only the first
// pixels, which the vector kernels do, and must still report it.
std::vector<Pixel> filterRows(size_t width, RowPattern pattern, uint32_t seed) {
  constexpr size_t kGuard = 8;
  std::vector<Pixel> words(3 * width + 2 * kGuard);
  uint32_t state = seed * 2654435761u + 1;
  for (Pixel& word : words) {
    state = state * 1664525u + 1013904223u;
    word = state ^ (state >> 15);
  }
  if (pattern != RowPattern::kRandom)
    for (size_t i = 0; i < 3 * width; ++i) words[kGuard + i] = 0x00123456u;
  if (pattern == RowPattern::kOneNudge && width > 1) words[kGuard + width + 1] += 4;
  return words;
}

TEST(KernelPathsTest, FilterRowKernelsMatchScalar) {
  std::vector<size_t> widths;
  for (size_t w = 1; w <= 40; ++w) widths.push_back(w);
  for (size_t w : {61u, 64u, 127u, 1000u}) widths.push_back(w);
  for (const FilterRowCase& c : kFilterRowCases) {
    for (size_t w : widths) {
      for (RowPattern pattern : {RowPattern::kRandom, RowPattern::kUniform, RowPattern::kOneNudge}) {
        const std::vector<Pixel> input = filterRows(w, pattern, static_cast<uint32_t>(w));
        std::vector<Pixel> expected = input;
        const bool expectedChange = c.run(gfx::scalarRowKernels(), expected.data() + 8, w);
        for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
          std::vector<Pixel> actual = input;
          const bool change = c.run(*path, actual.data() + 8, w);
          EXPECT_EQ(actual, expected) << c.name << " on " << path->name << " at width " << w;
          EXPECT_EQ(change, expectedChange) << c.name << " on " << path->name << " at width " << w;
        }
      }
    }
  }
}

}  // namespace
