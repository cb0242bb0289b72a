// The dispatch and the per-pixel kernels of every path: the choice is made
// from what the processor supports, can be forced to the scalar path, is
// race-free, and every path gives the scalar words for every colour.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "colour/contrast_table.h"
#include "common/cpu_features.h"
#include "common/row_kernels.h"
#include "support/kernel_paths.h"
#include "support/portability.h"

namespace {

using gfx::Pixel;
using gfx::RowKernels;

TEST(KernelDispatchTest, PicksTheFastestPathTheProcessorSupports) {
  const std::vector<const RowKernels*> paths = gfxtest::supportedKernelPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), &gfx::scalarRowKernels());
  EXPECT_EQ(&gfx::rowKernels(), paths.back());
#if defined(__x86_64__) || defined(__i386__)
  const gfx::CpuFeatures cpu = gfx::detectCpuFeatures();
  if (cpu.avx512) {
    EXPECT_STREQ(gfx::rowKernels().name, "avx512") << "an AVX-512 processor must get its own table";
  } else if (cpu.avx2) {
    EXPECT_STREQ(gfx::rowKernels().name, "avx2") << "an AVX2 processor must not run only scalar code";
  }
#elif defined(__aarch64__) && defined(__ARM_NEON)
  EXPECT_GE(paths.size(), 2u) << "every aarch64 processor has NEON";
  EXPECT_STREQ(gfx::rowKernels().name, "neon") << "an aarch64 processor must not run only scalar code";
