// rgbNoise: seeded colour noise that only ever brightens.
#include "colour/rgb_noise.h"

#include <cstring>

#include "colour/random_sequence.h"
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

RandomSequence::RandomSequence(uint32_t seed) {
  if (seed == 0) seed = 1;
  // Park-Miller minimal standard, 16807 * r mod (2^31 - 1), from the seed
  // read as a signed value, gives r0 .. r30, kept in 0 .. 2^31 - 2; r31 .. r33
  // repeat r0 .. r2, and every later word is the sum of the ones 3 and 31
  // places before it. The buffer starts at r0, so word i is r_i.
  constexpr int64_t kModulus = 2147483647;
  int64_t r = static_cast<int32_t>(seed);
  state_[0] = static_cast<uint32_t>(r);
  for (size_t i = 1; i < kLongLag; ++i) {
    r = (16807 * r) % kModulus;
    if (r < 0) r += kModulus;
    state_[i] = static_cast<uint32_t>(r);
  }
  for (size_t i = kLongLag; i < kLongLag + 3; ++i) state_[i] = state_[i - kLongLag];
  extendSequence_c(state_, kLongLag + 3, kHistory);
  rowKernels().extendSequence(state_, kHistory, kBufferLength);
  // The first number drawn is r344.
  static_assert(344 < kBlockEnd);
  position_ = 344;
}

void RandomSequence::refill() {
  // Keep the history the next words depend on and the lookahead words
  // already made, then make the rest.
  const size_t kept = kBufferLength - position_ + kHistory;
  std::memmove(state_, state_ + position_ - kHistory, kept * sizeof state_[0]);
  rowKernels().extendSequence(state_, kept, kBufferLength);
  position_ = kHistory;
}

void extendSequence_c(uint32_t* words, size_t from, size_t to) {
  // The three newest words stay in registers: reading them back from memory
  // right after storing them stalls the loop.
  uint32_t a = words[from - 3], b = words[from - 2], c = words[from - 1];
  for (size_t i = from; i < to; ++i) {
    const uint32_t word = a + words[i - 31];
    words[i] = word;
    a = b;
    b = c;
    c = word;
  }
}

#if GFX_X86_KERNELS
GFX_TARGET_AVX2 void extendSequence_avx2(uint32_t* words, size_t from, size_t to) {
  // Unrolled three times, r_i = r_(i-3) + r_(i-31) becomes
  // r_i = r_(i-9) + r_(i-31) + r_(i-34) + r_(i-37), whose nearest term is far
  // enough back for eight words at once. r_(i-9) .. r_(i-2) straddle the last
  // two vectors made; they are shuffled out of registers, because loading
  // them back across two fresh stores stalls.
  size_t i = from;
  if (to - from >= 8) {
    __m256i older = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i - 16));
    __m256i newer = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i - 8));
    for (; i + 8 <= to; i += 8) {
      const __m256i far = _mm256_add_epi32(
          _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i - 31)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i - 34))),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i - 37)));
      const __m256i straddle = _mm256_permute2x128_si256(older, newer, 0x21);
      const __m256i near = _mm256_alignr_epi8(newer, straddle, 12);
      const __m256i made = _mm256_add_epi32(far, near);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), made);
      older = newer;
      newer = made;
    }
  }
  extendSequence_c(words, i, to);
}
#endif

NoiseSettings noiseSettings(int32_t level) {
  int64_t strength = int64_t{level} + 20;
  if (strength > 254) strength = 254;
  return {255 - strength, strength / 2};
}

uint32_t noiseSeed(float seed) {
  // Exact: a float times 10000 needs at most 38 significant bits.
  const double product = static_cast<double>(seed) * 10000.0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(product >= -kLimit && product < kLimit)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}

DivisibilityTest::DivisibilityTest(uint32_t divisor) : inverse(1), shift(0), limit(~uint32_t{0} / divisor) {
  uint32_t odd = divisor;
  while ((odd & 1u) == 0) {
    odd >>= 1;
    ++shift;
  }
  // Newton's iteration doubles the correct low bits of the inverse each step.
  for (int i = 0; i < 5; ++i) inverse *= 2u - odd * inverse;
}

size_t firstPicked_c(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  for (size_t i = 0; i < count; ++i)
    if (pick.divides(words[i] >> 1)) return i;
  return count;
}

#if GFX_X86_KERNELS
GFX_TARGET_AVX2 size_t firstPicked_avx2(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  const __m256i inverse = _mm256_set1_epi32(static_cast<int>(pick.inverse));
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(pick.limit));
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(pick.shift));
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(32 - pick.shift));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i n = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)), 1);
    const __m256i product = _mm256_mullo_epi32(n, inverse);
    // A shift by 32 gives 0, so a shift of 0 rotates by nothing.
    const __m256i rotated = _mm256_or_si256(_mm256_srl_epi32(product, right), _mm256_sll_epi32(product, left));
    const __m256i passes = _mm256_cmpeq_epi32(_mm256_min_epu32(rotated, limit), rotated);
    const auto mask = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(passes)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return i + firstPicked_c(words + i, count - i, pick);
}
#endif

namespace {

// Picked pixels lie too sparsely for the hardware to see a stream, and each
// would wait for memory: fetch the lines of the pixels a few blocks ahead.
void prefetchAhead(Pixel* pixels, size_t next, size_t count, size_t span) {
  constexpr size_t kDistance = 8192;
  constexpr size_t kPixelsPerLine = 64 / sizeof(Pixel);
  const size_t from = next + kDistance;
  const size_t to = from + span < count ? from + span : count;
  for (size_t i = from; i < to; i += kPixelsPerLine) __builtin_prefetch(pixels + i, 1);
}

// The same numbers as addNoise, read in place from the generator's block:
// runs of unpicked pixels are found by scanning several words at a time, and
// a picked pixel near the block's end reads its numbers from the lookahead.
void addNoiseScanning(Pixel* pixels, size_t count, const NoiseSettings& settings, RandomSequence& numbers) {
  const DivisibilityTest pick(static_cast<uint32_t>(settings.pickDivisor));
  const IncrementRange increment(settings.incrementRange);
  const RowKernels& k = rowKernels();
  static_assert(RandomSequence::kLookahead >= kNumbersPerPickedPixel - 1);
  size_t i = 0;
  while (i < count) {
    size_t available = 0;
    const uint32_t* words = numbers.pending(available);
    prefetchAhead(pixels, i, count, available);
    size_t taken = 0;
    if (settings.pickDivisor == 1) {
      // Every pixel is picked: no scan.
      for (; taken < available && i < count; taken += kNumbersPerPickedPixel, ++i)
        pixels[i] = pickedFromWords(pixels[i], increment, words + taken);
    } else {
      while (taken < available && i < count) {
        const size_t run = available - taken < count - i ? available - taken : count - i;
        const size_t unpicked = k.firstPicked(words + taken, run, pick);
        i += unpicked;
        taken += unpicked;
        if (unpicked == run) break;
        pixels[i] = pickedFromWords(pixels[i], increment, words + taken);
        taken += kNumbersPerPickedPixel;
        ++i;
      }
    }
    numbers.skip(taken);
  }
}

}  // namespace

void EffectContext::rgbNoise(int32_t level, float seed) {
  RandomSequence numbers(noiseSeed(seed));
  if (pixelCount <= 0) return;
  addNoiseScanning(pixels, static_cast<size_t>(pixelCount), noiseSettings(level), numbers);
}

}  // namespace gfx
