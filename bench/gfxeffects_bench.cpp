// Times every effect on every kernel path this processor supports, next to
// two yardsticks (a memcpy of the image and the cheapest in-place pass over
// it), a register-only loop that shows how fast the cores ran against the
// memory, the closest OpenCV operation and the plain reference of the tests.
// bench/report.py turns the JSON output into ratios; absolute times are
// only meaningful within one run on one machine.
//
// Every timed call starts from the same input: the image is restored from a
// pristine copy before each call, outside the timed span, so effects that
// change what they read (blur, glow, cls) are not timed on their own output.
// Each benchmark makes its calls in a loop of its own (see measure) and
// reports the median call.
//
// Options besides Google Benchmark's own:
//   --gfx_main=FILE:WxH      main image, raw RGB (bench/prepare_images.py)
//   --gfx_synthetic=WxH      or a synthetic main image of that size
//   --gfx_extra=FILE:WxH     more sizes of the photograph (repeatable)
//   --gfx_min_time=S         timed seconds to collect per benchmark (0.2)
//   --gfx_reference_min_time=S   the same for the slow reference (0.05)
//   --gfx_max_wall=S         no new call starts once a benchmark has run
//                            this long, restores included (1.5)
//   --gfx_glow_work=N        glow work (stamp taps inside the image) above
//                            which the reference is timed on a band of rows
//                            and scaled up (2.5e8; the band is never lower
//                            than the stamp)
//   --gfx_max_call=S         a library glow call estimated to take longer
//                            than this on the whole image is timed on a band
//                            of rows too, one estimated at half of it (20 s)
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
using bench::PeerCall;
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
  double maxWallSeconds = 1.5;
  double glowWorkBudget = 2.5e8;
  double maxCallSeconds = 20;
  bool reference = true;
  bool peers = true;
};

// One row of the report: an effect with its arguments.
struct Effect {
  std::string row;
  std::function<void()> run;  // on the attached image
  std::function<void(reference::Image&)> reference;
  PeerCall peer;
  int glowSize = 0;  // the soft glow's argument, for sizing the reference's work
  // A call of several passes is also timed paired with as many calls of one
  // pass (see timePaired).
  std::function<void()> onePass = nullptr;
  int passes = 0;
};

