// monochrome: a black-and-white ordered halftone in 3x3 cells, each painted
// with one of eight dot patterns chosen by its top-left pixel's brightness
// after a slight contrast stretch.
#include "colour/contrast_table.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

constexpr Pixel kWhite = 0xFFFFFFFFu;
constexpr Pixel kBlack = 0x00000000u;

// Eight levels, darkest first; within a level, entry 3 x column + row.
constexpr uint8_t kPatterns[8][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1},
    {1, 0, 1, 0, 0, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1, 0}, {0, 1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// Only the top-left pixel of a cell decides it and every pixel is then
// overwritten, so the contrast step is applied to those pixels alone.
uint32_t cellLevel(Pixel topLeft, const ChannelTable& contrast) {
  return channelSumOf(applyChannelTable(contrast, topLeft)) / 96u;
}

}  // namespace

void EffectContext::monochrome() {
  if (pixelCount <= 0) return;
  const ChannelTable contrast = contrastTable(2.0f);
  const auto w = static_cast<size_t>(width);
  for (int32_t y0 = 0; y0 < height; y0 += 3) {
    Pixel* band = pixels + static_cast<size_t>(y0) * w;
    const int32_t rows = height - y0 < 3 ? height - y0 : 3;
    for (int32_t x0 = 0; x0 < width; x0 += 3) {
      const uint8_t* pattern = kPatterns[cellLevel(band[x0], contrast)];
      const int32_t columns = width - x0 < 3 ? width - x0 : 3;
      for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < columns; ++i)
          band[static_cast<size_t>(j) * w + static_cast<size_t>(x0 + i)] = pattern[3 * i + j] ? kWhite : kBlack;
    }
  }
}

}  // namespace gfx
