// The library's words for a fixed corpus, digested per call, against digests
// made once from the plain reference and kept in golden_digests.txt. They
// must hold on every dispatch path and on every platform, aarch64 included,
// where long double is not the x87 format and the contrast arithmetic has to
// come out the same all the same.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "effect_calls.h"
#include "gfxeffects.h"
#include "golden_corpus.h"
#include "robustness_support.h"

namespace robustness {
namespace {

// Call text -> digest, as stored.
std::map<std::string, std::string> storedDigests() {
  std::map<std::string, std::string> digests;
  std::ifstream file(GFXEFFECTS_GOLDEN_DIGESTS);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    digests[line.substr(space + 1)] = line.substr(0, space);
  }
  return digests;
}

uint64_t libraryDigest(const EffectCall& call) {
  return corpusDigest([&](const CorpusImage& image) {
    std::vector<uint32_t> words = image.words;
    if (initEffects(image.width, image.height, words.data()) != 1) ADD_FAILURE() << "corpus image refused";
    call.onLibrary();
    gfxDeInit();
    return words;
  });
}

class GoldenDigests : public ::testing::TestWithParam<EffectInfo> {};

TEST_P(GoldenDigests, EveryCallMatchesOnEveryPath) {
  const std::map<std::string, std::string> stored = storedDigests();
  ASSERT_FALSE(stored.empty()) << "cannot read " << GFXEFFECTS_GOLDEN_DIGESTS;
  for (const EffectCall& call : callsOf(GetParam().effect)) {
    const auto golden = stored.find(call.text());
    if (golden == stored.end()) {
      ADD_FAILURE() << "no golden digest for " << call.text() << "; make them anew with gfxeffects_make_golden_digests";
      continue;
    }
    for (const gfx::RowKernels* path : dispatchPaths()) {
      ForcedDispatch forced(path);
      EXPECT_EQ(digestText(libraryDigest(call)), golden->second) << call.text() << ", path " << path->name;
    }
  }
}

std::string exportNameOf(const ::testing::TestParamInfo<EffectInfo>& info) { return info.param.exportName; }

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenDigests, ::testing::ValuesIn(allEffects()), exportNameOf);

// A stored digest that no call produces any more means the calls or the
// corpus changed without the digests being made anew.
TEST(GoldenDigestFile, HoldsExactlyTheCallsOfTheTests) {
  std::set<std::string> calls;
  for (const EffectCall& call : allCalls()) calls.insert(call.text());
  std::set<std::string> storedCalls;
  for (const auto& entry : storedDigests()) storedCalls.insert(entry.first);
  EXPECT_EQ(storedCalls, calls);
}

}  // namespace
}  // namespace robustness
