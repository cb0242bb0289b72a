// The WebAssembly SIMD128 kernels. WebAssembly cannot ask the engine what it
// runs, so these exist only in a build compiled with -msimd128, whose whole
// module needs SIMD128; their table is then always supported. Each kernel
// gives exactly the words of its scalar one.
#pragma once

#if defined(__wasm_simd128__)
#define GFX_WASM_KERNELS 1
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "common/row_kernels.h"

namespace gfx {

// The grey pixel of the three low bytes of every lane, top byte 0: two
// pairwise widening adds give the channel sum, the multiply and shift divide
// it by 3 exactly (every sum up to 765, checked in grayscale.cpp), and a
// multiply copies the level into the three channels.
inline v128_t greyOfLowBytes_simd128(v128_t words) {
  const v128_t bytes = wasm_v128_and(words, wasm_i32x4_splat(static_cast<int32_t>(kChannelMask)));
  const v128_t sum = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(bytes));
  const v128_t level = wasm_u32x4_shr(wasm_i32x4_mul(sum, wasm_i32x4_splat(0xAAAB)), 17);
  return wasm_i32x4_mul(level, wasm_i32x4_splat(0x010101));
}

void channelLineRow_simd128(Pixel* row, size_t count, const ChannelLine& line);
uint32_t blurRow_simd128(Pixel* row, const Pixel* below, size_t width);
size_t firstPicked_simd128(const uint32_t* words, size_t count, const DivisibilityTest& pick);
void reverseRow_simd128(Pixel* row, size_t count);
void grayscaleRow_simd128(Pixel* row, size_t count);
void sobelStretchRow_simd128(Pixel* row, size_t count, const ChannelTable& table);
void sobelRow_simd128(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
void halftoneBand_simd128(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch);
void embossRow_simd128(Pixel* row, const Pixel* below, size_t width);
void sephiaRow_simd128(Pixel* row, size_t count);
void glowImage_simd128(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius);
uint32_t sharpenRows_simd128(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width);

namespace glow {
struct GlowTile;
struct TileWalk;
void glowTile_simd128(GlowTile& tile, const TileWalk& walk);
void brightenTile_simd128(Pixel* topLeft, size_t width, const GlowTile& tile, int32_t columns, int32_t rows);
}  // namespace glow

}  // namespace gfx
#else
#define GFX_WASM_KERNELS 0
#endif
