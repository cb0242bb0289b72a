// flipH, flipV, flipHV: mirror the image. Swapping words in place gives the
// same image as writing every pixel back from a copy, without the copy.
#ifndef GFX_VECTOR_PASS
#include <utility>

#include "common/prefetch.h"
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr size_t kWordsPerLine = 64 / sizeof(Pixel);

// On an image that does not stay in the caches, every row of flipH and
// flipV starts streams of its own, and the hardware prefetchers pick each
// one up again only after a few misses, a stall per row. Fetching a fixed
// distance ahead along every stream, on into the next row, keeps them
// running. In the caches the extra work costs more than it saves, hence
// the threshold.
constexpr size_t kStreamAhead = 4096 / sizeof(Pixel);
constexpr size_t kStreamingBytes = size_t{4} << 20;

bool imageOutgrowsCaches(size_t pixelCount) { return pixelCount * sizeof(Pixel) > kStreamingBytes; }

// The vector reversals without streams of their own.
struct NoStreams {
  void nextLine() {}
};

// flipH's two streams: the front halves of the rows one after another, and
// their back halves each walked backwards from the row's end. The cursor
// runs kStreamAhead words ahead of the reversal in that order, so near a
// row's middle it is already in the next row. Needs rows of at least two
// lines.
class RowEndStreams {
 public:
  RowEndStreams(Pixel* pixels, size_t width, size_t height)
      : row_(pixels), end_(pixels + width * height), width_(width), half_(width / 2) {
    offset_ = kStreamAhead % half_;
    const size_t rowsAhead = kStreamAhead / half_;
    row_ = rowsAhead < height ? pixels + rowsAhead * width : end_;
  }

  // The next line of both streams, kStreamAhead words ahead.
  void nextLine() {
    if (row_ != end_) {
      prefetchForWrite(row_ + offset_);
      prefetchForWrite(row_ + width_ - 1 - offset_);
    }
    advance(kWordsPerLine);
    done_ += kWordsPerLine;
  }

  // After a row: the lines its scalar middle took, so that the cursor stays
  // the same distance ahead from row to row.
  void endRow() {
    target_ += half_;
    while (done_ < target_) nextLine();
  }

 private:
  void advance(size_t words) {
    offset_ += words;
    if (offset_ >= half_) {
      offset_ -= half_;
      if (row_ != end_) row_ += width_;
    }
  }

  Pixel* row_;
  Pixel* const end_;
  const size_t width_;
  const size_t half_;
  size_t offset_ = 0;
  size_t done_ = 0;    // words of every row's half the reversal has passed
  size_t target_ = 0;  // the same at the end of the current row
};

// flipV's two streams: the top rows in order, one long forward stream, and
// the bottom rows from the last upwards, each walked forwards. Restarted at
// every pair of rows from the pair's own position, so that the cursor never
// drifts. Needs rows of at least a line; the cursors then stay inside the
// image for every image above the threshold.
class RowPairStreams {
 public:
  RowPairStreams(Pixel* pixels, size_t width, size_t height)
      : pixels_(pixels),
        width_(width),
        height_(height),
        rowsAhead_(kStreamAhead / width),
        offsetAhead_(kStreamAhead % width) {}

  void startPair(size_t top) {
    topAhead_ = pixels_ + top * width_ + kStreamAhead;
    bottomRow_ = pixels_ + (height_ - 1 - top - rowsAhead_) * width_;
    bottomOffset_ = offsetAhead_;
  }

  void nextLine() {
    prefetchForWrite(topAhead_);
    prefetchForWrite(bottomRow_ + bottomOffset_);
    topAhead_ += kWordsPerLine;
    bottomOffset_ += kWordsPerLine;
    if (bottomOffset_ >= width_) {
      bottomOffset_ -= width_;
      bottomRow_ -= width_;
    }
  }

 private:
  Pixel* const pixels_;
  const size_t width_;
  const size_t height_;
  const size_t rowsAhead_;
  const size_t offsetAhead_;
  Pixel* topAhead_ = nullptr;
  Pixel* bottomRow_ = nullptr;
  size_t bottomOffset_ = 0;
};

}  // namespace

