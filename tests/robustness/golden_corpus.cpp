/*
 * Builds a fixed list of small test images, mixing seeded content with computed patterns and flat
 * colours, and formats 64-bit digests as text. goldenCorpus makes the list on its first call and
 * hands out the same one afterwards.
 */
#include "golden_corpus.h"

#include <cstdio>

#include "robustness_support.h"

namespace robustness {
namespace {

// Every value of every channel, each channel in its own order.
std::vector<uint32_t> channelRamp(int width, int height) {
  std::vector<uint32_t> words;
  // The factors 37, 7 and 13 are odd, so each byte takes all 256 values once in 256 steps. Word 1
  // is 0x2501070D.
  for (uint32_t i = 0; i < static_cast<uint32_t>(width * height); ++i)
    words.push_back(((i * 37u) & 0xFFu) << 24 | (i & 0xFFu) << 16 | ((i * 7u) & 0xFFu) << 8 | ((i * 13u) & 0xFFu));
  return words;
}

// Bright dots on the soft glow's sample grid (every sixth row and column)
// and off it, on a dim background.
std::vector<uint32_t> glowDots(int width, int height, uint64_t seed) {
  Generator g(seed);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height), 0x00202020u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (g.below(5) == 0) words[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0xFFB0C0FFu;
  return words;
}

// Vertical stripes of one colour on another, two pixels wide.
std::vector<uint32_t> stripes(int width, int height) {
  std::vector<uint32_t> words;
  // Columns 0 and 1 get 0x80102030, columns 2 and 3 get 0x00F0E0D0. At width 19 the last stripe is
  // one pixel wide.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) words.push_back((x / 2) % 2 ? 0x00F0E0D0u : 0x80102030u);
  return words;
}

std::vector<CorpusImage> makeCorpus() {
  std::vector<CorpusImage> corpus;
  auto add = [&](int width, int height, std::vector<uint32_t> words) {
    corpus.push_back({width, height, std::move(words)});
  };
  // Each seeded image takes the next number, so one inserted or removed in the middle shifts the
  // seeds of those after it.
  uint64_t seed = 0x600DF00Dull;
  const Size randomSizes[] = {{1, 1}, {2, 3}, {7, 1}, {1, 9}, {5, 5}, {13, 7}, {24, 18}, {37, 29}, {64, 16}};
  for (const Size& s : randomSizes) add(s.width, s.height, makeContent(Content::RandomWords, s.width, s.height, seed++));
  add(17, 11, makeContent(Content::BrightWords, 17, 11, seed++));
  add(31, 25, makeContent(Content::BrightWords, 31, 25, seed++));
  add(33, 9, makeContent(Content::Gradient, 33, 9, seed++));
  add(16, 15, makeContent(Content::Checkerboard, 16, 15, seed++));
  add(256, 3, channelRamp(256, 3));
  add(43, 37, glowDots(43, 37, seed++));
  add(19, 10, stripes(19, 10));
  // add does not check the word count, so it must match the size by hand: 81 is 9 x 9, and 24
  // below is 6 x 4.
  add(9, 9, std::vector<uint32_t>(81, 0xFFFFFFFFu));
  add(6, 4, std::vector<uint32_t>(24, 0x00808080u));
  return corpus;
}

}  // namespace

const std::vector<CorpusImage>& goldenCorpus() {
  static const std::vector<CorpusImage> corpus = makeCorpus();
  return corpus;
}

std::string digestText(uint64_t digest) {
  char text[20];
  // Zero padding gives every digest 16 digits, so 255 becomes 00000000000000ff; with the
  // terminator that is 17 of the 20 bytes.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace robustness
