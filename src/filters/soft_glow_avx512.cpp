// The soft glow's stamp kernel in AVX-512 (F, BW): a tile row of 32 entries
// is one register of 16-bit lanes, and the multiplier of each entry is one
// word permute (vpermw) from a table of all 18 of them. The AVX2 kernel
// needs byte shuffles of a 16-entry table, unpacks of their low and high
// bytes, and a second form while an entry may be below 15; this differs in
// kind, so it is a kernel of its own rather than a width of that one. The
// brightening stays the AVX2 kernel's.
#include "common/simd.h"
#include "filters/soft_glow_tiles.h"

#if GFX_X86_KERNELS
GFX_AVX512_WARNINGS_OFF
namespace gfx::glow {
namespace {

// kQuotientMultiplier[d / 15] for each lane's d / 15; past 17 an entry is
// already above 255, and stays there whatever it takes, so those lanes add
// nothing.
GFX_INLINE_AVX512 __m512i multiplierTable() {
  alignas(64) uint16_t table[32] = {};
  for (int j = 0; j < 18; ++j) table[j] = kQuotientMultiplier[j];
  return _mm512_load_si512(table);
}

// One tile row takes one stamp run (doubled weights). Entries are not held
// at 255 here: an entry that reaches it stays at or above it whatever it
// takes (a band adds at most 91 x 255), and the row is saturated when the
// band is done.
GFX_INLINE_AVX512 __m512i stampRow(__m512i d, const uint16_t* run, __m512i table) {
  const __m512i fifteenth = _mm512_set1_epi16(4370);  // (d * 4370) >> 16 is d / 15 for d < 256
  const __m512i multiplier = _mm512_permutexvar_epi16(_mm512_mulhi_epu16(d, fifteenth), table);
  return _mm512_add_epi16(d, _mm512_mulhi_epu16(_mm512_loadu_si512(run), multiplier));
}

// Holds every entry at 255 at most, so that the lanes cannot overflow over
// the next band, and returns the lowest.
GFX_INLINE_AVX512 uint8_t saturateRows(__m512i (&d)[kTileRows]) {
  const __m512i full = _mm512_set1_epi16(255);
  __m512i lowest = full;
  for (__m512i& row : d) {
    row = _mm512_min_epu16(row, full);
    lowest = _mm512_min_epu16(lowest, row);
  }
  const __m256i half = _mm256_min_epu16(_mm512_castsi512_si256(lowest), _mm512_extracti64x4_epi64(lowest, 1));
  const __m128i quarter = _mm_min_epu16(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(quarter)) & 0xFF);
}

}  // namespace

GFX_TARGET_AVX512 void glowTile_avx512(GlowTile& tile, const TileWalk& walk) {
  const __m512i table = multiplierTable();
  __m512i d[kTileRows];
  for (int k = 0; k < kTileRows; ++k)
    d[k] = _mm512_cvtepu8_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(tile.entry[k])));
  uint8_t lowest = saturateRows(d);
  SourceRun sources;
  for (BandsInOrder bands(walk); bands.next(lowest, sources);) {
    for (const int32_t* i = sources.begin; i != sources.end; ++i) {
      const uint16_t* run = sources.atColumnZero - ptrdiff_t{kSampleStep} * *i;
      for (int k = 0; k < kTileRows; ++k) d[k] = stampRow(d[k], run + k * walk.rowStride, table);
    }
    lowest = saturateRows(d);
  }
  for (int k = 0; k < kTileRows; ++k)
    _mm256_store_si256(reinterpret_cast<__m256i*>(tile.entry[k]), _mm512_cvtusepi16_epi8(d[k]));
}

}  // namespace gfx::glow
GFX_AVX512_WARNINGS_ON
#endif
