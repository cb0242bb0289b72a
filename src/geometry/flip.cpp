// flipH, flipV, flipHV: mirror the image. Swapping words in place gives the
// same image as writing every pixel back from a copy, without the copy.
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
namespace {

// The vector reversals: a line from each end at a time, as two or four
// vectors, then single vectors, then the scalar middle. The lane order is
// what differs between the widths: within one 128-bit lane a shuffle does
// it, across lanes it takes a permute.
GFX_INLINE_AVX2 void swapReversedEnds_avx2(Pixel* front, Pixel* back) {
  const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  auto* a = reinterpret_cast<__m256i*>(front);
  auto* b = reinterpret_cast<__m256i*>(back);
  const __m256i f = _mm256_loadu_si256(a), l = _mm256_loadu_si256(b);
  _mm256_storeu_si256(a, _mm256_permutevar8x32_epi32(l, reversed));
  _mm256_storeu_si256(b, _mm256_permutevar8x32_epi32(f, reversed));
}

template <class Streams>
GFX_INLINE_AVX2 void reverseRowAlong_avx2(Pixel* row, size_t count, Streams& streams) {
  size_t low = 0, high = count;
  for (; high - low >= 2 * kWordsPerLine; low += kWordsPerLine, high -= kWordsPerLine) {
    streams.nextLine();
    swapReversedEnds_avx2(row + low, row + high - 8);
    swapReversedEnds_avx2(row + low + 8, row + high - 16);
  }
  for (; high - low >= 16; low += 8, high -= 8) swapReversedEnds_avx2(row + low, row + high - 8);
  reverseRow_c(row + low, high - low);
}

GFX_TARGET_AVX2 void reverseRowsStreaming_avx2(Pixel* pixels, size_t width, size_t height) {
  RowEndStreams streams(pixels, width, height);
  for (size_t y = 0; y < height; ++y) {
    reverseRowAlong_avx2(pixels + y * width, width, streams);
    streams.endRow();
  }
}

GFX_INLINE_AVX2 void swapVectors_avx2(Pixel* a, Pixel* b) {
  auto* pa = reinterpret_cast<__m256i*>(a);
  auto* pb = reinterpret_cast<__m256i*>(b);
  const __m256i va = _mm256_loadu_si256(pa), vb = _mm256_loadu_si256(pb);
  _mm256_storeu_si256(pa, vb);
  _mm256_storeu_si256(pb, va);
}

template <class Streams>
GFX_INLINE_AVX2 void swapRowsAlong_avx2(Pixel* a, Pixel* b, size_t count, Streams& streams) {
  size_t i = 0;
  for (; i + kWordsPerLine <= count; i += kWordsPerLine) {
    streams.nextLine();
    swapVectors_avx2(a + i, b + i);
    swapVectors_avx2(a + i + 8, b + i + 8);
  }
  for (; i + 8 <= count; i += 8) swapVectors_avx2(a + i, b + i);
  swapRows_c(a + i, b + i, count - i);
}

GFX_TARGET_AVX2 void swapRowPairsStreaming_avx2(Pixel* pixels, size_t width, size_t height) {
  RowPairStreams streams(pixels, width, height);
  for (size_t top = 0; top < height / 2; ++top) {
    streams.startPair(top);
    swapRowsAlong_avx2(pixels + top * width, pixels + (height - 1 - top) * width, width, streams);
  }
}

GFX_INLINE_SSE41 void swapReversedEnds_sse41(Pixel* front, Pixel* back) {
  auto* a = reinterpret_cast<__m128i*>(front);
  auto* b = reinterpret_cast<__m128i*>(back);
  const __m128i f = _mm_loadu_si128(a), l = _mm_loadu_si128(b);
  _mm_storeu_si128(a, _mm_shuffle_epi32(l, _MM_SHUFFLE(0, 1, 2, 3)));
  _mm_storeu_si128(b, _mm_shuffle_epi32(f, _MM_SHUFFLE(0, 1, 2, 3)));
}

template <class Streams>
GFX_INLINE_SSE41 void reverseRowAlong_sse41(Pixel* row, size_t count, Streams& streams) {
  size_t low = 0, high = count;
  for (; high - low >= 2 * kWordsPerLine; low += kWordsPerLine, high -= kWordsPerLine) {
    streams.nextLine();
    for (size_t k = 0; k < kWordsPerLine; k += 4) swapReversedEnds_sse41(row + low + k, row + high - 4 - k);
  }
  for (; high - low >= 8; low += 4, high -= 4) swapReversedEnds_sse41(row + low, row + high - 4);
  reverseRow_c(row + low, high - low);
}

GFX_TARGET_SSE41 void reverseRowsStreaming_sse41(Pixel* pixels, size_t width, size_t height) {
  RowEndStreams streams(pixels, width, height);
  for (size_t y = 0; y < height; ++y) {
    reverseRowAlong_sse41(pixels + y * width, width, streams);
    streams.endRow();
  }
}

}  // namespace

GFX_TARGET_AVX2 void reverseRow_avx2(Pixel* row, size_t count) {
  NoStreams none;
  reverseRowAlong_avx2(row, count, none);
}

GFX_TARGET_AVX2 void swapRows_avx2(Pixel* a, Pixel* b, size_t count) {
  NoStreams none;
  swapRowsAlong_avx2(a, b, count, none);
}

// The row swap has no SSE4.1 version: the compiler vectorises its scalar
// loop already, but leaves the reversal word by word.
GFX_TARGET_SSE41 void reverseRow_sse41(Pixel* row, size_t count) {
  NoStreams none;
  reverseRowAlong_sse41(row, count, none);
}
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
