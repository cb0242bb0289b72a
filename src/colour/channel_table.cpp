// The row kernel shared by the operations whose output channel depends only
// on the same input channel (contrast, and the contrast steps of the Sobel
// gradient).
#include "common/row_kernels.h"
#include "common/row_tail.h"
#include "common/simd.h"

namespace gfx {

void channelTableRow_c(Pixel* row, size_t count, const ChannelTable& table) {
  for (size_t i = 0; i < count; ++i) row[i] = applyChannelTable(table, row[i]);
}

#if GFX_X86_KERNELS
namespace {

// The table as sixteen 16-entry pieces, each in both 128-bit lanes, for byte
// shuffles; gathers are slower than this on the processors we measured.
struct ShuffleTable {
  __m256i piece[16];
};

GFX_TARGET_AVX2 ShuffleTable shuffleTableOf(const ChannelTable& table) {
  ShuffleTable t;
  for (int s = 0; s < 16; ++s)
    t.piece[s] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.value + 16 * s)));
  return t;
}

// Looks every byte up: the low nibble picks within each piece, and the high
// nibble's bits pick the piece in a tree of byte blends. A blend tests the
// top bit of each byte, so each level first shifts the next bit there (a
// 16-bit shift: the bits that cross into the next byte stay below its top).
GFX_INLINE_AVX2 __m256i lookUpBytes_avx2(const ShuffleTable& t, __m256i v) {
  const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
  __m256i level[16];
  for (int s = 0; s < 16; ++s) level[s] = _mm256_shuffle_epi8(t.piece[s], low);
  const __m256i bit4 = _mm256_slli_epi16(v, 3);
  for (int s = 0; s < 8; ++s) level[s] = _mm256_blendv_epi8(level[2 * s], level[2 * s + 1], bit4);
  const __m256i bit5 = _mm256_slli_epi16(v, 2);
  for (int s = 0; s < 4; ++s) level[s] = _mm256_blendv_epi8(level[2 * s], level[2 * s + 1], bit5);
  const __m256i bit6 = _mm256_slli_epi16(v, 1);
  for (int s = 0; s < 2; ++s) level[s] = _mm256_blendv_epi8(level[2 * s], level[2 * s + 1], bit6);
  return _mm256_blendv_epi8(level[0], level[1], v);
}

GFX_TARGET_AVX2 void channelTableVectors_avx2(Pixel* row, size_t count, const ShuffleTable& t) {
  const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannelMask));
  for (size_t i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    _mm256_storeu_si256(p, _mm256_and_si256(lookUpBytes_avx2(t, _mm256_loadu_si256(p)), channels));
  }
}

}  // namespace

void channelTableRow_avx2(Pixel* row, size_t count, const ChannelTable& table) {
  runWithTail<8>(channelTableVectors_avx2, row, count, shuffleTableOf(table));
}
#endif

}  // namespace gfx
