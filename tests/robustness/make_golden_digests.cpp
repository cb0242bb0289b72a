// Prints the golden digests, made from the plain reference, one line per
// call: the digest, a space, the call. Run by hand when the corpus or the
// list of calls changes, and commit the output as golden_digests.txt:
//   gfxeffects_make_golden_digests > tests/robustness/golden_digests.txt
// The contrast-based effects are defined in x87 extended precision, which
// the reference uses directly, so it refuses to run where long double has no
// 64-bit significand.
#include <cstdio>

#include "effect_calls.h"
#include "golden_corpus.h"

int main() {
  using namespace robustness;
  if (!reference::hasExtendedPrecision()) {
    std::fprintf(stderr, "long double has no 64-bit significand here; run this on x86-64\n");
    return 1;
  }
  std::printf("# Golden digests: for each call, the FNV-1a digest of the words it leaves in every image of the\n"
              "# fixed corpus, made by gfxeffects_make_golden_digests from the plain reference.\n");
  for (const EffectCall& call : allCalls()) {
    const uint64_t digest = corpusDigest([&](const CorpusImage& image) {
      reference::Image copy{image.width, image.height, image.words};
      call.onReference(copy);
      return copy.pixels;
    });
    std::printf("%s %s\n", digestText(digest).c_str(), call.text().c_str());
  }
  return 0;
}
