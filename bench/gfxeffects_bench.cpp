// Times every effect on every kernel path this processor supports, next to
// two yardsticks (a memcpy of the image and the cheapest in-place pass over
// it), the closest OpenCV operation and the plain reference of the tests.
// bench/report.py turns the JSON output into ratios; absolute times are
// only meaningful within one run on one machine.
//
// Every timed call starts from the same input: the image is restored from a
// pristine copy before each iteration, outside the timed span (manual
// timing), so effects that change what they read (blur, glow, cls) are not
// timed on their own output.
//
// Options besides Google Benchmark's own:
//   --gfx_main=FILE:WxH      main image, raw RGB (bench/prepare_images.py)
//   --gfx_synthetic=WxH      or a synthetic main image of that size
//   --gfx_extra=FILE:WxH     more sizes of the photograph (repeatable)
//   --gfx_min_time=S         minimum timed seconds per benchmark (0.2)
//   --gfx_reference_min_time=S   the same for the slow reference (0.05)
//   --gfx_glow_work=N        glow work (stamp taps) above which the
//                            reference is timed on a centre crop and scaled
//                            up (2.5e8)
//   --gfx_max_call=S         a library glow call estimated to take longer
//                            than this is timed on such a crop too (3 s)
//   --gfx_no_reference, --gfx_no_peers
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "baselines.h"
#include "bench_images.h"
#include "common/row_kernels.h"
#include "gfxeffects.h"
#include "opencv_peers.h"
#include "reference/reference.h"

namespace {

using bench::Image;
using bench::PeerKind;
using bench::PeerSpec;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string mainFile;
  int mainWidth = 0;
  int mainHeight = 0;
  bool synthetic = false;
  struct Extra {
    std::string file;
    int width;
    int height;
  };
  std::vector<Extra> extras;
  double minTime = 0.2;
  double referenceMinTime = 0.05;
  double glowWorkBudget = 2.5e8;
  double maxCallSeconds = 3;
  bool reference = true;
  bool peers = true;
};

// One row of the report: an effect with its arguments.
struct Effect {
  std::string row;
  std::function<void()> run;  // on the attached image
  std::function<void(reference::Image&)> reference;
  PeerSpec peer;
  int glowSize = 0;  // the soft glow's argument, for sizing the reference's work
};

