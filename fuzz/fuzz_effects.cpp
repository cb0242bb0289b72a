// Fuzz target: one input is an image and a sequence of calls to the 21
// exports, with arbitrary arguments, hostile attachments and gfxDeInit at any
// point. The control bytes (which export, sizes, arguments) are taken from the
// tail of the input, so that mutations of the image contents at the front do
// not reshuffle the calls; the contents come from the front.
//
// Every effect call runs once on each dispatch path from the same words, and
// each result must equal the scalar path's and the plain reference's; any
// difference, a refused valid attachment, an accepted invalid one, or a write
// to a buffer that the library does not hold aborts. The caller's promises
// are kept: a buffer holds exactly width x height words and stays alive until
// the next successful initEffects.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "colour/contrast_table.h"
#include "effect_calls.h"
#include "fuzz_coverage.h"
#include "gfxeffects.h"
#include "robustness_support.h"

namespace fuzzing {
namespace {

using robustness::Effect;
using robustness::EffectCall;
using Words = std::vector<uint32_t>;

// Accepted images hold at most this many pixels; pass counts stop at 1000,
// and lower on large images, where passes x pixels stays within a budget per
// call and a budget over the whole input (the scalar path needs about 0.2 s
// for 2^20 pixel passes under the sanitizers, and every call runs on each
// path).
constexpr int64_t kMaxPixels = int64_t{1} << 16;
constexpr int32_t kMaxPasses = 1000;
constexpr int64_t kPassBudget = int64_t{1} << 20;
constexpr int64_t kPassBudgetPerInput = int64_t{1} << 21;
int64_t passWorkLeft = 0;
// Calls taken from one input at most.
constexpr int kMaxCalls = 48;

Coverage counts;

// The control bytes are read from the back, the contents from the front; the
// two meet in the middle and neither reads a byte twice.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), back_(size) {}

