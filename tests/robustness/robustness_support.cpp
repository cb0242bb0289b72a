/*
 * Supplies the images, guarded buffers and hooks that the robustness tests share. Images are built
 * word by word from a size and a seed, then handed to the library inside buffers that expose stray
 * accesses: one kind surrounds the words with a known pattern that is compared afterwards, the
 * other sets them against inaccessible pages so that the access itself faults. The remaining
 * helpers list the dispatch paths, swap the scratch allocator for the length of a scope and fold
 * words into a digest.
 */
#include "robustness_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "context/effect_context.h"
#include "support/page_memory.h"

namespace robustness {

// The count is clamped to the 32 slots, so a larger one cannot make the vector read beyond the
// array. Tests take the front entry as the scalar path and compare the others with it, so the
// table order must be kept.
std::vector<const gfx::RowKernels*> dispatchPaths() {
  const gfx::RowKernels* tables[32];
  const size_t n = gfx::supportedRowKernels(tables, 32);
  return std::vector<const gfx::RowKernels*>(tables, tables + (n < 32 ? n : 32));
}

std::vector<uint32_t> makeContent(Content content, int width, int height, uint64_t seed) {
  Generator g(seed);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t& w = words[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      switch (content) {
        case Content::RandomWords:
          w = g.word();
          break;
        case Content::BrightWords:
          // Every channel 176 or more: every sample point glows.
          w = (g.word() & 0xFF000000u) | ((g.word() | 0x00B0B0B0u) & 0x00FFFFFFu);
          break;
        case Content::Gradient: {
          // A width of 1 divides by 1 instead of 0, and x is then 0 anyway. With width 5, x = 2
          // gives 2 * 255 / 4 = 127, and the last column reaches 255.
          const uint32_t r = static_cast<uint32_t>(x * 255 / (width > 1 ? width - 1 : 1));
          const uint32_t b = static_cast<uint32_t>(y * 255 / (height > 1 ? height - 1 : 1));
          w = (static_cast<uint32_t>((x + y) & 0xFF) << 24) | (r << 16) | (((r + b) / 2) << 8) | b;
          break;
        }
        case Content::Checkerboard:
          w = ((x ^ y) & 1) ? 0xFFFFFFFFu : 0x00000000u;
          break;
      }
    }
  }
  return words;
}

const char* nameOf(Content content) {
  switch (content) {
    case Content::RandomWords: return "random";
    case Content::BrightWords: return "bright";
    case Content::Gradient: return "gradient";
    case Content::Checkerboard: return "checkerboard";
  }
  return "?";
}

const std::vector<Size>& smallOddSizes() {
  static const std::vector<Size> sizes = {{1, 1}, {2, 1}, {1, 2}, {7, 1}, {1, 7}, {2, 2},  {3, 3},
                                          {5, 7}, {7, 5}, {13, 13}, {19, 6}, {4, 17}, {33, 3}};
  return sizes;
}

namespace {

// Distinct per position, so a shifted copy is noticed as well as a write.
uint32_t guardPattern(size_t i) { return 0xDEAD0000u ^ static_cast<uint32_t>(i * 0x9E3779B1u); }

}  // namespace

GuardedWords::GuardedWords(const std::vector<uint32_t>& words, size_t guardWords)
    : guard_(guardWords), count_(words.size()), storage_(words.size() + 2 * guardWords) {
  // The pattern goes everywhere first, then the caller's words replace the middle, leaving guard_
  // patterned words on either side.
  for (size_t i = 0; i < storage_.size(); ++i) storage_[i] = guardPattern(i);
  std::copy(words.begin(), words.end(), storage_.begin() + static_cast<std::ptrdiff_t>(guard_));
}

std::vector<uint32_t> GuardedWords::words() const {
  const auto first = storage_.begin() + static_cast<std::ptrdiff_t>(guard_);
  return std::vector<uint32_t>(first, first + static_cast<std::ptrdiff_t>(count_));
}

