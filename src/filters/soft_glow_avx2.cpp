// The soft glow's tile kernels in AVX2: a tile row of 32 entries is two
// vectors of 16-bit lanes, and the whole tile stays in registers from its
// first band to its last.
#include "common/simd.h"
#include "filters/soft_glow_tiles.h"

#if GFX_X86_KERNELS
namespace gfx::glow {
namespace {

// The multiplier's bytes for the byte shuffles, in both 128-bit lanes. While
// an entry may be below 15 the index is d / 15 - 1, entry j holding the
// divisor j + 2 and the index 0xFF (shuffled to 0) getting the divisor 1's
// 0x8000 back from its top bit. Once every entry is at least 15 the index is
// d / 15 itself, and entry 0, which d / 15 = 0 no longer needs, holds the
// divisor 17 of d / 15 = 16.
struct MultiplierBytes {
  __m256i low;
  __m256i high;
};

template <bool kMayBeBelow15>
GFX_INLINE_AVX2 MultiplierBytes multiplierBytes() {
  alignas(16) uint8_t low[16], high[16];
  for (int j = 0; j < 16; ++j) {
    const uint16_t m = kQuotientMultiplier[kMayBeBelow15 ? j + 1 : (j == 0 ? 16 : j)];
    low[j] = static_cast<uint8_t>(m & 0xFF);
    high[j] = static_cast<uint8_t>(m >> 8);
  }
  return {_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low))),
          _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)))};
}

// One tile row (entries in d0, d1) takes one stamp run (doubled weights).
// Entries are not held at 255 here: an entry that reaches it stays at or
// above it whatever it takes (a band adds at most 91 x 255), and the bytes
// are saturated when the band is done.
template <bool kMayBeBelow15>
GFX_INLINE_AVX2 void stampRow(__m256i& d0, __m256i& d1, const uint16_t* run, const MultiplierBytes& m) {
  const __m256i fifteenth = _mm256_set1_epi16(4370);  // (d * 4370) >> 16 is d / 15 for d < 256
  __m256i index = _mm256_packus_epi16(_mm256_mulhi_epu16(d0, fifteenth), _mm256_mulhi_epu16(d1, fifteenth));
  if constexpr (kMayBeBelow15) index = _mm256_sub_epi8(index, _mm256_set1_epi8(1));
  const __m256i low = _mm256_shuffle_epi8(m.low, index);
  __m256i high = _mm256_shuffle_epi8(m.high, index);
  if constexpr (kMayBeBelow15) high = _mm256_or_si256(high, _mm256_and_si256(index, _mm256_set1_epi8(-128)));
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + 16));
  d0 = _mm256_add_epi16(d0, _mm256_mulhi_epu16(v0, _mm256_unpacklo_epi8(low, high)));
  d1 = _mm256_add_epi16(d1, _mm256_mulhi_epu16(v1, _mm256_unpackhi_epi8(low, high)));
}

// The tile's 6 rows of 32 entries, as 16-bit lanes in two vectors a row.
struct TileRows {
  __m256i d[2 * kTileRows];
};

template <bool kMayBeBelow15>
GFX_INLINE_AVX2 void stampSources(TileRows& t, const SourceRun& sources, ptrdiff_t stride) {
  const MultiplierBytes m = multiplierBytes<kMayBeBelow15>();
  for (const int32_t* i = sources.begin; i != sources.end; ++i) {
    const uint16_t* run = sources.atColumnZero - ptrdiff_t{kSampleStep} * *i;
    for (int k = 0; k < kTileRows; ++k) stampRow<kMayBeBelow15>(t.d[2 * k], t.d[2 * k + 1], run + k * stride, m);
  }
}

// Holds every entry at 255 at most, so that the lanes cannot overflow over
// the next band, and returns the lowest.
GFX_INLINE_AVX2 uint8_t saturateRows(TileRows& t) {
  const __m256i full = _mm256_set1_epi16(255);
  __m256i lowest = full;
  for (__m256i& d : t.d) {
    d = _mm256_min_epu16(d, full);
    lowest = _mm256_min_epu16(lowest, d);
  }
  const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(lowest), _mm256_extracti128_si256(lowest, 1));
  return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFF);
}

// Each channel c becomes min(c + (g c) / 100, 255), the top byte 0: g c fits
// 16 bits, and (x * 41944) >> 22 is x / 100 wherever the sum stays below 255
// (above, it can only be larger, and saturates the same).
GFX_INLINE_AVX2 __m256i glowPixels(__m256i pixels, __m256i glow16) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i hundredth = _mm256_set1_epi16(static_cast<short>(41944));
  const __m256i g0 = _mm256_unpacklo_epi8(glow16, zero), g1 = _mm256_unpackhi_epi8(glow16, zero);
  const __m256i c0 = _mm256_unpacklo_epi8(pixels, zero), c1 = _mm256_unpackhi_epi8(pixels, zero);
  const __m256i a0 = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(c0, g0), hundredth), 6);
  const __m256i a1 = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(c1, g1), hundredth), 6);
  const __m256i sum = _mm256_adds_epu8(pixels, _mm256_packus_epi16(a0, a1));
  return _mm256_and_si256(sum, _mm256_set1_epi32(0x00FFFFFF));
}

}  // namespace

GFX_TARGET_AVX2 void glowTile_avx2(GlowTile& tile, const TileWalk& walk) {
  TileRows t;
  for (int k = 0; k < kTileRows; ++k) {
    t.d[2 * k] = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(tile.entry[k])));
    t.d[2 * k + 1] = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(tile.entry[k] + 16)));
  }
  uint8_t lowest = saturateRows(t);
  SourceRun sources;
  for (BandsInOrder bands(walk); bands.next(lowest, sources);) {
    if (lowest < 15)
      stampSources<true>(t, sources, walk.rowStride);
    else
      stampSources<false>(t, sources, walk.rowStride);
    lowest = saturateRows(t);
  }
  for (int k = 0; k < kTileRows; ++k) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(t.d[2 * k], t.d[2 * k + 1]), 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tile.entry[k]), packed);
  }
}

GFX_TARGET_AVX2 void brightenTile_avx2(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns,
                                       int32_t rows) {
  // Each pixel's glow in all four of its bytes.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4,
                                          4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  for (int32_t k = 0; k < rows; ++k) {
    Pixel* row = topLeft + static_cast<size_t>(k) * width;
    int32_t c = 0;
    for (; c + 8 <= columns; c += 8) {
      const __m256i g = _mm256_shuffle_epi8(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tile.entry[k] + c))), spread);
      __m256i* p = reinterpret_cast<__m256i*>(row + c);
      _mm256_storeu_si256(p, glowPixels(_mm256_loadu_si256(p), g));
    }
    if (c < columns) {
      alignas(32) Pixel tail[8] = {};
      for (int32_t j = c; j < columns; ++j) tail[j - c] = row[j];
      const __m256i g = _mm256_shuffle_epi8(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tile.entry[k] + c))), spread);
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail),
                         glowPixels(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)), g));
      for (int32_t j = c; j < columns; ++j) row[j] = tail[j - c];
    }
  }
}

}  // namespace gfx::glow
#endif