#endif
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The compiler's runtime asks the processor and the operating system the
// same questions its own way: a wrong CPUID bit or XCR0 mask here would pick
// a table the processor cannot run, or leave a faster one unused.
TEST(KernelDispatchTest, FeaturesAgreeWithTheCompilersRuntime) {
  __builtin_cpu_init();
  const gfx::CpuFeatures cpu = gfx::detectCpuFeatures();
  EXPECT_EQ(cpu.sse41, __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ(cpu.avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(cpu.avx512, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl"));
}
#endif

TEST(KernelDispatchTest, ForcingThePathTakesAndReleases) {
  const RowKernels* automatic = &gfx::rowKernels();
  for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
    const gfxtest::ForcedKernelPath forced(path);
    EXPECT_EQ(&gfx::rowKernels(), path) << path->name;
  }
  EXPECT_EQ(&gfx::rowKernels(), automatic);
}

TEST(KernelDispatchTest, ConcurrentFirstUsesAgree) {
  if (!gfxtest::threadsAvailable()) GTEST_SKIP() << "no threads in this build";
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
const gfx::ChannelLine& lineOf(float amount) {
  static const gfx::ChannelLine line40 = *gfx::channelLineOf(gfx::contrastTable(40.0f));
  // 1.205 gives a table that the line misses at one channel value.
  static const gfx::ChannelLine lineWithException = *gfx::channelLineOf(gfx::contrastTable(1.205f));
  return amount == 40.0f ? line40 : lineWithException;
}

const PerPixelCase kPerPixelCases[] = {
    {"sephia", [](const RowKernels& k, Pixel* p, size_t n) { k.sephiaRow(p, n); }, true},
    {"grayscale", [](const RowKernels& k, Pixel* p, size_t n) { k.grayscaleRow(p, n); }, true},
    {"brightness +77", [](const RowKernels& k, Pixel* p, size_t n) { k.brightnessRow(p, n, 77); }, false},
    {"brightness -127", [](const RowKernels& k, Pixel* p, size_t n) { k.brightnessRow(p, n, -127); }, false},
    {"contrast 40", [](const RowKernels& k, Pixel* p, size_t n) { k.channelTableRow(p, n, contrast40()); },
     false},
    {"contrast 40 as a line",
     [](const RowKernels& k, Pixel* p, size_t n) { k.channelLineRow(p, n, lineOf(40.0f)); }, false},
    {"contrast 1.205 as a line with an exception",
     [](const RowKernels& k, Pixel* p, size_t n) { k.channelLineRow(p, n, lineOf(1.205f)); }, false},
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
    {"blur of a one-row image",
     [](const RowKernels& k, Pixel* r, size_t w) { return k.blurRow(r, r, w) != 0; }},
    {"emboss", [](const RowKernels& k, Pixel* r, size_t w) { return k.embossRow(r, r + w, w), false; }},
    {"sobel",
     [](const RowKernels& k, Pixel* r, size_t w) { return k.sobelRow(r, r + w, r + 2 * w, w), false; }},
    {"sobel above the last row",
     [](const RowKernels& k, Pixel* r, size_t w) { return k.sobelRow(r, r + w, nullptr, w), false; }},
    {"sobel on the last row",
     [](const RowKernels& k, Pixel* r, size_t w) { return k.sobelRow(r, nullptr, nullptr, w), false; }},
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
  // 49 and 65: blur's 512-bit blocks, two a step, end right at its last
  // block, and one block short of it.
  for (size_t w : {49u, 61u, 64u, 65u, 127u, 1000u}) widths.push_back(w);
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

// ---------------------------------------------------------------------------
// Channel curves: contrast tables, their closed forms, and tables in general

// Where the arithmetic is exact (factors 1, 3, 5, 2, 4), where the curve is
// flat, barely moves or is a threshold, the extremes of single precision,
// and amounts whose line needs an exception.
const float kCurveAmounts[] = {0.0f,
                               -0.0f,
                               -100.0f,
                               -200.0f,
                               200.0f,
                               400.0f,
                               -300.0f,
                               100.0f,
                               2.0f,
                               40.0f,
                               1e-3f,
                               -1e-3f,
                               1e-30f,
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               FLT_MIN,
                               FLT_MAX,
                               -FLT_MAX,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               -99.999992f,
                               -100.000008f,
                               -99.5f,
                               10000.0f,
                               1e30f,
                               127.0f,
                               1450.0f,
                               1500.0f,
                               1.205f,
                               2.45737553f,
                               6.03781366f,
                               8.95569992f};

std::vector<Pixel> throughTable(const gfx::ChannelTable& table, std::vector<Pixel> words) {
  for (Pixel& w : words) w = gfx::applyChannelTable(table, w);
  return words;
}

TEST(ChannelCurveTest, ContrastTablesHaveALineThatGivesEveryEntry) {
  int withExceptions = 0;
  for (float amount : kCurveAmounts) {
    const gfx::ChannelTable table = gfx::contrastTable(amount);
    const std::optional<gfx::ChannelLine> line = gfx::channelLineOf(table);
    ASSERT_TRUE(line.has_value()) << "amount " << amount;
    if (line->exceptions != 0) ++withExceptions;
    for (uint32_t n = 0; n < 256; ++n)
      ASSERT_EQ(line->at(n), table.value[n]) << "amount " << amount << " channel " << n;
  }
  EXPECT_GT(withExceptions, 0) << "no amount exercises the exceptions";
}

TEST(ChannelCurveTest, ContrastKernelsGiveTheTableOnEveryPath) {
  const std::vector<Pixel> words = everyChannelValue();
  for (float amount : kCurveAmounts) {
    const gfx::ChannelTable table = gfx::contrastTable(amount);
    const gfx::ChannelLine line = *gfx::channelLineOf(table);
    const std::vector<Pixel> expected = throughTable(table, words);
    for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
      std::vector<Pixel> byTable = words, byLine = words;
      path->channelTableRow(byTable.data(), byTable.size(), table);
      path->channelLineRow(byLine.data(), byLine.size(), line);
      EXPECT_EQ(byTable, expected) << "table of amount " << amount << " on " << path->name;
      EXPECT_EQ(byLine, expected) << "line of amount " << amount << " on " << path->name;
    }
  }
}

#if LDBL_MANT_DIG == 64
// The table is built in doubles where they decide the channel and with the
// exact steps elsewhere; against long double, the steps' own precision here,
// at factors that land on integers (odd integers, whose every value does),
// their neighbours, the edges of the flat and threshold ranges, and many
// random ones.
TEST(ChannelCurveTest, TablesFromFactorsKeepTheExtendedPrecisionSteps) {
  const auto exact = [](float factor, int n) {
    const long double k = static_cast<long double>(factor) * static_cast<long double>(factor);
    volatile long double t = static_cast<long double>(n) / 255.0L;
    t = t - 0.5L;
    t = t * k;
    t = t + 0.5L;
    const long double v = t * 255.0L;
    return v > 255.0L ? 255 : (v < 0.0L ? 0 : static_cast<int>(v));
  };
  std::vector<float> factors = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min(), FLT_MAX, 1.0f / 255.0f, 0.0625f, 16.0f};
  for (float odd : {1.0f, 3.0f, 5.0f, 7.0f, 9.0f, 15.0f, 0.5f, 1.5f, 2.0f}) {
    float below = odd, above = odd;
    factors.push_back(odd);
    for (int step = 0; step < 3; ++step) {
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, 100.0f);
      factors.push_back(below);
      factors.push_back(above);
    }
  }
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> moderate(0.05f, 20.0f);
  for (int i = 0; i < 2000; ++i) factors.push_back(moderate(rng));
  for (float factor : factors) {
    const gfx::ChannelTable table = gfx::contrastTableOfFactor(factor);
    for (int n = 0; n < 256; ++n) ASSERT_EQ(table.value[n], exact(factor, n)) << "factor " << factor << " channel " << n;
  }
}
#endif

// The byte lookup is the general case: any table at all, including ones
// that fall or jump about, which no line follows.
TEST(ChannelCurveTest, AnyTableLooksUpTheSameOnEveryPath) {
  std::mt19937 rng(11);
  std::vector<gfx::ChannelTable> tables(6);
  for (uint32_t n = 0; n < 256; ++n) {
    tables[0].value[n] = static_cast<uint8_t>(rng());
    tables[1].value[n] = static_cast<uint8_t>(255 - n);
    tables[2].value[n] = static_cast<uint8_t>(n % 2 ? 255 : 0);
    tables[3].value[n] = static_cast<uint8_t>(n ^ 0x80);
    tables[4].value[n] = static_cast<uint8_t>(n / 16 * 17);
    tables[5].value[n] = static_cast<uint8_t>(n);
  }
  const std::vector<Pixel> words = everyChannelValue();
  for (size_t t = 0; t < tables.size(); ++t) {
    const std::optional<gfx::ChannelLine> line = gfx::channelLineOf(tables[t]);
    if (t < 4) {
      EXPECT_FALSE(line.has_value()) << "table " << t << " has no line";
    }
    if (line) {
      for (uint32_t n = 0; n < 256; ++n)
        ASSERT_EQ(line->at(n), tables[t].value[n]) << "table " << t << " at " << n;
    }
    const std::vector<Pixel> expected = throughTable(tables[t], words);
    for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
      std::vector<Pixel> actual = words;
      path->channelTableRow(actual.data(), actual.size(), tables[t]);
      EXPECT_EQ(actual, expected) << "table " << t << " on " << path->name;
    }
  }
}