std::string GuardedWords::damagedGuard() const {
  for (size_t i = 0; i < storage_.size(); ++i) {
    if (i >= guard_ && i < guard_ + count_) continue;
    if (storage_[i] != guardPattern(i)) {
      const bool before = i < guard_;
      // Counted from 1 on both sides: with guard_ 4 and count_ 3, index 3 is 1 before the first
      // word and index 7 is 1 past the last.
      const size_t distance = before ? guard_ - i : i - (guard_ + count_) + 1;
      return std::to_string(distance) + (before ? " word(s) before the first word" : " word(s) past the last word") +
             " changed to " + hex(storage_[i]);
    }
  }
  return {};
}

const char* nameOf(Fence fence) {
  return fence == Fence::AfterLastWord ? "fenced after the last word" : "fenced before the first word";
}

PageFencedWords::PageFencedWords(size_t count, Fence fence) : count_(count) {
  const size_t page = gfxtest::pageSize();
  // Rounds up to whole pages, since protection works per page: 5 words on 4096-byte pages need 20
  // bytes and get 4096. A count of 0 still gets one page.
  dataBytes_ = (count * sizeof(uint32_t) + page - 1) / page * page;
  if (dataBytes_ == 0) dataBytes_ = page;
  mappingBytes_ = dataBytes_ + 2 * page;
  void* m = gfxtest::mapInaccessiblePages(mappingBytes_);
  if (m == nullptr) return;
  // Stored before the protection call, so the destructor unmaps the pages even if that call fails.
  mapping_ = m;
  auto* dataPages = static_cast<char*>(m) + page;
  if (!gfxtest::protectPages(dataPages, dataBytes_, true)) return;
  // The inaccessible pages on both sides stay so; the words sit flush
  // against the one that the fence names.
  char* start = fence == Fence::AfterLastWord ? dataPages + dataBytes_ - count * sizeof(uint32_t) : dataPages;
  words_ = reinterpret_cast<uint32_t*>(start);
}

PageFencedWords::~PageFencedWords() {
  if (mapping_ != nullptr) gfxtest::unmapPages(mapping_, mappingBytes_);
}

void PageFencedWords::assign(const std::vector<uint32_t>& words) {
  // A shorter input leaves the remaining words as they were; a longer one is cut at count_.
  std::memcpy(words_, words.data(), (words.size() < count_ ? words.size() : count_) * sizeof(uint32_t));
}

std::vector<uint32_t> PageFencedWords::words() const { return std::vector<uint32_t>(words_, words_ + count_); }

// Switches the data pages only; the fence pages stay inaccessible either way.
void PageFencedWords::setAccessible(bool accessible) {
  gfxtest::protectPages(static_cast<char*>(mapping_) + gfxtest::pageSize(), dataBytes_, accessible);
}

ReservedWords::ReservedWords(size_t count) : bytes_(count * sizeof(uint32_t)) {
  words_ = static_cast<uint32_t*>(gfxtest::mapUntouchedPages(bytes_));
}

ReservedWords::~ReservedWords() {
  if (words_ != nullptr) gfxtest::unmapPages(words_, bytes_);
}

ScratchAllocatorHook::ScratchAllocatorHook(void* (*allocator)(size_t)) {
  gfx::setScratchAllocatorForTesting(allocator);
}

// Puts back nullptr, not the hook that was set before, so hooks must not be nested.
ScratchAllocatorHook::~ScratchAllocatorHook() { gfx::setScratchAllocatorForTesting(nullptr); }

uint64_t digestOf(const std::vector<uint32_t>& words, uint64_t digest) {
  for (uint32_t w : words) {
    for (int byte = 0; byte < 4; ++byte) {
      // Bytes are taken by shifting, lowest first, so the digest does not depend on the machine's
      // byte order. Passing in an earlier result continues it across several images.
      digest ^= (w >> (8 * byte)) & 0xFFu;
      digest *= 0x100000001B3ull;
    }
  }
  return digest;
}

std::string hex(uint32_t word) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", word);
  return text;
}

}  // namespace robustness
