// sharpen: a 5x5 kernel (-1 on the outer ring, 2 on the inner ring, 16 at the
// centre, divided by 16), wrapping around at every edge, repeated.
#include <cstring>

#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The kernel is 14 x centre + 3 x (3x3 box) - (5x5 box), and both boxes are
// separable sums: column sums over the rows, then sums along the row. The
// three channels are summed at once in 16-bit lanes (a 5x5 box sum is at
// most 25 x 255 = 6375).
constexpr uint64_t spread(Pixel p) {
  return (uint64_t{redOf(p)} << 32) | (uint64_t{greenOf(p)} << 16) | blueOf(p);
}

constexpr int32_t lane(uint64_t sums, int shift) { return static_cast<int32_t>((sums >> shift) & 0xFFFFu); }

// The sum divided by 16 truncates toward zero; negative sums end at 0 anyway.
constexpr uint32_t sharpenedChannel(int32_t centre, int32_t box3, int32_t box5) {
  const int32_t sum = 14 * centre + 3 * box3 - box5;
  return sum < 0 ? 0u : minByte(static_cast<uint32_t>(sum >> 4));
}

// Column x of a row, for any x: offsets wrap modulo the width, so a narrow
// image reads the same column for several offsets.
size_t wrappedColumn(int64_t x, int32_t width) {
  if (x >= 0 && x < width) return static_cast<size_t>(x);
  const int64_t m = x % width;
  return static_cast<size_t>(m < 0 ? m + width : m);
}

constexpr int kChunk = 256;

// Output columns x0 .. x0 + n - 1 (n at most kChunk) of one row, any
// columns, wrapping as needed.
uint32_t sharpenColumns_c(const Pixel* const rows[5], Pixel* out, int32_t width, int32_t x0, int32_t n) {
  uint64_t columns5[kChunk + 4];
  uint64_t columns3[kChunk + 4];
  for (int32_t i = 0; i < n + 4; ++i) {
    const size_t x = wrappedColumn(int64_t{x0} - 2 + i, width);
    const uint64_t inner = spread(rows[1][x]) + spread(rows[2][x]) + spread(rows[3][x]);
    columns3[i] = inner;
    columns5[i] = inner + spread(rows[0][x]) + spread(rows[4][x]);
  }
  uint32_t changed = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t box5 = columns5[i] + columns5[i + 1] + columns5[i + 2] + columns5[i + 3] + columns5[i + 4];
    const uint64_t box3 = columns3[i + 1] + columns3[i + 2] + columns3[i + 3];
    const Pixel centre = rows[2][x0 + i];
    const Pixel p = packRgb(sharpenedChannel(static_cast<int32_t>(redOf(centre)), lane(box3, 32), lane(box5, 32)),
                            sharpenedChannel(static_cast<int32_t>(greenOf(centre)), lane(box3, 16), lane(box5, 16)),
                            sharpenedChannel(static_cast<int32_t>(blueOf(centre)), lane(box3, 0), lane(box5, 0)));
    changed |= p ^ centre;
    out[x0 + i] = p;
  }
  return changed;
}

}  // namespace

// `rows` are the source rows at offsets -2..2 from the output row (already
// wrapped); `out` receives the output row.
uint32_t sharpenRow_c(const Pixel* const rows[5], Pixel* out, int32_t width) {
  uint32_t changed = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kChunk)
    changed |= sharpenColumns_c(rows, out, width, x0, width - x0 < kChunk ? width - x0 : kChunk);
  return changed;
}

#if GFX_X86_KERNELS
namespace {

// Four pixels' channels as 16-bit lanes, top byte included (its results are
// masked off at the end).
GFX_INLINE_AVX2 __m256i widenFour(const Pixel* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

GFX_INLINE_AVX2 __m256i columnsAt(const uint16_t* sums, int32_t column) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 4 * column));
}

