// The images the benchmark runs on, and the buffer they are copied into for
// every timed call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A width x height image of 0x00RRGGBB words, row-major, no gap between rows.
struct Image {
  std::string name;  // used in benchmark names: no '/' or spaces
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::string what;  // one line for the report
};

// Reads a raw file of width x height RGB byte triples, top row first, as
// written by bench/prepare_images.py. Returns false and sets `error` when
// the file is missing or has the wrong size.
bool loadRawRgb(const std::string& path, int width, int height, Image& out, std::string& error);

// A deterministic stand-in for a photograph, for runs that must not depend
// on an image file: a bright sky over darker, textured ground, so that the
// glow has bright samples to work on and the filters see detail.
Image syntheticPhoto(int width, int height);

// Every word 0x00FFFFFF: every soft-glow sample is bright, the glow's worst
// case for the number of stamps.
Image whiteImage(int width, int height);

// White, with about one sample point in a hundred black. A glow map that
// saturates everywhere on plain white no longer does, so short cuts that
// only pay off on a saturated map are not enough here.
Image whiteWithDarkSamples(int width, int height);

// Rows top .. top + rows - 1 of `image`, at its full width.
Image rowBand(const Image& image, int top, int rows);

// Soft-glow sample points are the pixels whose x and y are multiples of 6; a
// sample is bright when red + green + blue is at least 528.
size_t sampleCount(const Image& image);
size_t brightSampleCount(const Image& image);

// A 64-byte aligned pixel buffer, so that no kernel and no peer is slowed
// or helped by where the allocator happens to put the image.
class PixelBuffer {
 public:
  explicit PixelBuffer(size_t count);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  uint32_t* data() { return data_; }
  size_t size() const { return count_; }
  size_t bytes() const { return count_ * sizeof(uint32_t); }

 private:
  uint32_t* data_;
  size_t count_;
};

}  // namespace bench
