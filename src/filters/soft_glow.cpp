// softGlow: bright sample points stamp a disc of weights into a glow map
// with diminishing returns, then every pixel is brightened in proportion to
// its glow. The map is built a tile at a time (soft_glow_tiles.h).
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"
#include "filters/soft_glow_tiles.h"

namespace gfx {
namespace {

int32_t glowRadius(int32_t size) {
  const int32_t r = size / 2;
  return r > glow::kMaxRadius ? glow::kMaxRadius : r;
}

constexpr glow::GlowTileKernels kScalarTileKernels = {glow::glowTile_c, glow::brightenTile_c};

}  // namespace

void glowImage_c(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius) {
  glow::glowImageTiled(pixels, glowMap, width, height, radius, kScalarTileKernels);
}

#if GFX_X86_KERNELS
void glowImage_avx2(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius) {
  static constexpr glow::GlowTileKernels kTileKernels = {glow::glowTile_avx2, glow::brightenTile_avx2};
  glow::glowImageTiled(pixels, glowMap, width, height, radius, kTileKernels);
}

void glowImage_avx512(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius) {
  static constexpr glow::GlowTileKernels kTileKernels = {glow::glowTile_avx512, glow::brightenTile_avx2};
  glow::glowImageTiled(pixels, glowMap, width, height, radius, kTileKernels);
}
#endif

void EffectContext::softGlow(int32_t size) {
  if (pixelCount <= 0) return;
  const int32_t r = glowRadius(size);
  if (r < 1) {
    // No glow: only the top bytes are cleared.
    rowKernels().andRow(pixels, static_cast<size_t>(pixelCount), kChannelMask);
    return;
  }
  rowKernels().glowImage(pixels, reinterpret_cast<int32_t*>(scratch), width, height, r);
}

}  // namespace gfx