std::vector<Effect> allEffects() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float seed = 1.5f;
  std::vector<Effect> e;
  e.push_back({"cls", [] { gfxCls(); }, [](reference::Image& i) { reference::cls(i); }, {PeerKind::SetTo, 0, 0}});
  e.push_back({"fill", [] { gfxFill(0x00336699u); }, [](reference::Image& i) { reference::fill(i, 0x00336699u); },
               {PeerKind::SetTo, 0, 0x00336699u}});
  e.push_back({"colorAnd", [] { gfxColorAnd(0x00F0E0D0u); },
               [](reference::Image& i) { reference::colorAnd(i, 0x00F0E0D0u); },
               {PeerKind::BitwiseAnd, 0, 0x00F0E0D0u}});
  e.push_back({"invert", [] { gfxInvert(); }, [](reference::Image& i) { reference::invert(i); },
               {PeerKind::BitwiseXor, 0, 0x00FFFFFFu}});
  e.push_back({"pruneColor(3)", [] { gfxPruneColor(3); }, [](reference::Image& i) { reference::pruneColor(i, 3); },
               {PeerKind::BitwiseAnd, 0, 0x00F8F8F8u}});
  e.push_back({"brightness(40)", [] { gfxBrightness(40); },
               [](reference::Image& i) { reference::brightness(i, 40); }, {PeerKind::LutBrightness, 40}});
  for (const float amount : {40.0f, 100.0f, inf, nan}) {
    const std::string label = std::isnan(amount) ? "NaN" : std::isinf(amount) ? "+inf" : std::to_string(int(amount));
    e.push_back({"contrast(" + label + ")", [amount] { gfxContrast(amount); },
                 [amount](reference::Image& i) { reference::contrast(i, amount); },
                 {PeerKind::LutContrast, static_cast<double>(amount)}});
  }
  e.push_back({"grayscale", [] { gfxGrayscale(); }, [](reference::Image& i) { reference::grayscale(i); },
               {PeerKind::GreyCvt}});
  e.push_back({"sephia", [] { gfxSephia(); }, [](reference::Image& i) { reference::sephia(i); },
               {PeerKind::SepiaTransform}});
  for (const int level : {50, 1000})
    e.push_back({"rgbNoise(" + std::to_string(level) + ")", [level, seed] { gfxRGBNoise(level, seed); },
                 [level, seed](reference::Image& i) { reference::rgbNoise(i, level, seed); }, {}});
  e.push_back({"flipH", [] { gfxFlipH(); }, [](reference::Image& i) { reference::flipH(i); }, {PeerKind::Flip, 1}});
  e.push_back({"flipV", [] { gfxFlipV(); }, [](reference::Image& i) { reference::flipV(i); }, {PeerKind::Flip, 0}});
  e.push_back(
      {"flipHV", [] { gfxFlipHV(); }, [](reference::Image& i) { reference::flipHV(i); }, {PeerKind::Flip, -1}});
  for (const int passes : {1, 4}) {
    e.push_back({"blur(" + std::to_string(passes) + ")", [passes] { gfxBlur(passes); },
                 [passes](reference::Image& i) { reference::blur(i, passes); },
                 {PeerKind::Blur2x2, 0, 0, passes}});
  }
  for (const int passes : {1, 4}) {
    e.push_back({"sharpen(" + std::to_string(passes) + ")", [passes] { gfxSharpen(passes); },
                 [passes](reference::Image& i) { reference::sharpen(i, passes); },
                 {PeerKind::Sharpen5x5, 0, 0, passes}});
  }
  e.push_back({"emboss", [] { gfxEmboss(); }, [](reference::Image& i) { reference::emboss(i); }, {}});
  e.push_back({"sobelGradient", [] { gfxSobelGradient(); },
               [](reference::Image& i) { reference::sobelGradient(i); }, {PeerKind::SobelXY}});
  e.push_back({"monochrome", [] { gfxMonochrome(); }, [](reference::Image& i) { reference::monochrome(i); }, {}});
  for (const int size : {20, 100, 510}) {
    e.push_back({"softGlow(" + std::to_string(size) + ")", [size] { gfxSoftGlow(size); },
                 [size](reference::Image& i) { reference::softGlow(i, size); },
                 {PeerKind::Gaussian, static_cast<double>(size)}, size});
  }
  return e;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void restore(bench::PixelBuffer& work, const Image& image) {
  std::memcpy(work.data(), image.pixels.data(), work.bytes());
}

// A wide glow can take minutes per call where the kernels are still naive:
// such a call is timed on a centre crop and scaled up by the ratio of the
// work (see glowWork), and the counters say so.
struct GlowCrop {
  Image image;
  double scale = 1;  // work on the whole image / work on the crop
};

void noteCrop(benchmark::State& state, const GlowCrop& crop) {
  state.counters["crop_width"] = crop.image.width;
  state.counters["crop_height"] = crop.image.height;
  state.counters["crop_scale"] = crop.scale;
}

// Decided on the first run of a benchmark and kept for its later runs:
// Google Benchmark calls the function again for every trial count.
enum class Extent { Undecided, Whole, Crop };

void runLibrary(benchmark::State& state, const Image& whole, const GlowCrop* crop, Extent* extent,
                double maxCallSeconds, const gfx::RowKernels* path, const std::function<void()>& run) {
  if (*extent == Extent::Undecided) {
    *extent = Extent::Whole;
    if (crop != nullptr && crop->scale > 1) {
      bench::PixelBuffer probe(crop->image.pixels.size());
      restore(probe, crop->image);
      if (initEffects(crop->image.width, crop->image.height, probe.data()) == 1) {
        gfx::forceRowKernelsForTesting(path);
        const auto start = Clock::now();
        run();
        if (secondsSince(start) * crop->scale > maxCallSeconds) *extent = Extent::Crop;
        gfx::forceRowKernelsForTesting(nullptr);
        gfxDeInit();
      }
    }
  }
  const bool cropped = *extent == Extent::Crop;
  const Image& image = cropped ? crop->image : whole;
  const double scale = cropped ? crop->scale : 1.0;

  bench::PixelBuffer work(image.pixels.size());
  restore(work, image);
  if (initEffects(image.width, image.height, work.data()) != 1) {
    state.SkipWithError("initEffects failed");
    return;
  }
  gfx::forceRowKernelsForTesting(path);
  for (auto _ : state) {
    restore(work, image);
    const auto start = Clock::now();
    run();
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start) * scale);
  }
  gfx::forceRowKernelsForTesting(nullptr);
  gfxDeInit();
  if (cropped) noteCrop(state, *crop);
}

