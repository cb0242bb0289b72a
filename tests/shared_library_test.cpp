// Checks on the shipped shared library: it exports exactly the 21 functions,
// and a host that loads it by name, without the header, gets working effects.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kExports = {
    "initEffects",  "gfxDeInit", "gfxCls",      "gfxFill",      "gfxColorAnd", "gfxInvert",
    "gfxPruneColor", "gfxBrightness", "gfxContrast", "gfxGrayscale", "gfxSephia", "gfxRGBNoise",
    "gfxFlipH",     "gfxFlipV",  "gfxFlipHV",   "gfxBlur",      "gfxSharpen",  "gfxEmboss",
    "gfxSobelGradient", "gfxSoftGlow", "gfxMonochrome"};

std::vector<char> readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T readAt(const std::vector<char>& file, size_t offset) {
  T value{};
  if (offset + sizeof(T) <= file.size()) std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

// The names that the library defines in its dynamic symbol table, read from
// the ELF file itself (64-bit objects, the only ones we build).
std::set<std::string> definedDynamicSymbols(const std::vector<char>& file) {
  std::set<std::string> names;
  const auto header = readAt<Elf64_Ehdr>(file, 0);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto section = readAt<Elf64_Shdr>(file, header.e_shoff + size_t{i} * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto strings = readAt<Elf64_Shdr>(file, header.e_shoff + size_t{section.sh_link} * header.e_shentsize);
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
      const auto symbol = readAt<Elf64_Sym>(file, section.sh_offset + offset);
      // Undefined symbols are what we import; absolute ones name version nodes.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS || symbol.st_name == 0) continue;
      const size_t nameOffset = strings.sh_offset + symbol.st_name;
      if (nameOffset >= file.size()) continue;
      names.insert(std::string(file.data() + nameOffset, strnlen(file.data() + nameOffset, file.size() - nameOffset)));
    }
  }
  return names;
}

TEST(SharedLibraryTest, ExportsExactlyTheTwentyOneFunctions) {
  const std::vector<char> file = readFile(GFXEFFECTS_LIBRARY_PATH);
  ASSERT_GT(file.size(), sizeof(Elf64_Ehdr));
  ASSERT_EQ(std::memcmp(file.data(), ELFMAG, SELFMAG), 0);
  ASSERT_EQ(file[EI_CLASS], ELFCLASS64);
  std::set<std::string> defined = definedDynamicSymbols(file);
  std::vector<std::string> missing, extra;
  std::set_difference(kExports.begin(), kExports.end(), defined.begin(), defined.end(), std::back_inserter(missing));
  std::set_difference(defined.begin(), defined.end(), kExports.begin(), kExports.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "extra: " << testing::PrintToString(extra);
}

class LoadedLibrary : public testing::Test {
protected:
  void SetUp() override {
    handle_ = dlopen(GFXEFFECTS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  template <class F>
  F lookUp(const char* name) {
    void* symbol = dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }
  void* handle_ = nullptr;
};

TEST_F(LoadedLibrary, EveryExportIsFoundByItsPlainName) {
  for (const std::string& name : kExports) EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
}

TEST_F(LoadedLibrary, EffectsLookedUpByNameRewriteTheBuffer) {
  auto init = lookUp<int32_t (*)(int32_t, int32_t, uint32_t*)>("initEffects");
  auto deInit = lookUp<void (*)()>("gfxDeInit");
  auto invert = lookUp<void (*)()>("gfxInvert");
  auto contrast = lookUp<void (*)(float)>("gfxContrast");
  auto flipH = lookUp<void (*)()>("gfxFlipH");
  auto fill = lookUp<void (*)(uint32_t)>("gfxFill");
  ASSERT_TRUE(init && deInit && invert && contrast && flipH && fill);

  uint32_t pixels[3] = {0x12345678u, 0x80000000u, 0xFF804020u};
  ASSERT_EQ(init(3, 1, pixels), 1);
  invert();
  EXPECT_EQ(pixels[0], 0x12CBA987u);
  EXPECT_EQ(pixels[1], 0x80FFFFFFu);
  flipH();
  EXPECT_EQ(pixels[0], 0xFF7FBFDFu);
  EXPECT_EQ(pixels[2], 0x12CBA987u);
  contrast(-100.0f);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0x007F7F7Fu);
  deInit();
  fill(0u);  // guarded: nothing is attached any more
  for (uint32_t p : pixels) EXPECT_EQ(p, 0x007F7F7Fu);
  EXPECT_EQ(init(0, 1, pixels), 0);
}

}  // namespace