  bool hasControl() const { return back_ > front_; }
  uint8_t control() { return back_ > front_ ? data_[--back_] : 0; }
  uint16_t control16() {
    const uint16_t high = control();
    return static_cast<uint16_t>(high << 8 | control());
  }
  uint32_t control32() {
    const uint32_t high = control16();
    return high << 16 | control16();
  }
  // The next content word, or false once the bytes between run out.
  bool contentWord(uint32_t& word) {
    if (back_ - front_ < 4) return false;
    std::memcpy(&word, data_ + front_, 4);
    front_ += 4;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t front_ = 0;
  size_t back_;
};

// The library's state as a caller sees it, and the buffer it may still use.
struct Attachment {
  uint32_t* words;
  int32_t width;
  int32_t height;
  bool ready;
  bool owned;  // allocated by this input, freed once a successor is attached
  size_t count() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// Between inputs the library is released from this word, so that each input
// starts from the same state whatever ran before it.
uint32_t restingWord;
constexpr uint32_t kRestingWord = 0xA5C3E1F0u;

Attachment state;
std::vector<std::string> trail;  // the calls of this input, as C

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\ncalls of this input:\n", what.c_str());
  for (const std::string& call : trail) std::fprintf(stderr, "  %s;\n", call.c_str());
  std::fflush(stderr);
  std::abort();
}

void rest() {
  restingWord = kRestingWord;
  if (initEffects(1, 1, &restingWord) != 1) fail("initEffects(1, 1, buffer) was refused");
  if (state.owned) std::free(state.words);
  gfxDeInit();
  state = {&restingWord, 1, 1, false, false};
}

const std::vector<const gfx::RowKernels*>& paths() {
  static const std::vector<const gfx::RowKernels*> all = robustness::dispatchPaths();
  return all;
}

std::string sizeText(int32_t width, int32_t height) {
  return "initEffects(" + std::to_string(width) + ", " + std::to_string(height);
}

// Sizes that the library must refuse: a side of 0 or less, or 2^30 pixels or
// more (also where width x height overflows 32 bits).
void refusedSize(int32_t& width, int32_t& height, Input& in) {
  static const int32_t kSides[][2] = {
      {0, 1},
      {1, 0},
      {-1, 7},
      {7, -1},
      {INT32_MIN, 1},
      {1, INT32_MIN},
      {INT32_MIN, INT32_MIN},
      {-1, -1},
      {INT32_MAX, INT32_MAX},
      {46341, 46341},
      {32768, 32768},
      {65536, 16384},
      {1 << 30, 1},
      {1, 1 << 30},
      {INT32_MAX, 1},
      {1, INT32_MAX},
      {-46341, -46341},
      {65537, 65537},
  };
  const uint8_t pick = in.control();
  if (pick < 128) {
    const auto& sides = kSides[pick % (sizeof kSides / sizeof kSides[0])];
    width = sides[0];
    height = sides[1];
    return;
  }
  width = static_cast<int32_t>(in.control32());
  height = static_cast<int32_t>(in.control32());
  if (width > 0 && height > 0 && int64_t{width} * height < (int64_t{1} << 30)) {
    // The smallest height that makes it too large.
    height = static_cast<int32_t>(((int64_t{1} << 30) + width - 1) / width);
  }
}

// A side from 1 to `limit`, small ones more likely than large ones, so that
// most inputs run fast.
int32_t side(Input& in, int64_t limit) {
  const int a = in.control() % 17;
  const int b = in.control() % 17;
  const int bits = a < b ? a : b;
  int64_t span = int64_t{1} << bits;
  if (span > limit) span = limit;
  return static_cast<int32_t>(1 + in.control16() % span);
}

Words contents(Input& in, int32_t width, int32_t height) {
  const uint8_t kind = in.control();
  const uint64_t seed = in.control32();
  static const robustness::Content kKinds[] = {
      robustness::Content::RandomWords, robustness::Content::BrightWords, robustness::Content::Gradient,
      robustness::Content::Checkerboard};
  Words words = robustness::makeContent(kKinds[kind % 4], width, height, seed);
  // Above that, the input's own bytes, as far as they reach.
  if (kind & 0x80) {
    for (uint32_t& w : words)
      if (!in.contentWord(w)) break;
  }
  return words;
}

void attach(Input& in) {
  ++counts.exportCalls[0];
  const uint8_t how = in.control();
  if (how % 4 == 0) {
    // Refused, with a small buffer or none: nothing may change.
    int32_t width = 0, height = 0;
    const bool nullBuffer = how & 0x10;
    if (nullBuffer) {
      width = side(in, 256);
      height = side(in, 256);
    } else {
      refusedSize(width, height, in);
    }
    trail.push_back(sizeText(width, height) + (nullBuffer ? ", NULL)" : ", small buffer)"));
    Words offered(16, 0x5A5A5A5Au);
    const int32_t result = initEffects(width, height, nullBuffer ? nullptr : offered.data());
    if (result != 0) fail("initEffects accepted what it must refuse");
    if (offered != Words(16, 0x5A5A5A5Au)) fail("initEffects wrote to a buffer that it refused");
    ++(nullBuffer ? counts.refusedNullBuffers : counts.refusedSizes);
    return;
  }
  const int32_t width = side(in, kMaxPixels);
  const int32_t height = side(in, kMaxPixels / width);
  const Words words = contents(in, width, height);
  trail.push_back(sizeText(width, height) + ", buffer)");
  // Exactly the promised words, so that the sanitizers see any word past them.
  auto* buffer = static_cast<uint32_t*>(std::malloc(words.size() * sizeof(uint32_t)));
  if (buffer == nullptr) std::abort();
  std::memcpy(buffer, words.data(), words.size() * sizeof(uint32_t));
  if (initEffects(width, height, buffer) != 1) fail("initEffects refused a valid image");
  if (state.owned) std::free(state.words);
  state = {buffer, width, height, true, true};
  ++counts.acceptedAttaches;
}

int32_t integerArgument(Input& in) {
  switch (in.control() % 4) {
    case 0: {
      const std::vector<int32_t>& hostile = robustness::hostileIntegers();
      return hostile[in.control() % hostile.size()];
    }
    case 1:
      return static_cast<int8_t>(in.control());
    case 2:
      return static_cast<int16_t>(in.control16());
    default:
      return static_cast<int32_t>(in.control32());
  }
}

float realArgument(Input& in) {
  switch (in.control() % 4) {
    case 0: {
      const std::vector<float>& hostile = robustness::hostileFloats();
      return hostile[in.control() % hostile.size()];
    }
    case 1:
      return static_cast<float>(static_cast<int8_t>(in.control()));
    case 2:
      return static_cast<float>(static_cast<int16_t>(in.control16())) / 16.0f;
    default: {
      const uint32_t bits = in.control32();
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

EffectCall effectCall(Effect effect, Input& in) {
  EffectCall call{effect, 0, 0, 0.0f};
  switch (effect) {
    case Effect::Fill:
    case Effect::ColorAnd:
      call.word = in.control32();
      break;
    case Effect::Blur:
    case Effect::Sharpen:
      call.integer = integerArgument(in);
      if (call.integer > kMaxPasses) call.integer %= kMaxPasses + 1;
      {
        const auto pixels = static_cast<int64_t>(state.count());
        const int64_t budget = std::min(kPassBudget, passWorkLeft);
        if (call.integer > 1 && call.integer * pixels > budget)
          call.integer = static_cast<int32_t>(std::max<int64_t>(1, budget / pixels));
        passWorkLeft -= std::max<int32_t>(call.integer, 1) * pixels;
      }
      break;
    case Effect::PruneColor:
    case Effect::Brightness:
    case Effect::SoftGlow:
      call.integer = integerArgument(in);
      break;
    case Effect::Contrast:
      call.real = realArgument(in);
      break;
    case Effect::RGBNoise:
      call.integer = integerArgument(in);
      call.real = realArgument(in);
      break;
    default:
      break;
  }
  return call;
}

// The plain reference is slow under the sanitizers: it stamps the soft glow's
// whole disc for every sixth pixel of every sixth row, and it runs every blur
// and sharpen pass in full over the whole image (a reference sharpen pass
// costs about seven of the library's scalar path). Once one input has spent
// either budget, its later calls of that kind are compared across the
// dispatch paths only, so that no input runs for more than a few seconds.
constexpr int64_t kReferenceGlowTapsPerInput = int64_t{1} << 25;
constexpr int64_t kReferencePassesPerInput = int64_t{1} << 20;  // pixels x passes
int64_t referenceGlowTapsLeft = 0;
int64_t referencePassesLeft = 0;

bool spend(int64_t& left, int64_t work) {
  if (work > left) return false;
  left -= work;
  return true;
}

bool referenceAffordable(const EffectCall& call) {
  const auto pixels = static_cast<int64_t>(state.count());
  switch (call.effect) {
    case Effect::Blur:
    case Effect::Sharpen:
      return spend(referencePassesLeft, pixels * std::max<int32_t>(call.integer, 1));
    case Effect::SoftGlow: {
      const int64_t radius = std::min<int64_t>(call.integer / 2, 255);
      const int64_t samples = (state.width + 5) / 6 * int64_t{(state.height + 5) / 6};
      return radius < 1 || spend(referenceGlowTapsLeft, samples * (2 * radius) * (2 * radius));
    }
    default:
      return true;
  }
}

bool isLineWithExceptions(float amount) {
  if (std::isnan(amount)) return false;
  const std::optional<gfx::ChannelLine> line = gfx::channelLineOf(gfx::contrastTable(amount));
  return line && line->exceptions > 0;
}

void runEffect(const EffectCall& call) {
  const auto index = static_cast<size_t>(call.effect);
  ++counts.exportCalls[2 + index];
  if (call.effect == Effect::Contrast && state.ready && isLineWithExceptions(call.real))
    ++counts.contrastLinesWithExceptions;
  trail.push_back(call.text());
  const Words before(state.words, state.words + state.count());
  if (!state.ready && robustness::infoOf(call.effect).guarded) {
    call.onLibrary();
    if (!std::equal(before.begin(), before.end(), state.words))
      fail("a guarded export changed a released buffer");
    return;
  }
  Words scalar;
  for (size_t p = 0; p < paths().size(); ++p) {
    std::memcpy(state.words, before.data(), before.size() * sizeof(uint32_t));
    {
      robustness::ForcedDispatch forced(paths()[p]);
      call.onLibrary();
    }
    if (p < kMaxPaths) ++counts.effectRuns[index][p];
    if (p == 0) {
      scalar.assign(state.words, state.words + state.count());
    } else if (!std::equal(scalar.begin(), scalar.end(), state.words)) {
      fail(std::string("path ") + paths()[p]->name + " differs from the scalar path");
    }
  }
  if (call.referenceApplies() && referenceAffordable(call)) {
    reference::Image image{state.width, state.height, before};
    call.onReference(image);
    if (image.pixels != scalar) fail("the library differs from the plain reference");
  }
}

void runInput(const uint8_t* data, size_t size) {
  static const bool primed = [] {
    // The first input of a process would otherwise start never attached.
    state = {&restingWord, 1, 1, false, false};
    rest();
    return true;
  }();
  (void)primed;
  ++counts.inputs;
  // Each input starts where rest() left the library.
  trail = {"initEffects(1, 1, buffer)", "gfxDeInit()"};
  passWorkLeft = kPassBudgetPerInput;
  referencePassesLeft = kReferencePassesPerInput;
  referenceGlowTapsLeft = kReferenceGlowTapsPerInput;
  Input in(data, size);
  for (int calls = 0; calls < kMaxCalls && in.hasControl(); ++calls) {
    const size_t which = in.control() % kExportCount;
    if (which == 0) {
      attach(in);
    } else if (which == 1) {
      ++counts.exportCalls[1];
      trail.push_back("gfxDeInit()");
      gfxDeInit();
      state.ready = false;
    } else {
      runEffect(effectCall(static_cast<Effect>(which - 2), in));
    }
  }
  rest();
}

}  // namespace

const Coverage& coverage() { return counts; }

const char* exportName(size_t exportIndex) {
  if (exportIndex == 0) return "initEffects";
  if (exportIndex == 1) return "gfxDeInit";
  return robustness::allEffects()[exportIndex - 2].exportName;
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::runInput(data, size);
  return 0;
}