// Up to the most exceptions a line can carry, at the ends and in the middle,
// with the unused slots repeating the first as the search leaves them.
TEST(ChannelCurveTest, LinesWithExceptionsGiveTheSameOnEveryPath) {
  const gfx::ChannelLine lines[] = {
      {257, -64, 8, 1, {0, 0, 0, 0}, {9, 9, 9, 9}},
      {4, -383, 0, 2, {255, 96, 255, 255}, {7, 200, 7, 7}},
      {4261, -21042, 12, 4, {1, 128, 254, 77}, {255, 0, 3, 77}},
      {0, 127, 0, 3, {127, 128, 0, 127}, {126, 128, 255, 126}},
  };
  const std::vector<Pixel> words = everyChannelValue();
  for (const gfx::ChannelLine& line : lines) {
    std::vector<Pixel> expected = words;
    for (Pixel& w : expected)
      w = (line.at(w >> 16 & 0xFF) << 16) | (line.at(w >> 8 & 0xFF) << 8) | line.at(w & 0xFF);
    for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
      std::vector<Pixel> actual = words;
      path->channelLineRow(actual.data(), actual.size(), line);
      EXPECT_EQ(actual, expected) << line.exceptions << " exceptions on " << path->name;
    }
  }
}

// ---------------------------------------------------------------------------
// The halftone's band kernel

// The halftone builds no table: its constant line must be contrast(2)'s.
TEST(HalftoneBandTest, TheStretchLineIsTheTableOfContrastTwo) {
  const gfx::ChannelTable table = gfx::contrastTable(2.0f);
  const gfx::ChannelLine line = gfx::stretchByTwoLine();
  EXPECT_EQ(line.exceptions, 0);
  for (uint32_t n = 0; n < 256; ++n) EXPECT_EQ(line.at(n), table.value[n]) << "channel " << n;
}

