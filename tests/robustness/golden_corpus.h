// The fixed corpus behind the golden digests: random and structured images
// made from integers alone, so that every platform builds the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect_calls.h"
#include "robustness_support.h"

namespace robustness {

struct CorpusImage {
  int32_t width;
  int32_t height;
  std::vector<uint32_t> words;
};

const std::vector<CorpusImage>& goldenCorpus();

// One digest per call: the FNV-1a digest of the words that the call leaves
// in every corpus image, one image after the other.
template <class Apply>
uint64_t corpusDigest(Apply&& apply) {
  uint64_t digest = 0xCBF29CE484222325ull;
  for (const CorpusImage& image : goldenCorpus()) digest = digestOf(apply(image), digest);
  return digest;
}

std::string digestText(uint64_t digest);

}  // namespace robustness