void runMemcpy(benchmark::State& state, const Image& image) {
  bench::PixelBuffer work(image.pixels.size());
  bench::PixelBuffer copy(image.pixels.size());
  std::memset(copy.data(), 0, copy.bytes());
  for (auto _ : state) {
    restore(work, image);
    const auto start = Clock::now();
    std::memcpy(copy.data(), work.data(), work.bytes());
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start));
  }
  benchmark::DoNotOptimize(copy.data());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(work.bytes()));
}

void runReadModifyWrite(benchmark::State& state, const Image& image) {
  bench::PixelBuffer work(image.pixels.size());
  for (auto _ : state) {
    restore(work, image);
    const auto start = Clock::now();
    bench::xorWords(work.data(), work.size(), 0x00FFFFFFu);
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start));
  }
  benchmark::DoNotOptimize(work.data());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(work.bytes()));
}

#ifdef GFXEFFECTS_BENCH_OPENCV
void runPeer(benchmark::State& state, const Image& image, const PeerSpec& spec) {
  bench::PixelBuffer work(image.pixels.size());
  restore(work, image);
  bench::Peer peer;
  if (!bench::makePeer(spec, work.data(), image.width, image.height, peer)) {
    state.SkipWithError("no peer");
    return;
  }
  for (auto _ : state) {
    restore(work, image);
    const auto start = Clock::now();
    peer.run();
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start));
  }
}
#endif

// The reference is known to be slow on a wide glow, so it goes straight to
// the crop when the whole image's work is above the budget.
void runReference(benchmark::State& state, const Image& whole, const GlowCrop* crop,
                  const std::function<void(reference::Image&)>& run) {
  const bool cropped = crop != nullptr && crop->scale > 1;
  const Image& timed = cropped ? crop->image : whole;
  const double scale = cropped ? crop->scale : 1.0;
  reference::Image pristine = reference::makeImage(timed.width, timed.height);
  pristine.pixels = timed.pixels;
  reference::Image work = pristine;
  for (auto _ : state) {
    work.pixels = pristine.pixels;  // same size: copies in place, no allocation
    const auto start = Clock::now();
    run(work);
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start) * scale);
  }
  if (cropped) noteCrop(state, *crop);
}

// What a glow call's time follows, for scaling a crop's time to the whole.
// The library's kernels spend it on the stamp taps that land inside the
// image; the reference walks every tap of every bright sample and skips
// those outside, so its time follows all taps. Both also touch each pixel
// to clear and brighten. Scaling the reference by all taps slightly
// understates its time (a tap inside costs more than one skipped), so the
// speed-up over it is, if anything, understated too.
enum class GlowCost { TapsInside, AllTaps };

double glowWork(const Image& image, int radius, GlowCost cost) {
  double taps = 0;
  for (int y = 0; y < image.height; y += 6) {
    for (int x = 0; x < image.width; x += 6) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                      static_cast<size_t>(x)];
      if (((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu) < 528u) continue;
      if (cost == GlowCost::AllTaps) {
        taps += 4.0 * radius * radius;
        continue;
      }
      const int w = std::min(x + radius, image.width) - std::max(x - radius, 0);
      const int h = std::min(y + radius, image.height) - std::max(y - radius, 0);
      taps += static_cast<double>(w) * static_cast<double>(h);
    }
  }
  return taps + static_cast<double>(image.pixels.size());
}

// The largest centre crop of the image's aspect whose glow work fits the
// budget; the whole image (scale 1) when it fits already.
GlowCrop glowCropFor(const Image& image, int glowSize, double budget, GlowCost cost) {
  GlowCrop crop;
  const int radius = std::min(glowSize / 2, 255);
  const double whole = glowWork(image, radius, cost);
  if (radius < 1 || whole <= budget) {
    crop.image = image;
    return crop;
  }
  double f = std::sqrt(budget / whole);
  for (;;) {
    const int w = std::max(6, static_cast<int>(image.width * f));
    const int h = std::max(6, static_cast<int>(image.height * f));
    crop.image = bench::centreCrop(image, w, h);
    const double work = glowWork(crop.image, radius, cost);
    if (work <= budget || (w == 6 && h == 6)) {
      crop.scale = whole / work;
      return crop;
    }
    f *= 0.9;
  }
}

