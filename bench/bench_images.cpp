/*
 * Produces the pixel data the timings run on, either read from a raw file or computed from pixel
 * positions alone, so repeated runs see identical input. Pictures are plain vectors of packed
 * words, while the buffer at the end is uninitialised aligned storage that a caller must fill
 * before reading. The bright-sample count walks the same six-pixel grid on which the dark dots are
 * placed, so the dots directly lower that count.
 */
#include "bench_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {
namespace {

// Each argument must already be 0..255: a larger or negative value would spill into the
// neighbouring channels.
constexpr uint32_t pack(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

int clampByte(int v) { return std::min(255, std::max(0, v)); }

// A well-mixed 32-bit hash of a pixel position: texture that looks random
// but is the same on every run and every machine.
uint32_t hashOf(uint32_t x, uint32_t y) {
  // Unsigned arithmetic wraps by definition. The offset on y keeps position (0, 0) from hashing to
  // 0, which the steps below would leave at 0.
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

int noise(uint32_t x, uint32_t y, int amplitude) {
  // Amplitude 6 takes the hash modulo 13, giving 0..12, then shifts it to -6..6.
  return static_cast<int>(hashOf(x, y) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

}  // namespace

bool loadRawRgb(const std::string& path, int width, int height, Image& out, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The spare byte lets one read detect an oversized file: for 2x2 pixels 12 bytes are expected,
  // and a longer file fills all 13.
  std::vector<unsigned char> rgb(count * 3 + 1);
  const size_t got = std::fread(rgb.data(), 1, rgb.size(), file.get());
  if (got != count * 3) {
    error = path + ": expected " + std::to_string(count * 3) + " bytes of RGB for " + std::to_string(width) +
            "x" + std::to_string(height) + ", found " + (got > count * 3 ? "more" : std::to_string(got));
    return false;
  }
  // `out` is first touched here, so a failed load leaves it as it was.
  out.width = width;
  out.height = height;
  out.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) out.pixels[i] = pack(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

Image syntheticPhoto(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int horizon = height * 45 / 100;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto ux = static_cast<uint32_t>(x);
      const auto uy = static_cast<uint32_t>(y);
      int r, g, b;
      if (y < horizon) {
        // Sky: light, slowly changing, with a little grain.
        const int lift = 40 * y / std::max(1, horizon);
        // All three channels share one noise value, so the grain is grey. The darkest sky pixel
        // sums to 170 + 195 + 235 - 18 = 582, above the bright threshold of 528.
        r = 170 + lift + noise(ux, uy, 6);
        g = 195 + lift / 2 + noise(ux, uy, 6);
        b = 235 + noise(ux, uy, 6);
      } else {
        // Ground: darker bands and blobs with strong grain, so that edges
        // and texture are everywhere.
        const double wave = std::sin(x * 0.05) * std::cos(y * 0.083) + std::sin((x + 2 * y) * 0.013);
        // The wave stays within -2..2, so base spans -20..160 and blue can reach -60, hence the
        // clamp before packing.
        const int base = 70 + static_cast<int>(45.0 * wave);
        r = base + 30 + noise(ux, uy, 30);
        // Shifted coordinates give each channel its own grain.
        g = base + 15 + noise(ux + 7, uy, 30);
        b = base - 10 + noise(ux, uy + 7, 30);
        // Dividing by 9 gives a whole 9x9 block one hash, so highlights are squares.
        if (hashOf(ux / 9, uy / 9) % 61 == 0) r = g = b = 250;  // a few bright highlights
      }
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          pack(clampByte(r), clampByte(g), clampByte(b));
    }
  }
  return image;
}

Image whiteImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0x00FFFFFFu);
  return image;
}

Image whiteWithDarkSamples(int width, int height) {
  Image image = whiteImage(width, height);
  for (int y = 0; y < height; y += 6)
    for (int x = 0; x < width; x += 6)
      if (hashOf(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) % 100 == 0)
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0;
  return image;
}

// Needs top >= 0 and top + rows <= image.height. The pixels are copied; name and what stay empty.
Image rowBand(const Image& image, int top, int rows) {
  Image band;
  band.width = image.width;
  band.height = rows;
  const auto begin = image.pixels.begin() +
                     static_cast<std::ptrdiff_t>(static_cast<size_t>(top) * static_cast<size_t>(image.width));
  band.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(static_cast<size_t>(rows) *
                                                                static_cast<size_t>(image.width)));
  return band;
}

size_t sampleCount(const Image& image) {
  // Rounds up because coordinate 0 is a sample: width 6 has one column, width 7 has two.
  return static_cast<size_t>((image.width + 5) / 6) * static_cast<size_t>((image.height + 5) / 6);
}

size_t brightSampleCount(const Image& image) {
  size_t bright = 0;
  for (int y = 0; y < image.height; y += 6) {
    for (int x = 0; x < image.width; x += 6) {
      const uint32_t p =
          image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
      // A grey of 176 just qualifies (3 x 176 = 528).
      if (((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu) >= 528u) ++bright;
    }
  }
  return bright;
}

PixelBuffer::PixelBuffer(size_t count) : count_(count) {
  // aligned_alloc wants a size that is a multiple of the alignment.
  const size_t bytes = (count * sizeof(uint32_t) + 63) / 64 * 64;
  // 100 pixels take 400 bytes, rounded to 448. An empty buffer still requests 64, since a
  // zero-size request may return null and look like a failure.
  data_ = static_cast<uint32_t*>(std::aligned_alloc(64, bytes == 0 ? 64 : bytes));
  if (data_ == nullptr) {
    std::fprintf(stderr, "out of memory for a %zu-pixel buffer\n", count);
    std::exit(1);
  }
}

PixelBuffer::~PixelBuffer() { std::free(data_); }

}  // namespace bench