std::vector<Effect> allEffects() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float seed = 1.5f;
  std::vector<Effect> e;
  e.push_back(
      {"cls", [] { gfxCls(); }, [](reference::Image& i) { reference::cls(i); }, {PeerKind::SetTo, 0, 0}});
  e.push_back({"fill",
               [] { gfxFill(0x00336699u); },
               [](reference::Image& i) { reference::fill(i, 0x00336699u); },
               {PeerKind::SetTo, 0, 0x00336699u}});
  e.push_back({"colorAnd",
               [] { gfxColorAnd(0x00F0E0D0u); },
               [](reference::Image& i) { reference::colorAnd(i, 0x00F0E0D0u); },
               {PeerKind::BitwiseAnd, 0, 0x00F0E0D0u}});
  e.push_back({"invert",
               [] { gfxInvert(); },
               [](reference::Image& i) { reference::invert(i); },
               {PeerKind::BitwiseXor, 0, 0x00FFFFFFu}});
  e.push_back({"pruneColor(3)",
               [] { gfxPruneColor(3); },
               [](reference::Image& i) { reference::pruneColor(i, 3); },
               {PeerKind::BitwiseAnd, 0, 0x00F8F8F8u}});
  e.push_back({"brightness(40)",
               [] { gfxBrightness(40); },
               [](reference::Image& i) { reference::brightness(i, 40); },
               {PeerKind::LutBrightness, 40}});
  for (const float amount : {40.0f, 100.0f, inf, nan}) {
    const std::string label = std::isnan(amount)   ? "NaN"
                              : std::isinf(amount) ? "+inf"
                                                   : std::to_string(int(amount));
    e.push_back({"contrast(" + label + ")",
                 [amount] { gfxContrast(amount); },
                 [amount](reference::Image& i) { reference::contrast(i, amount); },
                 {PeerKind::LutContrast, static_cast<double>(amount)}});
  }
  e.push_back({"grayscale",
               [] { gfxGrayscale(); },
               [](reference::Image& i) { reference::grayscale(i); },
               {PeerKind::GreyCvt}});
  e.push_back({"sephia",
               [] { gfxSephia(); },
               [](reference::Image& i) { reference::sephia(i); },
               {PeerKind::SepiaTransform}});
  for (const int level : {50, 1000})
    e.push_back({"rgbNoise(" + std::to_string(level) + ")",
                 [level, seed] { gfxRGBNoise(level, seed); },
                 [level, seed](reference::Image& i) { reference::rgbNoise(i, level, seed); },
                 {}});
  e.push_back(
      {"flipH", [] { gfxFlipH(); }, [](reference::Image& i) { reference::flipH(i); }, {PeerKind::Flip, 1}});
  e.push_back(
      {"flipV", [] { gfxFlipV(); }, [](reference::Image& i) { reference::flipV(i); }, {PeerKind::Flip, 0}});
  e.push_back({"flipHV",
               [] { gfxFlipHV(); },
               [](reference::Image& i) { reference::flipHV(i); },
               {PeerKind::Flip, -1}});
  for (const int passes : {1, 4}) {
    e.push_back({"blur(" + std::to_string(passes) + ")",
                 [passes] { gfxBlur(passes); },
                 [passes](reference::Image& i) { reference::blur(i, passes); },
                 {PeerKind::Blur2x2, 0, 0, passes},
                 0,
                 [] { gfxBlur(1); },
                 passes > 1 ? passes : 0});
  }
  for (const int passes : {1, 4}) {
    e.push_back({"sharpen(" + std::to_string(passes) + ")",
                 [passes] { gfxSharpen(passes); },
                 [passes](reference::Image& i) { reference::sharpen(i, passes); },
                 {PeerKind::Sharpen5x5, 0, 0, passes},
                 0,
                 [] { gfxSharpen(1); },
                 passes > 1 ? passes : 0});
  }
  e.push_back({"emboss", [] { gfxEmboss(); }, [](reference::Image& i) { reference::emboss(i); }, {}});
  e.push_back({"sobelGradient",
               [] { gfxSobelGradient(); },
               [](reference::Image& i) { reference::sobelGradient(i); },
               {PeerKind::SobelXY}});
  e.push_back(
      {"monochrome", [] { gfxMonochrome(); }, [](reference::Image& i) { reference::monochrome(i); }, {}});
  for (const int size : {20, 100, 510}) {
    e.push_back({"softGlow(" + std::to_string(size) + ")",
                 [size] { gfxSoftGlow(size); },
                 [size](reference::Image& i) { reference::softGlow(i, size); },
                 {PeerKind::Gaussian, static_cast<double>(size)},
                 size});
  }
  return e;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void restore(bench::PixelBuffer& work, const Image& image) {
  std::memcpy(work.data(), image.pixels.data(), work.bytes());
}

// The yardstick: every word read, changed and written back once.
void readModifyWrite(bench::PixelBuffer& work) { bench::xorWords(work.data(), work.size(), 0x00FFFFFFu); }

struct Timing {
  double minTime;  // timed seconds to collect
  double maxWall;  // seconds after which no new call starts, restores included
};

struct CallTime {
  double median;
  size_t calls;
  double overYardstick;  // median of call / yardstick pass right after it; 0 without one
};

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Restores the input, times one call, and repeats until `timing.minTime`
// seconds of calls are timed or `timing.maxWall` seconds have passed in all;
// returns the median call. The median keeps a call that another process
// interrupted out of the figure. With a yardstick, each call is followed by
// a timed yardstick pass on the same buffer, and the median of the calls'
// ratios to those passes is returned too: a shared machine's memory is
// slower in some spells than in others, and a ratio of two times taken
// moments apart cancels the spell, where two medians taken minutes apart
// in the run need not.
CallTime timeCalls(const Timing& timing, const std::function<void()>& restoreInput,
                   const std::function<void()>& call, const std::function<void()>* yardstick = nullptr) {
  std::vector<double> times, ratios;
  times.reserve(1024);
  const auto wallStart = Clock::now();
  double timed = 0;
  do {
    restoreInput();
    auto start = Clock::now();
    call();
    benchmark::ClobberMemory();
    const double t = secondsSince(start);
    times.push_back(t);
    timed += t;
    if (yardstick != nullptr) {
      start = Clock::now();
      (*yardstick)();
      benchmark::ClobberMemory();
      ratios.push_back(t / secondsSince(start));
    }
  } while (timed < timing.minTime && secondsSince(wallStart) < timing.maxWall);
  return {medianOf(times), times.size(), ratios.empty() ? 0.0 : medianOf(ratios)};
}