void reverseRow_c(Pixel* row, size_t count) {
  if (count < 2) return;
  for (size_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(row[i], row[j]);
}

void swapRows_c(Pixel* a, Pixel* b, size_t count) {
  for (size_t i = 0; i < count; ++i) std::swap(a[i], b[i]);
}

#if GFX_X86_KERNELS
// The forms of the vector kernels that stream ahead, for images that do
// not stay in the caches (in the vector section below).
void reverseRowsStreaming_sse41(Pixel* pixels, size_t width, size_t height);
void reverseRowsStreaming_avx2(Pixel* pixels, size_t width, size_t height);
void swapRowPairsStreaming_avx2(Pixel* pixels, size_t width, size_t height);
#endif

#if GFX_ARM_KERNELS
// Four words from each end at a time; the middle that is left goes the
// scalar way.
void reverseRow_neon(Pixel* row, size_t count) {
  size_t low = 0, high = count;
  for (; high - low >= 8; low += 4, high -= 4) {
    const uint32x4_t front = vld1q_u32(row + low), back = vld1q_u32(row + high - 4);
    const uint32x4_t frontReversed = vrev64q_u32(front), backReversed = vrev64q_u32(back);
    vst1q_u32(row + low, vextq_u32(backReversed, backReversed, 2));
    vst1q_u32(row + high - 4, vextq_u32(frontReversed, frontReversed, 2));
  }
  reverseRow_c(row + low, high - low);
}

void swapRows_neon(Pixel* a, Pixel* b, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32x4_t va = vld1q_u32(a + i), vb = vld1q_u32(b + i);
    vst1q_u32(a + i, vb);
    vst1q_u32(b + i, va);
  }
  swapRows_c(a + i, b + i, count - i);
}
#endif

namespace {

using WholeImageFlip = void (*)(Pixel* pixels, size_t width, size_t height);

// The streaming forms of the row kernels, or null where one has none. The
// kernel table holds plain row kernels only, so each form is found from the
// kernel it belongs to.
WholeImageFlip streamingFormOf(void (*reverseRow)(Pixel*, size_t)) {
#if GFX_X86_KERNELS
  if (reverseRow == reverseRow_avx2) return reverseRowsStreaming_avx2;
  if (reverseRow == reverseRow_sse41) return reverseRowsStreaming_sse41;
#endif
  (void)reverseRow;
  return nullptr;
}

// The scalar row swap, which the SSE4.1 path shares, has none: split into
// lines, the compiler no longer vectorises it, and it came out slower.
WholeImageFlip streamingFormOf(void (*swapRows)(Pixel*, Pixel*, size_t)) {
#if GFX_X86_KERNELS
  if (swapRows == swapRows_avx2) return swapRowPairsStreaming_avx2;
#endif
  (void)swapRows;
  return nullptr;
}

// Below the threshold the hardware keeps up but for the first lines of
// every row's two ends, which are fetched while the row before is reversed.
void prefetchRowEnds(const Pixel* row, size_t width) {
  constexpr size_t kLinesEachEnd = 8;
  const size_t span = kLinesEachEnd * kWordsPerLine < width / 2 ? kLinesEachEnd * kWordsPerLine : width / 2;
  for (size_t i = 0; i < span; i += kWordsPerLine) {
    prefetchForWrite(row + i);
    prefetchForWrite(row + width - 1 - i);
  }
}

}  // namespace

void EffectContext::flipH() {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  if (imageOutgrowsCaches(w * h) && w >= 2 * kWordsPerLine) {
    if (const WholeImageFlip streaming = streamingFormOf(k.reverseRow.run)) return streaming(pixels, w, h);
  }
  for (size_t y = 0; y < h; ++y) {
    Pixel* row = pixels + y * w;
    if (y + 1 < h) prefetchRowEnds(row + w, w);
    k.reverseRow(row, w);
  }
}