bool parseSize(const std::string& text, int& width, int& height) {
  return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

bool parseFileAndSize(const std::string& text, std::string& file, int& width, int& height) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  file = text.substr(0, colon);
  return parseSize(text.substr(colon + 1), width, height);
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Takes this program's own options out of argv, leaving Google Benchmark's.
bool parseOptions(int& argc, char** argv, Options& o) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string value = a.substr(a.find('=') + 1);
    bool ok = true;
    if (startsWith(a, "--gfx_main=")) {
      ok = parseFileAndSize(value, o.mainFile, o.mainWidth, o.mainHeight);
    } else if (startsWith(a, "--gfx_synthetic=")) {
      o.synthetic = true;
      ok = parseSize(value, o.mainWidth, o.mainHeight);
    } else if (startsWith(a, "--gfx_extra=")) {
      Options::Extra extra;
      ok = parseFileAndSize(value, extra.file, extra.width, extra.height);
      o.extras.push_back(extra);
    } else if (startsWith(a, "--gfx_min_time=")) {
      o.minTime = std::atof(value.c_str());
    } else if (startsWith(a, "--gfx_reference_min_time=")) {
      o.referenceMinTime = std::atof(value.c_str());
    } else if (startsWith(a, "--gfx_glow_work=")) {
      o.glowWorkBudget = std::atof(value.c_str());
    } else if (startsWith(a, "--gfx_max_call=")) {
      o.maxCallSeconds = std::atof(value.c_str());
    } else if (a == "--gfx_no_reference") {
      o.reference = false;
    } else if (a == "--gfx_no_peers") {
      o.peers = false;
    } else if (startsWith(a, "--gfx_")) {
      ok = false;
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    if (!ok) {
      std::fprintf(stderr, "bad option: %s\n", a.c_str());
      return false;
    }
  }
  argc = kept;
  if (o.mainWidth == 0) {
    std::fprintf(stderr, "give --gfx_main=FILE:WxH or --gfx_synthetic=WxH\n");
    return false;
  }
  return true;
}

std::string sizeName(const Image& image) { return std::to_string(image.width) + "x" + std::to_string(image.height); }

std::string shareText(const Image& image) {
  char text[64];
  const double share = 100.0 * static_cast<double>(bench::brightSampleCount(image)) /
                       static_cast<double>(bench::sampleCount(image));
  std::snprintf(text, sizeof text, "%.1f", share);
  return text;
}

// Adds a context line once, however many images share it.
void addContextOnce(const std::string& key, const std::string& value) {
  static std::vector<std::string> added;
  if (std::find(added.begin(), added.end(), key) != added.end()) return;
  added.push_back(key);
  benchmark::AddCustomContext(key, value);
}

// Keeps every image alive for the whole run: the registered benchmarks hold
// plain references into this list.
const Image& keep(Image image) {
  static std::vector<std::unique_ptr<Image>> all;
  all.push_back(std::make_unique<Image>(std::move(image)));
  const Image& kept = *all.back();
  addContextOnce("gfx.image." + kept.name, kept.what);
  addContextOnce("gfx.bright." + kept.name, shareText(kept));
  return kept;
}

struct Registrar {
  const Options& options;
  std::vector<const gfx::RowKernels*> paths;

  void baselines(const Image& image) {
    benchmark::RegisterBenchmark((image.name + "/memcpy/baseline").c_str(),
                                 [&image](benchmark::State& s) { runMemcpy(s, image); })
        ->UseManualTime()
        ->MinTime(options.minTime);
    benchmark::RegisterBenchmark((image.name + "/rmw/baseline").c_str(),
                                 [&image](benchmark::State& s) { runReadModifyWrite(s, image); })
        ->UseManualTime()
        ->MinTime(options.minTime);
  }

