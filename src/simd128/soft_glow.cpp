// The soft glow's tile kernels in SIMD128, the steps of the AVX2 ones
// (src/filters/soft_glow_avx2.cpp) on 128-bit vectors: a tile row of 32
// entries is four vectors of 16-bit lanes, and the whole tile stays in
// locals from its first band to its last.
#include "simd128/simd128.h"

#if GFX_WASM_KERNELS
#include "filters/soft_glow_tiles.h"

namespace gfx::glow {
namespace {

// The high halves of the 16-bit products, as x86's pmulhuw.
inline v128_t mulhiU16(v128_t a, v128_t b) {
  const v128_t low = wasm_u32x4_extmul_low_u16x8(a, b), high = wasm_u32x4_extmul_high_u16x8(a, b);
  return wasm_i8x16_shuffle(low, high, 2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31);
}

// A byte lookup as x86's pshufb, which the AVX2 kernel's indices rely on: an
// index with its top bit set gives 0, any other takes its low four bits.
inline v128_t shuffleBytes(v128_t table, v128_t index) {
  return wasm_i8x16_swizzle(table, wasm_v128_and(index, wasm_i8x16_splat(static_cast<int8_t>(0x8F))));
}

// The multiplier's bytes for the lookups. While an entry may be below 15 the
// index is d / 15 - 1, entry j holding the divisor j + 2 and the index 0xFF
// getting the divisor 1's 0x8000 back from its top bit. Once every entry is
// at least 15 the index is d / 15 itself, and entry 0 holds the divisor 17
// of d / 15 = 16.
struct MultiplierBytes {
  v128_t low;
  v128_t high;
};

template <bool kMayBeBelow15>
MultiplierBytes multiplierBytes() {
  alignas(16) uint8_t low[16], high[16];
  for (int j = 0; j < 16; ++j) {
    const uint16_t m = kQuotientMultiplier[kMayBeBelow15 ? j + 1 : (j == 0 ? 16 : j)];
    low[j] = static_cast<uint8_t>(m & 0xFF);
    high[j] = static_cast<uint8_t>(m >> 8);
  }
  return {wasm_v128_load(low), wasm_v128_load(high)};
}

// Sixteen entries of a tile row (in d0, d1) take sixteen of a stamp run.
// Entries are not held at 255 here: one that reaches it stays at or above it
// whatever it takes, and the entries are saturated when the band is done.
// d / 15 as (d * 137) >> 11 in 16 bits, exact for d < 256. Past 255 the
// product may wrap and give any index; every index takes a multiplier of at
// most 0x8000, so an entry still gains at most 255 a stamp, and such an
// entry ends at 255 whatever it gains.
constexpr bool fifteenthInSixteenBitsIsExact() {
  for (uint32_t d = 0; d < 256; ++d)
    if (((d * 137u) & 0xFFFFu) >> 11 != d / 15) return false;
  return true;
}
static_assert(fifteenthInSixteenBitsIsExact());

inline v128_t fifteenths(v128_t d) { return wasm_u16x8_shr(wasm_i16x8_mul(d, wasm_i16x8_splat(137)), 11); }

// What an entry gains from a stamp value: (2v * m) >> 16 with m = 256 mh +
// ml, the multiplier's bytes. WebAssembly has no 16-bit high multiply, and
// its emulation (two widening multiplies and a shuffle) bound the kernel; the
// multiplier split into its bytes needs only 16-bit low multiplies:
// (2v * m) >> 16 = (v * mh + ((v * ml) >> 8)) >> 7, exactly (v * mh is an
// integer, so flooring the part below it first changes nothing), and every
// step fits 16 bits (v * mh <= 255 * 128, v * ml <= 255 * 255).
inline v128_t quotient(v128_t twoV, v128_t mh, v128_t ml) {
  const v128_t v = wasm_u16x8_shr(twoV, 1);
  const v128_t belowHigh = wasm_u16x8_shr(wasm_i16x8_mul(v, ml), 8);
  return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(v, mh), belowHigh), 7);
}

template <bool kMayBeBelow15>
inline void stampSixteen(v128_t& d0, v128_t& d1, const uint16_t* run, const MultiplierBytes& m) {
  v128_t index = wasm_u8x16_narrow_i16x8(fifteenths(d0), fifteenths(d1));
  if constexpr (kMayBeBelow15) index = wasm_i8x16_sub(index, wasm_i8x16_splat(1));
  const v128_t low = shuffleBytes(m.low, index);
  v128_t high = shuffleBytes(m.high, index);
  if constexpr (kMayBeBelow15) high = wasm_v128_or(high, wasm_v128_and(index, wasm_i8x16_splat(static_cast<int8_t>(0x80))));
  d0 = wasm_i16x8_add(d0, quotient(wasm_v128_load(run), wasm_u16x8_extend_low_u8x16(high), wasm_u16x8_extend_low_u8x16(low)));
  d1 = wasm_i16x8_add(d1, quotient(wasm_v128_load(run + 8), wasm_u16x8_extend_high_u8x16(high), wasm_u16x8_extend_high_u8x16(low)));
}

