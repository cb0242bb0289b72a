// emboss: each pixel becomes 128 + |pixel - lower-right neighbour| per
// channel; the last row and column keep their words.
#ifndef GFX_VECTOR_PASS
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr uint32_t embossedChannel(uint32_t a, uint32_t b) {
  return minByte((a > b ? a - b : b - a) + 128u);
}

void embossRowFrom_c(Pixel* row, const Pixel* below, size_t from, size_t width) {
  for (size_t x = from; x + 1 < width; ++x) {
    const Pixel p = row[x], q = below[x + 1];
    row[x] = packRgb(embossedChannel(redOf(p), redOf(q)), embossedChannel(greenOf(p), greenOf(q)),
                     embossedChannel(blueOf(p), blueOf(q)));
  }
}

}  // namespace

// In place: each pixel reads only itself and the next row, which this sweep
// rewrites later, so the result equals working from a copy.
void embossRow_c(Pixel* row, const Pixel* below, size_t width) { embossRowFrom_c(row, below, 0, width); }

#if GFX_ARM_KERNELS
// The absolute byte difference is one instruction here; the saturating add
// of 128 is the clamp to 255.
void embossRow_neon(Pixel* row, const Pixel* below, size_t width) {
  const uint32x4_t channels = vdupq_n_u32(kChannelMask);
  const uint8x16_t lift = vdupq_n_u8(128);
  size_t x = 0;
  for (; x + 5 <= width; x += 4) {
    const uint8x16_t p = vreinterpretq_u8_u32(vld1q_u32(row + x));
    const uint8x16_t q = vreinterpretq_u8_u32(vld1q_u32(below + x + 1));
    vst1q_u32(row + x, vandq_u32(vreinterpretq_u32_u8(vqaddq_u8(vabdq_u8(p, q), lift)), channels));
  }
  embossRowFrom_c(row, below, x, width);
}
#endif

void EffectContext::emboss() {
  if (width < 2 || height < 2) return;
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y + 1 < height; ++y) {
    Pixel* row = pixels + static_cast<size_t>(y) * w;
    k.embossRow(row, row + w, w);
  }
}

}  // namespace gfx

// AVX-512 measured no faster here (see the kernel tables).
#define GFX_WIDEST_BITS 256
#define GFX_VECTOR_SOURCE "filters/emboss.cpp"
#include "common/vector_widths.h"

#else  // one pass per vector width (x86, SIMD128)
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

// |p - q| per byte is the larger of the two saturated differences, and the
// saturating add of 128 is the clamp to 255.
GFX_VECTOR_INLINE V embossed(const Pixel* row, const Pixel* below, size_t x) {
  const V p = loadWords(row + x), q = loadWords(below + x + 1);
  const V difference = bitOr(subSaturatedU8(p, q), subSaturatedU8(q, p));
  return bitAnd(addSaturatedU8(difference, set8(128)), set32(kChannelMask));
}

// Whole vectors up to the last column, which keeps its word. Each pixel
// reads only itself and the next row, so the block that ends there can be
// worked out first and stored last over the columns it shares with the
// others, with the same values.
GFX_VECTOR_COLUMNS size_t embossVectors(Pixel* row, const Pixel* below, size_t width) {
  if (width < kLanes + 1) return 0;
  const size_t end = width - 1 - kLanes;
  const V last = embossed(row, below, end);
  for (size_t x = 0; x < end; x += kLanes) storeWords(row + x, embossed(row, below, x));
  storeWords(row + end, last);
  return width - 1;
}

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

void gfx::GFX_KERNEL(embossRow)(Pixel* row, const Pixel* below, size_t width) {
  embossRowFrom_c(row, below, GFX_WIDTH_NAMESPACE::embossVectors(row, below, width), width);
}
#endif