// Reports the median call, times `scale`. The benchmarks are registered with
// one iteration so that timeCalls, not Google Benchmark, decides how many
// calls to make: Google Benchmark grows its count from the timed part alone,
// and would restore a 4K image for hours around an effect that costs next to
// nothing (contrast with a NaN amount).
void measure(benchmark::State& state, const Timing& timing, const std::function<void()>& restoreInput,
             const std::function<void()>& call, double scale = 1,
             const std::function<void()>* yardstick = nullptr) {
  CallTime t{0, 0, 0};
  for (auto _ : state) {
    t = timeCalls(timing, restoreInput, call, yardstick);
    state.SetIterationTime(t.median * scale);
  }
  state.counters["calls"] = static_cast<double>(t.calls);
  if (yardstick != nullptr) state.counters["over_rmw"] = t.overYardstick;
}

// Times a call of n passes and n calls of one pass in alternation, each
// from the restored input, for at least `kPairedRounds` rounds and then until
// `timing.minTime` seconds are timed or `timing.maxWall` seconds have passed;
// returns the median over the rounds of the one's time over the other's. Two
// benchmarks timed apart can fall on different spells of a shared machine;
// the two halves of a round run a few milliseconds apart.
constexpr size_t kPairedRounds = 9;

struct PairedTime {
  double median;  // of the call of n passes
  double ratio;   // median of (n passes) / (n calls of one pass)
  size_t rounds;
};

PairedTime timePaired(const Timing& timing, const std::function<void()>& restoreInput,
                      const std::function<void()>& call, const std::function<void()>& onePass, int passes) {
  std::vector<double> times, ratios;
  const auto wallStart = Clock::now();
  double timed = 0;
  do {
    restoreInput();
    auto start = Clock::now();
    call();
    benchmark::ClobberMemory();
    const double together = secondsSince(start);
    restoreInput();
    start = Clock::now();
    for (int i = 0; i < passes; ++i) onePass();
    benchmark::ClobberMemory();
    const double apart = secondsSince(start);
    times.push_back(together);
    ratios.push_back(together / apart);
    timed += together + apart;
  } while (times.size() < kPairedRounds ||
           (timed < timing.minTime && secondsSince(wallStart) < timing.maxWall));
  return {medianOf(times), medianOf(ratios), times.size()};
}

void runPaired(benchmark::State& state, const Timing& timing, const Image& image,
               const std::function<void()>& call, const std::function<void()>& onePass, int passes) {
  bench::PixelBuffer work(image.pixels.size());
  restore(work, image);
  if (initEffects(image.width, image.height, work.data()) != 1) {
    state.SkipWithError("initEffects failed");
    return;
  }
  PairedTime t{0, 0, 0};
  for (auto _ : state) {
    t = timePaired(timing, [&] { restore(work, image); }, call, onePass, passes);
    state.SetIterationTime(t.median);
  }
  gfxDeInit();
  state.counters["calls"] = static_cast<double>(t.rounds);
  state.counters["over_single_passes"] = t.ratio;
}

// What a glow call's time follows: the stamp taps that land inside the
// image, each a read-modify-write of the glow map (plus one unit per pixel
// for clearing and brightening), and, for an implementation that visits
// every tap and skips those outside, the taps outside.
struct GlowWork {
  double inside = 0;
  double outside = 0;
};