// The tile's 6 rows of 32 entries, four vectors a row.
struct TileRows {
  v128_t d[4 * kTileRows];
};

template <bool kMayBeBelow15>
void stampSources(TileRows& t, const SourceRun& sources, ptrdiff_t stride) {
  const MultiplierBytes m = multiplierBytes<kMayBeBelow15>();
  for (const int32_t* i = sources.begin; i != sources.end; ++i) {
    const uint16_t* run = sources.atColumnZero - ptrdiff_t{kSampleStep} * *i;
    for (int k = 0; k < kTileRows; ++k) {
      const uint16_t* row = run + k * stride;
      stampSixteen<kMayBeBelow15>(t.d[4 * k], t.d[4 * k + 1], row, m);
      stampSixteen<kMayBeBelow15>(t.d[4 * k + 2], t.d[4 * k + 3], row + 16, m);
    }
  }
}

// Holds every entry at 255 at most, so that the lanes cannot overflow over
// the next band, and returns the lowest.
uint8_t saturateRows(TileRows& t) {
  const v128_t full = wasm_i16x8_splat(255);
  v128_t lowest = full;
  for (v128_t& d : t.d) {
    d = wasm_u16x8_min(d, full);
    lowest = wasm_u16x8_min(lowest, d);
  }
  lowest = wasm_u16x8_min(lowest, wasm_i8x16_shuffle(lowest, lowest, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
  lowest = wasm_u16x8_min(lowest, wasm_i8x16_shuffle(lowest, lowest, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3));
  lowest = wasm_u16x8_min(lowest, wasm_i8x16_shuffle(lowest, lowest, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1));
  return static_cast<uint8_t>(wasm_u16x8_extract_lane(lowest, 0));
}

// Each channel c becomes min(c + (g c) / 100, 255), the top byte 0: g c fits
// 16 bits, and (x * 41944) >> 22 is x / 100 wherever the sum stays below 255
// (above, it can only be larger, and saturates the same).
inline v128_t glowPixels(v128_t pixels, v128_t glow) {
  const v128_t hundredth = wasm_i16x8_splat(static_cast<int16_t>(41944));
  const v128_t g0 = wasm_u16x8_extend_low_u8x16(glow), g1 = wasm_u16x8_extend_high_u8x16(glow);
  const v128_t c0 = wasm_u16x8_extend_low_u8x16(pixels), c1 = wasm_u16x8_extend_high_u8x16(pixels);
  const v128_t a0 = wasm_u16x8_shr(mulhiU16(wasm_i16x8_mul(c0, g0), hundredth), 6);
  const v128_t a1 = wasm_u16x8_shr(mulhiU16(wasm_i16x8_mul(c1, g1), hundredth), 6);
  const v128_t sum = wasm_u8x16_add_sat(pixels, wasm_u8x16_narrow_i16x8(a0, a1));
  return wasm_v128_and(sum, wasm_i32x4_splat(0x00FFFFFF));
}

// Four entries' glow, each in all four bytes of its pixel.
inline v128_t spreadFour(const uint8_t* entries) {
  const v128_t e = wasm_v128_load32_zero(entries);
  return wasm_i8x16_shuffle(e, e, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
}

}  // namespace

void glowTile_simd128(GlowTile& tile, const TileWalk& walk) {
  TileRows t;
  for (int k = 0; k < kTileRows; ++k)
    for (int q = 0; q < 4; ++q) t.d[4 * k + q] = wasm_u16x8_load8x8(tile.entry[k] + 8 * q);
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
    wasm_v128_store(tile.entry[k], wasm_u8x16_narrow_i16x8(t.d[4 * k], t.d[4 * k + 1]));
    wasm_v128_store(tile.entry[k] + 16, wasm_u8x16_narrow_i16x8(t.d[4 * k + 2], t.d[4 * k + 3]));
  }
}

void brightenTile_simd128(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows) {
  for (int32_t k = 0; k < rows; ++k) {
    Pixel* row = topLeft + static_cast<size_t>(k) * width;
    int32_t c = 0;
    for (; c + 4 <= columns; c += 4)
      wasm_v128_store(row + c, glowPixels(wasm_v128_load(row + c), spreadFour(tile.entry[k] + c)));
    if (c < columns) {
      alignas(16) Pixel tail[4] = {};
      alignas(4) uint8_t entries[4] = {};
      for (int32_t j = c; j < columns; ++j) {
        tail[j - c] = row[j];
        entries[j - c] = tile.entry[k][j];
      }
      wasm_v128_store(tail, glowPixels(wasm_v128_load(tail), spreadFour(entries)));
      for (int32_t j = c; j < columns; ++j) row[j] = tail[j - c];
    }
  }
}

}  // namespace gfx::glow

namespace gfx {

void glowImage_simd128(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius) {
  static constexpr glow::GlowTileKernels kTileKernels = {glow::glowTile_simd128, glow::brightenTile_simd128};
  glow::glowImageTiled(pixels, glowMap, width, height, radius, kTileKernels);
}

}  // namespace gfx
#endif