void EffectContext::flipV() {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  if (imageOutgrowsCaches(w * h) && w >= kWordsPerLine) {
    if (const WholeImageFlip streaming = streamingFormOf(k.swapRows.run)) return streaming(pixels, w, h);
  }
  for (size_t top = 0; top < h / 2; ++top) k.swapRows(pixels + top * w, pixels + (h - 1 - top) * w, w);
}

// Turning by 180 degrees sends linear index i to pixelCount - 1 - i. One
// long stream from each end, which the hardware follows by itself.
void EffectContext::flipHV() {
  if (pixelCount <= 0) return;
  rowKernels().reverseRow(pixels, static_cast<size_t>(pixelCount));
}

}  // namespace gfx

// No 512-bit forms: the AVX-512 table keeps the AVX2 flips.
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "geometry/flip.cpp"
#include "common/x86_widths.h"

#else  // one pass per x86 width
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

// The vector reversals: a line from each end at a time, as two or four
// vectors, then single vectors, then the scalar middle.
GFX_VECTOR_INLINE void swapReversedEnds(Pixel* front, Pixel* back) {
  const V f = loadWords(front), b = loadWords(back);
  storeWords(front, reverseWords(b));
  storeWords(back, reverseWords(f));
}

template <class Streams>
GFX_VECTOR_INLINE void reverseRowAlong(Pixel* row, size_t count, Streams& streams) {
  size_t low = 0, high = count;
  for (; high - low >= 2 * kWordsPerLine; low += kWordsPerLine, high -= kWordsPerLine) {
    streams.nextLine();
    for (size_t k = 0; k < kWordsPerLine; k += kLanes)
      swapReversedEnds(row + low + k, row + high - kLanes - k);
  }
  for (; high - low >= 2 * kLanes; low += kLanes, high -= kLanes)
    swapReversedEnds(row + low, row + high - kLanes);
  reverseRow_c(row + low, high - low);
}

#if GFX_VECTOR_BITS >= 256
// The row swap has no 128-bit form: the compiler vectorises the scalar loop
// at that width already (split into lines it no longer does, and came out
// slower), but leaves the reversal word by word.
GFX_VECTOR_INLINE void swapVectors(Pixel* a, Pixel* b) {
  const V va = loadWords(a), vb = loadWords(b);
  storeWords(a, vb);
  storeWords(b, va);
}

template <class Streams>
GFX_VECTOR_INLINE void swapRowsAlong(Pixel* a, Pixel* b, size_t count, Streams& streams) {
  size_t i = 0;
  for (; i + kWordsPerLine <= count; i += kWordsPerLine) {
    streams.nextLine();
    for (size_t k = 0; k < kWordsPerLine; k += kLanes) swapVectors(a + i + k, b + i + k);
  }
  for (; i + kLanes <= count; i += kLanes) swapVectors(a + i, b + i);
  swapRows_c(a + i, b + i, count - i);
}
#endif

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(reverseRow)(Pixel* row, size_t count) {
  NoStreams none;
  GFX_WIDTH_NAMESPACE::reverseRowAlong(row, count, none);
}

void gfx::GFX_KERNEL(reverseRowsStreaming)(Pixel* pixels, size_t width, size_t height) {
  RowEndStreams streams(pixels, width, height);
  for (size_t y = 0; y < height; ++y) {
    GFX_WIDTH_NAMESPACE::reverseRowAlong(pixels + y * width, width, streams);
    streams.endRow();
  }
}

#if GFX_VECTOR_BITS >= 256
void gfx::GFX_KERNEL(swapRows)(Pixel* a, Pixel* b, size_t count) {
  NoStreams none;
  GFX_WIDTH_NAMESPACE::swapRowsAlong(a, b, count, none);
}

void gfx::GFX_KERNEL(swapRowPairsStreaming)(Pixel* pixels, size_t width, size_t height) {
  RowPairStreams streams(pixels, width, height);
  for (size_t top = 0; top < height / 2; ++top) {
    streams.startPair(top);
    GFX_WIDTH_NAMESPACE::swapRowsAlong(pixels + top * width, pixels + (height - 1 - top) * width, width,
                                       streams);
  }
}
#endif
#endif