// Interior columns x0 .. x0 + n - 1, n a multiple of 8: every tap lies inside
// the row, so the column sums are plain vector sums of the five rows.
GFX_TARGET_AVX2 uint32_t sharpenInteriorColumns_avx2(const Pixel* const rows[5], Pixel* out, int32_t x0,
                                                     int32_t n) {
  alignas(32) uint16_t columns5[(kChunk + 4) * 4];
  alignas(32) uint16_t columns3[(kChunk + 4) * 4];
  for (int32_t i = 0; i < n + 4; i += 4) {
    const int32_t x = x0 - 2 + i;
    const __m256i inner =
        _mm256_add_epi16(_mm256_add_epi16(widenFour(rows[1] + x), widenFour(rows[2] + x)), widenFour(rows[3] + x));
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns3 + 4 * i), inner);
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns5 + 4 * i),
                       _mm256_add_epi16(inner, _mm256_add_epi16(widenFour(rows[0] + x), widenFour(rows[4] + x))));
  }
  const __m256i fourteen = _mm256_set1_epi16(14);
  const __m256i three = _mm256_set1_epi16(3);
  const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannelMask));
  __m256i changed = _mm256_setzero_si256();
  for (int32_t i = 0; i < n; i += 8) {
    __m256i sums[2];
    for (int half = 0; half < 2; ++half) {
      const int32_t j = i + 4 * half;
      const __m256i box5 = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_add_epi16(columnsAt(columns5, j), columnsAt(columns5, j + 1)),
                           _mm256_add_epi16(columnsAt(columns5, j + 2), columnsAt(columns5, j + 3))),
          columnsAt(columns5, j + 4));
      const __m256i box3 = _mm256_add_epi16(_mm256_add_epi16(columnsAt(columns3, j + 1), columnsAt(columns3, j + 2)),
                                            columnsAt(columns3, j + 3));
      const __m256i centre = widenFour(rows[2] + x0 + j);
      // At most 14 x 255 + 3 x 2295 and at least -6375: no 16-bit overflow.
      const __m256i sum = _mm256_sub_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(centre, fourteen), _mm256_mullo_epi16(box3, three)), box5);
      sums[half] = _mm256_srai_epi16(sum, 4);
    }
    // Unsigned saturation clamps negatives to 0 and large values to 255; the
    // pack interleaves 128-bit lanes, which the permute puts back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sums[0], sums[1]), 0xD8);
    const __m256i result = _mm256_and_si256(packed, channels);
    const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + x0 + i));
    changed = _mm256_or_si256(changed, _mm256_xor_si256(result, centre));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0 + i), result);
  }
  return _mm256_testz_si256(changed, changed) ? 0u : 1u;
}

}  // namespace

// The two columns at each edge wrap and go the scalar way; so does whatever
// is left of the interior after whole blocks of eight.
GFX_TARGET_AVX2 uint32_t sharpenRow_avx2(const Pixel* const rows[5], Pixel* out, int32_t width) {
  if (width < 2 + 8 + 2) return sharpenRow_c(rows, out, width);
  uint32_t changed = sharpenColumns_c(rows, out, width, 0, 2);
  int32_t x0 = 2;
  const int32_t interiorEnd = width - 2;
  for (; interiorEnd - x0 >= 8;) {
    const int32_t span = interiorEnd - x0 < kChunk ? interiorEnd - x0 : kChunk;
    const int32_t n = span & ~7;
    changed |= sharpenInteriorColumns_avx2(rows, out, x0, n);
    x0 += n;
  }
  changed |= sharpenColumns_c(rows, out, width, x0, width - x0);
  return changed;
}
#endif

void EffectContext::sharpen(int32_t passes) {
  const RowKernels& k = rowKernels();
  const auto w = static_cast<size_t>(width);
  for (int32_t pass = 0; pass < passes; ++pass) {
    uint32_t changed = 0;
    for (int32_t y = 0; y < height; ++y) {
      const Pixel* rows[5];
      for (int32_t dy = -2; dy <= 2; ++dy) {
        int32_t sourceRow = (y + dy) % height;
        if (sourceRow < 0) sourceRow += height;
        rows[dy + 2] = pixels + static_cast<size_t>(sourceRow) * w;
      }
      changed |= k.sharpenRow(rows, scratch + static_cast<size_t>(y) * w, width);
    }
    // A pass is a fixed function of the image: once one changes nothing, so
    // would every later one.
    if (changed == 0) return;
    std::memcpy(pixels, scratch, static_cast<size_t>(pixelCount) * sizeof(Pixel));
  }
}

}  // namespace gfx