  void effect(const Image& image, const Effect& effect) {
    const std::string prefix = image.name + "/" + effect.row + "/";
    std::shared_ptr<const GlowCrop> crop, referenceCrop;
    if (effect.glowSize > 0) {
      crop = std::make_shared<const GlowCrop>(
          glowCropFor(image, effect.glowSize, options.glowWorkBudget, GlowCost::TapsInside));
      if (options.reference)
        referenceCrop = std::make_shared<const GlowCrop>(
            glowCropFor(image, effect.glowSize, options.glowWorkBudget, GlowCost::AllTaps));
    }
    for (const gfx::RowKernels* path : paths) {
      auto run = effect.run;
      auto extent = std::make_shared<Extent>(Extent::Undecided);
      const double maxCall = options.maxCallSeconds;
      benchmark::RegisterBenchmark((prefix + path->name).c_str(),
                                   [&image, crop, extent, maxCall, path, run](benchmark::State& s) {
                                     runLibrary(s, image, crop.get(), extent.get(), maxCall, path, run);
                                   })
          ->UseManualTime()
          ->MinTime(options.minTime);
    }
#ifdef GFXEFFECTS_BENCH_OPENCV
    if (options.peers && effect.peer.kind != PeerKind::None) {
      const PeerSpec spec = effect.peer;
      bench::Peer probe;
      bench::PixelBuffer scratch(1);
      bench::makePeer(spec, scratch.data(), 1, 1, probe);
      addContextOnce("gfx.peer." + effect.row, probe.what);
      benchmark::RegisterBenchmark((prefix + "peer").c_str(),
                                   [&image, spec](benchmark::State& s) { runPeer(s, image, spec); })
          ->UseManualTime()
          ->MinTime(options.minTime);
    }
#endif
    if (options.reference) {
      auto run = effect.reference;
      benchmark::RegisterBenchmark(
          (prefix + "reference").c_str(),
          [&image, referenceCrop, run](benchmark::State& s) { runReference(s, image, referenceCrop.get(), run); })
          ->UseManualTime()
          ->MinTime(options.referenceMinTime);
    }
  }
};

bool loadImage(const std::string& file, int width, int height, Image& image) {
  std::string error;
  if (!bench::loadRawRgb(file, width, height, image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  image.name = "photo_" + sizeName(image);
  image.what = "photograph, " + sizeName(image);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;

  Image main;
  if (options.synthetic) {
    main = bench::syntheticPhoto(options.mainWidth, options.mainHeight);
    main.name = "synthetic_" + sizeName(main);
    main.what = "synthetic stand-in for a photograph, " + sizeName(main);
  } else if (!loadImage(options.mainFile, options.mainWidth, options.mainHeight, main)) {
    return 2;
  }
  std::vector<Image> extras;
  for (const Options::Extra& e : options.extras) {
    extras.emplace_back();
    if (!loadImage(e.file, e.width, e.height, extras.back())) return 2;
  }

  Registrar reg{options, {}};
  const gfx::RowKernels* supported[8];
  const size_t pathCount = gfx::supportedRowKernels(supported, 8);
  std::string pathNames;
  for (size_t i = 0; i < pathCount; ++i) {
    reg.paths.push_back(supported[i]);
    if (i > 0) pathNames += ',';
    pathNames += supported[i]->name;
  }
  benchmark::AddCustomContext("gfx.paths", pathNames);
  benchmark::AddCustomContext("gfx.default_path", gfx::rowKernels().name);
  benchmark::AddCustomContext("gfx.rmw_path", bench::xorWordsPath());
  benchmark::AddCustomContext("gfx.main", main.name);
#ifdef GFXEFFECTS_BENCH_OPENCV
  if (options.peers) {
    bench::setUpPeers();
    benchmark::AddCustomContext("gfx.peers", bench::peerLibraryVersion());
  }
#endif

  const std::vector<Effect> effects = allEffects();
  const Image& mainImage = keep(std::move(main));
  reg.baselines(mainImage);
  for (const Effect& e : effects) reg.effect(mainImage, e);

  // The glow's worst cases, at the main image's size.
  const Effect& widestGlow = effects.back();
  Image white = bench::whiteImage(mainImage.width, mainImage.height);
  white.name = "white_" + sizeName(white);
  white.what = "all white, " + sizeName(white);
  Image dotted = bench::whiteWithDarkSamples(mainImage.width, mainImage.height);
  dotted.name = "whitedark_" + sizeName(dotted);
  dotted.what = "white with 1 % of the sample points black, " + sizeName(dotted);
  for (Image* special : {&white, &dotted}) {
    const Image& kept = keep(std::move(*special));
    reg.baselines(kept);
    reg.effect(kept, widestGlow);
  }

  for (Image& extra : extras) {
    const Image& kept = keep(std::move(extra));
    reg.baselines(kept);
    for (const Effect& e : effects) reg.effect(kept, e);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
