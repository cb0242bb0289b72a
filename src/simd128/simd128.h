// The WebAssembly SIMD128 kernels. WebAssembly cannot ask the engine what it
// runs, so these exist only in a build compiled with -msimd128, whose whole
// module needs SIMD128; their table is then always supported. Each kernel
// gives exactly the words of its scalar one.
#pragma once

#include "common/simd.h"

#if GFX_WASM_KERNELS
#include <cstddef>
#include <cstdint>

#include "common/row_kernels.h"

namespace gfx {

void brightnessRow_simd128(Pixel* row, size_t count, int32_t delta);
void channelLineRow_simd128(Pixel* row, size_t count, const ChannelLine& line);
uint32_t blurRow_simd128(Pixel* row, const Pixel* below, size_t width);
size_t firstPicked_simd128(const uint32_t* words, size_t count, const DivisibilityTest& pick);
void everyPixelNoiseStreams_simd128(Pixel* pixels, size_t length, const SequenceJump& jump, uint32_t* state);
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
#endif
