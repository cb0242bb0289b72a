// Checks on the shipped shared library: it exports exactly the 21 functions,
// and a host that loads it by name, without the header, gets working effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/shared_library_access.h"

// The convention a host declares for the exports itself, as a WINAPI caller
// does on 32-bit Windows.
#if defined(_WIN32) && defined(__i386__)
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

namespace {

// Both the export comparison and the lookups by name work from this one list. It is a std::set
// because std::set_difference needs its two ranges sorted alike.
const std::set<std::string> kExports = {
    "initEffects",  "gfxDeInit", "gfxCls",      "gfxFill",      "gfxColorAnd", "gfxInvert",
    "gfxPruneColor", "gfxBrightness", "gfxContrast", "gfxGrayscale", "gfxSephia", "gfxRGBNoise",
    "gfxFlipH",     "gfxFlipV",  "gfxFlipHV",   "gfxBlur",      "gfxSharpen",  "gfxEmboss",
    "gfxSobelGradient", "gfxSoftGlow", "gfxMonochrome"};

// A file that cannot be opened gives an empty vector, not an error. Binary mode keeps Windows from
// altering line-end bytes.
std::vector<char> readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SharedLibraryTest, ExportsExactlyTheTwentyOneFunctions) {
  const std::vector<char> file = readFile(GFXEFFECTS_LIBRARY_PATH);
  std::string problem;
  std::set<std::string> defined = gfxtest::exportedNames(file, &problem);
  EXPECT_EQ(problem, "");
  std::vector<std::string> missing, extra;
  // Differences are taken both ways, so a failure tells a lost export from an unexpected one.
  std::set_difference(kExports.begin(), kExports.end(), defined.begin(), defined.end(), std::back_inserter(missing));
  std::set_difference(defined.begin(), defined.end(), kExports.begin(), kExports.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "extra: " << testing::PrintToString(extra);
}

class LoadedLibrary : public testing::Test {
protected:
  void SetUp() override {
    std::string error;
    handle_ = gfxtest::openLibrary(GFXEFFECTS_LIBRARY_PATH, &error);
    // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
    ASSERT_NE(handle_, nullptr) << error;
  }
  void TearDown() override {
    if (handle_) gfxtest::closeLibrary(handle_);
  }
  // Nothing checks F against the real export, so the caller must spell out the right signature and
  // HOST_CALL. A failed lookup is recorded but still returns null, so test the result before
  // calling it.
  template <class F>
  F lookUp(const char* name) {
    const F function = gfxtest::findFunction<F>(handle_, name);
    EXPECT_NE(function, nullptr) << name;
    return function;
  }
  void* handle_ = nullptr;
};

TEST_F(LoadedLibrary, EveryExportIsFoundByItsPlainName) {
  // The pointer type is a placeholder: these functions are looked up but not called.
  for (const std::string& name : kExports) EXPECT_NE(lookUp<void (*)()>(name.c_str()), nullptr) << name;
}

TEST_F(LoadedLibrary, EffectsLookedUpByNameRewriteTheBuffer) {
  auto init = lookUp<int32_t(HOST_CALL*)(int32_t, int32_t, uint32_t*)>("initEffects");
  auto deInit = lookUp<void(HOST_CALL*)()>("gfxDeInit");
  auto invert = lookUp<void(HOST_CALL*)()>("gfxInvert");
  auto contrast = lookUp<void(HOST_CALL*)(float)>("gfxContrast");
  auto flipH = lookUp<void(HOST_CALL*)()>("gfxFlipH");
  auto fill = lookUp<void(HOST_CALL*)(uint32_t)>("gfxFill");
  ASSERT_TRUE(init && deInit && invert && contrast && flipH && fill);

  uint32_t pixels[3] = {0x12345678u, 0x80000000u, 0xFF804020u};
  ASSERT_EQ(init(3, 1, pixels), 1);
  invert();
  // Inverting flips the 24 colour bits and keeps the top byte: 345678 becomes CBA987 under 12.
  EXPECT_EQ(pixels[0], 0x12CBA987u);
  EXPECT_EQ(pixels[1], 0x80FFFFFFu);
  flipH();
  // The last pixel, 804020 inverted to 7FBFDF, is now first with its FF.
  EXPECT_EQ(pixels[0], 0xFF7FBFDFu);
  EXPECT_EQ(pixels[2], 0x12CBA987u);
  // At -100 three different pixels all end as the same grey, with the top byte cleared.
  contrast(-100.0f);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0x007F7F7Fu);
  deInit();
  // Zero differs from the grey 7F7F7F, so a write to the detached buffer would show.
  fill(0u);  // guarded: nothing is attached any more
  for (uint32_t p : pixels) EXPECT_EQ(p, 0x007F7F7Fu);
  // A width of zero is refused with 0, where the successful call above gave 1.
  EXPECT_EQ(init(0, 1, pixels), 0);
}

}  // namespace
