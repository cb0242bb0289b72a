// rgbNoise: seeded colour noise that only ever brightens.
#include "colour/rgb_noise.h"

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
  // places before it.
  constexpr int64_t kModulus = 2147483647;
  int64_t r = static_cast<int32_t>(seed);
  state_[0] = static_cast<uint32_t>(r);
  for (int i = 1; i < kLongLag; ++i) {
    r = (16807 * r) % kModulus;
    if (r < 0) r += kModulus;
    state_[i] = static_cast<uint32_t>(r);
  }
  for (int i = kLongLag; i < kLongLag + kShortLag; ++i) state_[i] = state_[i - kLongLag];
  extend(kLongLag + kShortLag);
  // The first number drawn is r344.
  position_ = 0;
  for (int i = 0; i < 344; ++i) next();
}

void RandomSequence::extend(int from) {
  // The three newest words stay in registers: reading them back from memory
  // right after storing them stalls the loop.
  uint32_t a = state_[from - 3], b = state_[from - 2], c = state_[from - 1];
  for (int i = from; i < kBufferLength; ++i) {
    const uint32_t word = a + state_[i - kLongLag];
    state_[i] = word;
    a = b;
    b = c;
    c = word;
  }
}

void RandomSequence::refill() {
  // The last 31 words are all that the next ones depend on.
  for (int i = 0; i < kLongLag; ++i) state_[i] = state_[kBlock + i];
  extend(kLongLag);
  position_ = kLongLag;
}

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

// The same numbers as addNoise, but the runs of unpicked pixels are found by
// scanning the generator's buffered words, several at a time.
void addNoiseScanning(Pixel* pixels, size_t count, const NoiseSettings& settings, RandomSequence& numbers) {
  const DivisibilityTest pick(static_cast<uint32_t>(settings.pickDivisor));
  const IncrementRange increment(settings.incrementRange);
  const RowKernels& k = rowKernels();
  size_t i = 0;
  while (i < count) {
    size_t available = 0;
    const uint32_t* words = numbers.pending(available);
    const size_t run = available < count - i ? available : count - i;
    const size_t unpicked = k.firstPicked(words, run, pick);
    numbers.skip(unpicked);
    i += unpicked;
    if (unpicked == run) continue;
    numbers.skip(1);
    pixels[i] = picked(pixels[i], increment, numbers);
    ++i;
  }
}

}  // namespace

void EffectContext::rgbNoise(int32_t level, float seed) {
  RandomSequence numbers(noiseSeed(seed));
  if (pixelCount <= 0) return;
  addNoiseScanning(pixels, static_cast<size_t>(pixelCount), noiseSettings(level), numbers);
}

}  // namespace gfx
