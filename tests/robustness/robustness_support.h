// Shared by the robustness tests: the dispatch paths, a generator that gives
// the same numbers on every platform, and caller buffers that can tell when
// the library reached past the words it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/row_kernels.h"

// Set when AddressSanitizer instruments this build (gcc and clang spell it
// differently).
#if defined(__SANITIZE_ADDRESS__)
#define GFXEFFECTS_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GFXEFFECTS_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace robustness {

// Every kernel table this processor can run, the scalar one first.
std::vector<const gfx::RowKernels*> dispatchPaths();

// Makes every effect use `kernels` for the lifetime of the object.
class ForcedDispatch {
public:
  explicit ForcedDispatch(const gfx::RowKernels* kernels) { gfx::forceRowKernelsForTesting(kernels); }
  ~ForcedDispatch() { gfx::forceRowKernelsForTesting(nullptr); }
  ForcedDispatch(const ForcedDispatch&) = delete;
  ForcedDispatch& operator=(const ForcedDispatch&) = delete;
};

// SplitMix64: integer-only, so a seed gives the same images everywhere.
class Generator {
public:
  explicit Generator(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t word() { return static_cast<uint32_t>(next() >> 32); }
  // A number 0 .. n - 1 (n >= 1).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

private:
  uint64_t state_;
};

// Image contents that the tests draw from: each is a different way for an
// effect to go wrong (random words with set top bytes, channels bright
// enough to glow, flat areas, hard edges).
enum class Content { RandomWords, BrightWords, Gradient, Checkerboard };
std::vector<uint32_t> makeContent(Content content, int width, int height, uint64_t seed);
const char* nameOf(Content content);

struct Size {
  int32_t width;
  int32_t height;
};

// Small sizes, most of them odd, one and two pixels wide or high among them.
const std::vector<Size>& smallOddSizes();

// A caller buffer with guard words on both sides of the words it hands out.
class GuardedWords {
public:
  explicit GuardedWords(const std::vector<uint32_t>& words, size_t guardWords = 64);
  uint32_t* data() { return storage_.data() + guard_; }
  std::vector<uint32_t> words() const;
  // Empty when every guard word still holds its pattern, else where the first
  // changed one lies.
  std::string damagedGuard() const;

private:
  size_t guard_;
  size_t count_;
  std::vector<uint32_t> storage_;
};

// Which side of a page-fenced buffer touches the inaccessible page.
enum class Fence { AfterLastWord, BeforeFirstWord };
const char* nameOf(Fence fence);

// A caller buffer that ends (or starts) exactly at a page boundary next to a
// page that cannot be read or written, so that reaching one word past the
// caller's buffer faults at once.
class PageFencedWords {
public:
  PageFencedWords(size_t count, Fence fence);
  ~PageFencedWords();
  PageFencedWords(const PageFencedWords&) = delete;
  PageFencedWords& operator=(const PageFencedWords&) = delete;

  bool ok() const { return words_ != nullptr; }
  uint32_t* data() { return words_; }
  size_t size() const { return count_; }
  void assign(const std::vector<uint32_t>& words);
  std::vector<uint32_t> words() const;
  // Makes the caller's words themselves inaccessible (or accessible again).
  void setAccessible(bool accessible);

private:
  void* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
  size_t dataBytes_ = 0;
  uint32_t* words_ = nullptr;
  size_t count_;
};

// Writable, zero-page-backed address space for a caller buffer that a test
// needs to exist but that the library must never reach (huge images).
class ReservedWords {
public:
  explicit ReservedWords(size_t count);
  ~ReservedWords();
  ReservedWords(const ReservedWords&) = delete;
  ReservedWords& operator=(const ReservedWords&) = delete;
  uint32_t* data() { return words_; }

private:
  uint32_t* words_ = nullptr;
  size_t bytes_;
};

// Installs a scratch allocator for the lifetime of the object.
class ScratchAllocatorHook {
public:
  explicit ScratchAllocatorHook(void* (*allocator)(size_t));
  ~ScratchAllocatorHook();
  ScratchAllocatorHook(const ScratchAllocatorHook&) = delete;
  ScratchAllocatorHook& operator=(const ScratchAllocatorHook&) = delete;
};

// A 64-bit FNV-1a digest of the words, each taken as its four bytes from the
// least significant up, so that it is the same on every platform.
uint64_t digestOf(const std::vector<uint32_t>& words, uint64_t digest = 0xCBF29CE484222325ull);

std::string hex(uint32_t word);

}  // namespace robustness