GlowWork glowWork(const Image& image, int radius) {
  GlowWork work;
  for (int y = 0; y < image.height; y += 6) {
    for (int x = 0; x < image.width; x += 6) {
      const uint32_t p =
          image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
      if (((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu) < 528u) continue;
      const int w = std::min(x + radius, image.width) - std::max(x - radius, 0);
      const int h = std::min(y + radius, image.height) - std::max(y - radius, 0);
      const double in = static_cast<double>(w) * static_cast<double>(h);
      work.inside += in;
      work.outside += 4.0 * radius * radius - in;
    }
  }
  work.inside += static_cast<double>(image.pixels.size());
  return work;
}

// A wide glow can take minutes per call where it is naive: such a call is
// timed on a band of rows and scaled up to the whole image by the work (see
// glowCropFor), and the counters say so.
struct GlowCrop {
  Image image;
  double scale = 1;  // inside work on the whole image / on the band
  GlowWork whole, band;
  // Six rows, nearly all of whose taps fall outside: what a tap outside
  // costs, for the reference (see runReference).
  Image thin;
  GlowWork thinWork;
};

void noteCrop(benchmark::State& state, const Image& band, double scale) {
  state.counters["crop_width"] = band.width;
  state.counters["crop_height"] = band.height;
  state.counters["crop_scale"] = scale;
}

GlowCrop glowCropFor(const Image& image, int glowSize, double budget, int minRows);

// Seconds per unit of inside work of one call on the band.
double probeSecondsPerWork(const GlowCrop& crop, const gfx::RowKernels* path,
                           const std::function<void()>& run) {
  bench::PixelBuffer probe(crop.image.pixels.size());
  restore(probe, crop.image);
  if (initEffects(crop.image.width, crop.image.height, probe.data()) != 1) return 0;
  gfx::forceRowKernelsForTesting(path);
  const auto start = Clock::now();
  run();
  const double seconds = secondsSince(start);
  gfx::forceRowKernelsForTesting(nullptr);
  gfxDeInit();
  return seconds / crop.band.inside;
}

// A library path is timed on the whole image unless one call there is
// estimated to take longer than `maxCallSeconds`; then on the tallest band
// that is estimated to take half that, its time scaled by the taps inside
// alone (its glow has no business visiting taps outside the image). The
// estimate starts from one call on the small band within the work budget
// and is made again from each taller band tried, since a glow that skips
// work where the map saturates costs less per tap on more rows.
void runLibrary(benchmark::State& state, const Timing& timing, const Image& whole, const GlowCrop* crop,
                int glowSize, double maxCallSeconds, const gfx::RowKernels* path,
                const std::function<void()>& run) {
  GlowCrop band;
  bool cropped = false;
  if (crop != nullptr && crop->scale > 1) {
    band = *crop;
    for (int probes = 0; probes < 4; ++probes) {
      const double perWork = probeSecondsPerWork(band, path, run);
      if (perWork * band.whole.inside <= maxCallSeconds) {
        cropped = false;
        break;
      }
      GlowCrop taller = glowCropFor(whole, glowSize, 0.5 * maxCallSeconds / perWork, 6);
      cropped = true;
      if (taller.band.inside < 1.5 * band.band.inside) break;
      band = std::move(taller);
      if (band.scale <= 1) {
        cropped = false;
        break;
      }
    }
  }
  const Image& image = cropped ? band.image : whole;

  bench::PixelBuffer work(image.pixels.size());
  restore(work, image);
  if (initEffects(image.width, image.height, work.data()) != 1) {
    state.SkipWithError("initEffects failed");
    return;
  }
  // The read-modify-write pass after each call on the whole image, for the
  // ratio to it timed in alternation; a band's time is scaled to the whole
  // image, which the pass on the band would not be.
  const std::function<void()> yardstick = [&work] { readModifyWrite(work); };
  gfx::forceRowKernelsForTesting(path);
  measure(
      state, timing, [&] { restore(work, image); }, run, cropped ? band.scale : 1.0,
      cropped ? nullptr : &yardstick);
  gfx::forceRowKernelsForTesting(nullptr);
  gfxDeInit();
  if (cropped) noteCrop(state, band.image, band.scale);
}

void runMemcpy(benchmark::State& state, const Timing& timing, const Image& image) {
  bench::PixelBuffer work(image.pixels.size());
  bench::PixelBuffer copy(image.pixels.size());
  std::memset(copy.data(), 0, copy.bytes());
  measure(
      state, timing, [&] { restore(work, image); },
      [&] { std::memcpy(copy.data(), work.data(), work.bytes()); });
  benchmark::DoNotOptimize(copy.data());
  state.SetBytesProcessed(static_cast<int64_t>(work.bytes()));
}

void runReadModifyWrite(benchmark::State& state, const Timing& timing, const Image& image) {
  bench::PixelBuffer work(image.pixels.size());
  measure(
      state, timing, [&] { restore(work, image); },
      [&] { readModifyWrite(work); });
  benchmark::DoNotOptimize(work.data());
  state.SetBytesProcessed(static_cast<int64_t>(work.bytes()));
}

void runComputeOnly(benchmark::State& state, const Timing& timing, const Image& image) {
  uint32_t result = 0;
  measure(
      state, timing, [] {}, [&] { result ^= bench::computeOnly(image.pixels.size()); });
  benchmark::DoNotOptimize(result);
}

#ifdef GFXEFFECTS_BENCH_OPENCV
void runPeer(benchmark::State& state, const Timing& timing, const Image& image, const PeerCall& call) {
  bench::PixelBuffer work(image.pixels.size());
  restore(work, image);
  bench::Peer peer;
  if (!bench::makePeer(call, work.data(), image.width, image.height, peer)) {
    state.SkipWithError("no peer");
    return;
  }
  measure(
      state, timing, [&] { restore(work, image); }, peer.run);
}
#endif

CallTime timeReference(const Timing& timing, const Image& image,
                       const std::function<void(reference::Image&)>& run) {
  reference::Image pristine = reference::makeImage(image.width, image.height);
  pristine.pixels = image.pixels;
  reference::Image work = pristine;
  // Same size: the copy goes in place, with no allocation.
  return timeCalls(
      timing, [&] { work.pixels = pristine.pixels; }, [&] { run(work); });
}

// The reference visits every tap of every bright sample's stamp and skips
// those outside the image, which is not free. On a band, many more taps fall
// outside than on the whole image, so its time is modelled as
// a x inside + b x outside: the thin band, whose taps are nearly all
// outside, gives b, the tall band then a, and the model the whole image's
// time. Checked against one whole call at size 510 on the 4K photo and on
// the white image: within the run-to-run spread of a shared machine.
void runReference(benchmark::State& state, const Timing& timing, const Image& whole, const GlowCrop* crop,
                  const std::function<void(reference::Image&)>& run) {
  if (crop == nullptr || crop->scale <= 1) {
    CallTime t{0, 0, 0};
    for (auto _ : state) {
      t = timeReference(timing, whole, run);
      state.SetIterationTime(t.median);
    }
    state.counters["calls"] = static_cast<double>(t.calls);
    return;
  }
  double estimate = 0;
  for (auto _ : state) {
    const CallTime thin = timeReference(timing, crop->thin, run);
    const CallTime band = timeReference(timing, crop->image, run);
    const GlowWork& t = crop->thinWork;
    const GlowWork& b = crop->band;
    const double det = b.inside * t.outside - t.inside * b.outside;
    double perInside = 0, perOutside = 0;
    if (det > 0) {
      perInside = (band.median * t.outside - thin.median * b.outside) / det;
      perOutside = (thin.median * b.inside - band.median * t.inside) / det;
    }
    if (!(perInside > 0) || perOutside < 0) {
      // Too noisy to tell the two apart: the taps inside alone.
      perInside = band.median / b.inside;
      perOutside = 0;
    }
    estimate = perInside * crop->whole.inside + perOutside * crop->whole.outside;
    state.SetIterationTime(estimate);
    state.counters["calls"] = static_cast<double>(band.calls);
    state.counters["outside_weight"] = perOutside / perInside;
    noteCrop(state, crop->image, estimate / band.median);
  }
}

// The tallest band of whole rows across the middle of the image whose glow
// work fits the budget, but at least `minRows` rows; the whole image (scale
// 1) when it fits already. A band rather than a smaller picture keeps the
// row length, so a naive glow walks its map with the same stride and the
// same misses as on the whole image; a band of 2r rows and more also keeps
// the full height of the stamps in its middle. The band starts on a sample
// row, so its sample points are the image's.
GlowCrop glowCropFor(const Image& image, int glowSize, double budget, int minRows) {
  GlowCrop crop;
  const int radius = std::min(glowSize / 2, 255);
  crop.whole = glowWork(image, radius);
  if (radius < 1 || crop.whole.inside <= budget || minRows >= image.height) {
    crop.image = image;
    crop.band = crop.whole;
    return crop;
  }
  // The sample row with the most bright samples, for the thin band.
  int thinTop = 0;
  size_t most = 0;
  for (int y = 0; y + 6 <= image.height; y += 6) {
    const size_t bright = bench::brightSampleCount(bench::rowBand(image, y, 1));
    if (bright > most) {
      most = bright;
      thinTop = y;
    }
  }
  crop.thin = bench::rowBand(image, thinTop, 6);
  crop.thinWork = glowWork(crop.thin, radius);
  int rows = std::max(minRows, static_cast<int>(image.height * budget / crop.whole.inside));
  for (;;) {
    rows = std::min(rows, image.height);
    crop.image = bench::rowBand(image, (image.height - rows) / 2 / 6 * 6, rows);
    crop.band = glowWork(crop.image, radius);
    if (crop.band.inside <= budget || rows <= std::max(minRows, 6)) {
      crop.scale = crop.whole.inside / crop.band.inside;
      return crop;
    }
    rows = std::max(std::max(minRows, 6), rows * 9 / 10);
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
    } else if (startsWith(a, "--gfx_max_wall=")) {
      o.maxWallSeconds = std::atof(value.c_str());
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

std::string sizeName(const Image& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height);
}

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

  Timing timing() const { return {options.minTime, options.maxWallSeconds}; }
  Timing referenceTiming() const { return {options.referenceMinTime, options.maxWallSeconds}; }

  static void add(const std::string& name, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& s) { run(s); })
        ->UseManualTime()
        ->Iterations(1);
  }

  void baselines(const Image& image) {
    const Timing t = timing();
    add(image.name + "/memcpy/baseline", [&image, t](benchmark::State& s) { runMemcpy(s, t, image); });
    add(image.name + "/rmw/baseline", [&image, t](benchmark::State& s) { runReadModifyWrite(s, t, image); });
    add(image.name + "/compute/baseline", [&image, t](benchmark::State& s) { runComputeOnly(s, t, image); });
  }

  void effect(const Image& image, const Effect& effect) {
    const std::string prefix = image.name + "/" + effect.row + "/";
    std::shared_ptr<const GlowCrop> crop, referenceCrop;
    if (effect.glowSize > 0) {
      crop = std::make_shared<const GlowCrop>(glowCropFor(image, effect.glowSize, options.glowWorkBudget, 6));
      // The reference is timed on a band tall enough for whole stamps.
      const int stampRows = 2 * std::min(effect.glowSize / 2, 255) + 12;
      if (options.reference)
        referenceCrop = std::make_shared<const GlowCrop>(
            glowCropFor(image, effect.glowSize, options.glowWorkBudget, stampRows));
    }
    const Timing t = timing();
    for (const gfx::RowKernels* path : paths) {
      auto run = effect.run;
      const double maxCall = options.maxCallSeconds;
      const int size = effect.glowSize;
      add(prefix + path->name, [&image, t, crop, size, maxCall, path, run](benchmark::State& s) {
        runLibrary(s, t, image, crop.get(), size, maxCall, path, run);
      });
    }
    if (effect.passes > 1) {
      auto run = effect.run, onePass = effect.onePass;
      const int passes = effect.passes;
      add(prefix + "paired", [&image, t, run, onePass, passes](benchmark::State& s) {
        runPaired(s, t, image, run, onePass, passes);
      });
    }
#ifdef GFXEFFECTS_BENCH_OPENCV
    if (options.peers && effect.peer.kind != PeerKind::None) {
      const PeerCall call = effect.peer;
      bench::Peer probe;
      bench::PixelBuffer scratch(1);
      bench::makePeer(call, scratch.data(), 1, 1, probe);
      addContextOnce("gfx.peer." + effect.row, probe.what);
      add(prefix + "peer", [&image, t, call](benchmark::State& s) { runPeer(s, t, image, call); });
    }
#endif
    if (options.reference) {
      auto run = effect.reference;
      const Timing rt = referenceTiming();
      add(prefix + "reference", [&image, rt, referenceCrop, run](benchmark::State& s) {
        runReference(s, rt, image, referenceCrop.get(), run);
      });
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