// With the halftone's own line, another line, and a line with an exception
// (which the vector path leaves to the scalar cells).
TEST(HalftoneBandTest, EveryPathPaintsLikeScalarAndKeepsToItsBand) {
  const gfx::ChannelLine stretch = gfx::stretchByTwoLine();
  gfx::ChannelLine withException = stretch;
  withException.exceptions = 1;
  withException.exceptionAt[0] = 128;
  withException.exceptionValue[0] = 200;
  const gfx::ChannelLine lines[] = {stretch, lineOf(40.0f), withException};
  std::mt19937 rng(5);
  const uint32_t levelColours[] = {0x00000000u, 0x00610000u, 0x00808000u, 0x007F7F7Fu, 0x00808080u,
                                   0x00FFFF00u, 0x00FFFF45u, 0x00FFFFFFu, 0xFF5F0000u, 0x00600000u};
  for (size_t width : {1u, 2u, 3u, 4u, 23u, 24u, 25u, 26u, 47u, 48u, 49u, 50u, 71u, 72u, 73u, 97u}) {
    for (size_t rows = 1; rows <= 3; ++rows) {
      std::vector<Pixel> input(rows * width + 16);
      for (Pixel& w : input) w = rng() % 3 == 0 ? levelColours[rng() % 10] : static_cast<Pixel>(rng());
      for (const gfx::ChannelLine& line : lines) {
        std::vector<Pixel> expected = input;
        gfx::scalarRowKernels().halftoneBand(expected.data() + 8, width, rows, line);
        for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
          std::vector<Pixel> actual = input;
          path->halftoneBand(actual.data() + 8, width, rows, line);
          EXPECT_EQ(actual, expected)
              << path->name << ", width " << width << ", " << rows << " rows, line with " << line.multiplier
              << " and " << line.exceptions << " exceptions";
        }
      }
    }
  }
}

// Every entry of every table is a kernel, and one that the table may run:
// a kernel of a wider instruction set in a narrower table would fault only
// on processors that lack it. The entries follow the table's name and
// needs, all of one layout.
struct EntryView {
  void (*run)();
  gfx::CpuFeatureSet needs;
};
static_assert(sizeof(EntryView) == sizeof(gfx::Kernel<void (*)()>));

std::vector<EntryView> entriesOf(const RowKernels& table) {
  constexpr size_t first = offsetof(RowKernels, fillRow);
  static_assert((sizeof(RowKernels) - first) % sizeof(EntryView) == 0);
  std::vector<EntryView> entries((sizeof(RowKernels) - first) / sizeof(EntryView));
  std::memcpy(entries.data(), reinterpret_cast<const char*>(&table) + first, entries.size() * sizeof(EntryView));
  return entries;
}

TEST(KernelPathsTest, EveryEntryIsAKernelItsTableMayRun) {
  for (const RowKernels* path : gfxtest::supportedKernelPaths()) {
    const std::vector<EntryView> entries = entriesOf(*path);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_NE(entries[i].run, nullptr) << path->name << " entry " << i;
      EXPECT_EQ(entries[i].needs & ~path->needs, 0u) << path->name << " entry " << i << " needs more than its table";
    }
  }
}

// Each table starts from the one below it, so a table overrides a kernel or
// keeps the one beneath; the scalar table needs nothing.
TEST(KernelPathsTest, EachTableFallsBackToTheOneBelow) {
  const std::vector<const RowKernels*> paths = gfxtest::supportedKernelPaths();
  EXPECT_EQ(paths.front()->needs, 0u);
  for (size_t p = 1; p < paths.size(); ++p) {
    EXPECT_EQ(paths[p - 1]->needs & ~paths[p]->needs, 0u) << paths[p]->name << " must need all of " << paths[p - 1]->name;
    const std::vector<EntryView> below = entriesOf(*paths[p - 1]), here = entriesOf(*paths[p]);
    for (size_t i = 0; i < here.size(); ++i) {
      if (here[i].run == below[i].run) continue;
      EXPECT_NE(here[i].needs & ~paths[p - 1]->needs, 0u)
          << paths[p]->name << " entry " << i << " overrides with a kernel the table below could run";
    }
  }
}

}  // namespace
