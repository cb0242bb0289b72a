// rgbNoise: seeded colour noise that only ever brightens.
#include "colour/rgb_noise.h"

#include <cstring>
#include <utility>

#include "colour/random_sequence.h"
#include "common/prefetch.h"
#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {

namespace {

// The first number drawn after seeding is r344.
constexpr size_t kFirstDrawn = 344;

// Park-Miller minimal standard, 16807 * r mod (2^31 - 1), from the seed read
// as a signed value, gives r0 .. r30, kept in 0 .. 2^31 - 2; r31 .. r33
// repeat r0 .. r2, and every later word is the sum of the ones 3 and 31
// places before it.
void seedWords(uint32_t seed, uint32_t* words) {
  if (seed == 0) seed = 1;
  constexpr int64_t kModulus = 2147483647;
  int64_t r = static_cast<int32_t>(seed);
  words[0] = static_cast<uint32_t>(r);
  for (size_t i = 1; i < kSequenceLag; ++i) {
    r = (16807 * r) % kModulus;
    if (r < 0) r += kModulus;
    words[i] = static_cast<uint32_t>(r);
  }
  for (size_t i = kSequenceLag; i < kSequenceLag + 3; ++i) words[i] = words[i - kSequenceLag];
}

}  // namespace

void sequenceStart(uint32_t seed, uint32_t* state) {
  uint32_t words[kFirstDrawn];
  seedWords(seed, words);
  extendSequence_c(words, kSequenceLag + 3, kFirstDrawn);
  std::memcpy(state, words + kFirstDrawn - kSequenceLag, kSequenceLag * sizeof words[0]);
}

void jumpWindow(uint32_t* window, const SequenceJump& jump) {
  extendSequence_c(window, kSequenceLag, 2 * kSequenceLag - 1);
  uint32_t jumped[kSequenceLag] = {};
  for (size_t j = 0; j < kSequenceLag; ++j)
    for (size_t t = 0; t < kSequenceLag; ++t) jumped[t] += jump.coefficient[j] * window[j + t];
  std::memcpy(window, jumped, sizeof jumped);
}

RandomSequence::RandomSequence(uint32_t seed) {
  // The buffer starts at r0, so word i is r_i.
  seedWords(seed, state_);
  extendSequence_c(state_, kSequenceLag + 3, kHistory);
  rowKernels().extendSequence(state_, kHistory, kBufferLength);
  static_assert(kFirstDrawn < kBlockEnd);
  position_ = kFirstDrawn;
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
namespace {

// Unrolled once, r_i = r_(i-3) + r_(i-31) becomes
// r_i = r_(i-6) + F_i with F_i = r_(i-31) + r_(i-34), and unrolled again
// r_i = r_(i-12) + F_i + F_(i-6). Every term of F lies 31 or more words back,
// and the nearest term of r_i 12 words back, so a vector of four words waits
// only on the vector made three steps before it, through one add: the steps
// overlap, and the loop is bound by its shuffles rather than by the chain
// from one vector to the next (through the r_(i-3) form, each step waited
// for the one before). Four-word vectors win over eight here: the
// eight-word form needs lane-crossing shuffles for every term.
//
// Every term of vector v_n (words 4n .. 4n + 3) lies in v_(n-9) .. v_(n-3),
// so the last nine vectors made stay in registers, a ring of ten unrolled
// ten steps at a time, with the last two F vectors beside them: read back
// from memory, the far terms straddle two recent stores, which cannot be
// forwarded, and every step would wait for a store to reach the cache.
template <int n>
GFX_INLINE_AVX2 void sequenceStepInRing(__m128i (&ring)[10], __m128i (&far)[2], uint32_t* out) {
  const __m128i v3 = ring[(n + 7) % 10];
  const __m128i v7 = ring[(n + 3) % 10], v8 = ring[(n + 2) % 10], v9 = ring[(n + 1) % 10];
  const __m128i f1 = far[(n + 1) % 2], f2 = far[n % 2];
  const __m128i f = _mm_add_epi32(_mm_alignr_epi8(v7, v8, 4), _mm_alignr_epi8(v8, v9, 8));
  const __m128i made = _mm_add_epi32(v3, _mm_add_epi32(f, _mm_alignr_epi8(f1, f2, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), made);
  ring[n % 10] = made;
  far[n % 2] = f;
}

template <int... n>
GFX_INLINE_AVX2 void tenSequenceSteps(__m128i (&ring)[10], __m128i (&far)[2], uint32_t* out,
                                      std::integer_sequence<int, n...>) {
  (sequenceStepInRing<n>(ring, far, out + 4 * n), ...);
}

}  // namespace

GFX_TARGET_AVX2 void extendSequence_avx2(uint32_t* words, size_t from, size_t to) {
  size_t i = from;
  // The recurrence holds from word 34 on, so its twice-unrolled form from
  // word 43 on; the ring and the two F vectors reach 42 words back.
  constexpr size_t kRingWords = 40;
  constexpr size_t kFirstTwiceUnrolled = 43;
  if (from >= kFirstTwiceUnrolled && to - from >= kRingWords) {
    const auto wordsAt = [words](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + k)); };
    const auto farAt = [&wordsAt](size_t k) { return _mm_add_epi32(wordsAt(k - 31), wordsAt(k - 34)); };
    __m128i ring[10], far[2];
    // At the start of ten steps, ring[k] holds the vector made 10 - k steps
    // before, and far[k] the F vector made 2 - k steps before; ring[0] is
    // not needed yet.
    ring[0] = _mm_setzero_si128();
    for (int k = 1; k < 10; ++k) ring[k] = wordsAt(i - kRingWords + 4 * k);
    far[0] = farAt(i - 8);
    far[1] = farAt(i - 4);
    for (; i + kRingWords <= to; i += kRingWords)
      tenSequenceSteps(ring, far, words + i, std::make_integer_sequence<int, 10>{});
  }
  // The rest four words at a time, r_(i-6) .. r_(i-3) from the last two
  // vectors made.
  if (to - i >= 4) {
    __m128i older = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i - 8));
    __m128i newer = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i - 4));
    for (; i + 4 <= to; i += 4) {
      const __m128i far = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i - 31)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i - 34)));
      const __m128i made = _mm_add_epi32(far, _mm_alignr_epi8(newer, older, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), made);
      older = newer;
      newer = made;
    }
  }
  extendSequence_c(words, i, to);
}
#endif

#if GFX_ARM_KERNELS
// The same unrolled recurrence as on x86, four words at a time, with
// r_(i-6) .. r_(i-3) taken from the last two vectors made.
void extendSequence_neon(uint32_t* words, size_t from, size_t to) {
  size_t i = from;
  if (to - from >= 4) {
    uint32x4_t older = vld1q_u32(words + i - 8), newer = vld1q_u32(words + i - 4);
    for (; i + 4 <= to; i += 4) {
      const uint32x4_t far = vaddq_u32(vld1q_u32(words + i - 31), vld1q_u32(words + i - 34));
      const uint32x4_t made = vaddq_u32(far, vextq_u32(older, newer, 2));
      vst1q_u32(words + i, made);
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
namespace {

// The lanes of eight words whose numbers the divisor divides. An odd
// divisor needs no rotation, and most levels give one.
template <bool kOddDivisor>
GFX_INLINE_AVX2 __m256i pickedLanes_avx2(const uint32_t* words, __m256i inverse, __m256i limit, __m128i right,
                                         __m128i left) {
  const __m256i n = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)), 1);
  __m256i product = _mm256_mullo_epi32(n, inverse);
  // A shift by 32 gives 0, so a shift of 0 rotates by nothing.
  if constexpr (!kOddDivisor)
    product = _mm256_or_si256(_mm256_srl_epi32(product, right), _mm256_sll_epi32(product, left));
  return _mm256_cmpeq_epi32(_mm256_min_epu32(product, limit), product);
}

GFX_INLINE_AVX2 uint32_t laneMask_avx2(__m256i lanes) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
}

// Sixteen words a step, with one branch for both vectors.
template <bool kOddDivisor>
GFX_INLINE_AVX2 size_t firstPickedScan_avx2(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  const __m256i inverse = _mm256_set1_epi32(static_cast<int>(pick.inverse));
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(pick.limit));
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(pick.shift));
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(32 - pick.shift));
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i low = pickedLanes_avx2<kOddDivisor>(words + i, inverse, limit, right, left);
    const __m256i high = pickedLanes_avx2<kOddDivisor>(words + i + 8, inverse, limit, right, left);
    if (!_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) {
      const uint32_t mask = laneMask_avx2(low) | laneMask_avx2(high) << 8;
      return i + static_cast<size_t>(__builtin_ctz(mask));
    }
  }
  for (; i + 8 <= count; i += 8) {
    const uint32_t mask = laneMask_avx2(pickedLanes_avx2<kOddDivisor>(words + i, inverse, limit, right, left));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return i + firstPicked_c(words + i, count - i, pick);
}

}  // namespace

GFX_TARGET_AVX2 size_t firstPicked_avx2(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  return pick.shift == 0 ? firstPickedScan_avx2<true>(words, count, pick)
                         : firstPickedScan_avx2<false>(words, count, pick);
}
#endif

#if GFX_X86_KERNELS
GFX_AVX512_WARNINGS_OFF
namespace {

// The lanes of sixteen words (those of `lanes` only) whose numbers the
// divisor divides; a rotation by a lane amount needs no second form for an
// even divisor, but an odd one skips it.
template <bool kOddDivisor>
GFX_INLINE_AVX512 __mmask16 pickedLanes_avx512(__m512i words, __mmask16 lanes, __m512i inverse, __m512i limit,
                                                __m512i shift) {
  __m512i product = _mm512_mullo_epi32(_mm512_srli_epi32(words, 1), inverse);
  if constexpr (!kOddDivisor) product = _mm512_rorv_epi32(product, shift);
  return _mm512_mask_cmple_epu32_mask(lanes, product, limit);
}

// Thirty-two words a step with one branch, and the last few through a
// masked load, which reads no word past the count.
template <bool kOddDivisor>
GFX_INLINE_AVX512 size_t firstPickedScan_avx512(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  const __m512i inverse = _mm512_set1_epi32(static_cast<int>(pick.inverse));
  const __m512i limit = _mm512_set1_epi32(static_cast<int>(pick.limit));
  const __m512i shift = _mm512_set1_epi32(static_cast<int>(pick.shift));
  constexpr __mmask16 kAll = 0xFFFF;
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __mmask16 low =
        pickedLanes_avx512<kOddDivisor>(_mm512_loadu_si512(words + i), kAll, inverse, limit, shift);
    const __mmask16 high =
        pickedLanes_avx512<kOddDivisor>(_mm512_loadu_si512(words + i + 16), kAll, inverse, limit, shift);
    const uint32_t mask = uint32_t{low} | uint32_t{high} << 16;
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  for (; i < count; i += 16) {
    const __mmask16 lanes = count - i >= 16 ? kAll : static_cast<__mmask16>((1u << (count - i)) - 1);
    const __mmask16 mask = pickedLanes_avx512<kOddDivisor>(_mm512_maskz_loadu_epi32(lanes, words + i), lanes,
                                                           inverse, limit, shift);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return count;
}

}  // namespace

GFX_TARGET_AVX512 size_t firstPicked_avx512(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  return pick.shift == 0 ? firstPickedScan_avx512<true>(words, count, pick)
                         : firstPickedScan_avx512<false>(words, count, pick);
}
GFX_AVX512_WARNINGS_ON
#endif

#if GFX_ARM_KERNELS
// The rotation is two shifts by lane amounts: a negative amount shifts
// right, and a left shift by 32 (for a shift of 0) gives 0. A block with a
// passing word leaves the exact index to the scalar scan.
size_t firstPicked_neon(const uint32_t* words, size_t count, const DivisibilityTest& pick) {
  const uint32x4_t inverse = vdupq_n_u32(pick.inverse), limit = vdupq_n_u32(pick.limit);
  const int32x4_t right = vdupq_n_s32(-static_cast<int32_t>(pick.shift));
  const int32x4_t left = vdupq_n_s32(32 - static_cast<int32_t>(pick.shift));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32x4_t product = vmulq_u32(vshrq_n_u32(vld1q_u32(words + i), 1), inverse);
    const uint32x4_t rotated = vorrq_u32(vshlq_u32(product, right), vshlq_u32(product, left));
    if (vmaxvq_u32(vcleq_u32(rotated, limit)) != 0) break;
  }
  return i + firstPicked_c(words + i, count - i, pick);
}
#endif

void everyPixelNoiseInOrder(Pixel* pixels, size_t count, const uint32_t* words) {
  const IncrementRange increment(kEveryPixelIncrementRange);
  for (size_t j = 0; j < count; ++j)
    pixels[j] = pickedFromWords(pixels[j], increment, words + kNumbersPerPickedPixel * j);
}

void everyPixelNoiseFromState(Pixel* pixels, size_t count, uint32_t* state) {
  constexpr size_t kChunk = 128;
  uint32_t words[kSequenceLag + kNumbersPerPickedPixel * kChunk];
  std::memcpy(words, state, kSequenceLag * sizeof words[0]);
  while (count > 0) {
    const size_t n = count < kChunk ? count : kChunk;
    extendSequence_c(words, kSequenceLag, kSequenceLag + kNumbersPerPickedPixel * n);
    everyPixelNoiseInOrder(pixels, n, words + kSequenceLag);
    std::memmove(words, words + kNumbersPerPickedPixel * n, kSequenceLag * sizeof words[0]);
    pixels += n;
    count -= n;
  }
  std::memcpy(state, words, kSequenceLag * sizeof words[0]);
}

namespace {

// Picked pixels lie too sparsely for the hardware to see a stream, and each
// would wait for memory: fetch the lines of the pixels a few blocks ahead.
// Where every pixel is picked, the pixels are a stream.
void prefetchAhead(Pixel* pixels, size_t next, size_t count, size_t span) {
  constexpr size_t kDistance = 8192;
  constexpr size_t kPixelsPerLine = 64 / sizeof(Pixel);
  const size_t from = next + kDistance;
  const size_t to = from + span < count ? from + span : count;
  for (size_t i = from; i < to; i += kPixelsPerLine) prefetchForWrite(pixels + i);
}

// The same numbers as addNoise, read in place from the generator's block:
// runs of unpicked pixels are found by scanning several words at a time, and
// a picked pixel near the block's end reads its numbers from the lookahead.
// Every pixel is picked only with a pick divisor of 1, which
// addEveryPixelNoise takes instead.
void addNoiseScanning(Pixel* pixels, size_t count, const NoiseSettings& settings, RandomSequence& numbers) {
  const DivisibilityTest pick(static_cast<uint32_t>(settings.pickDivisor));
  const IncrementRange increment(settings.incrementRange);
  const RowKernels& k = rowKernels();
  static_assert(RandomSequence::kLookahead >= kNumbersPerPickedPixel - 1);
  size_t i = 0;
  while (i < count) {
    size_t available = 0;
    const uint32_t* words = numbers.pending(available);
    size_t taken = 0;
    prefetchAhead(pixels, i, count, available);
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
    numbers.skip(taken);
  }
}

// The rounds' streams: 2^a pixels, and from 2^10 on 2^a + 16. With 2^a
// pixels from there on, the 16 streams' pixels would lie a multiple of 4 KB
// apart, all in one set of each cache, more lines than a set holds; 16
// more puts them one cache line apart from stream to stream.
constexpr size_t kShortestStreamLog = 4;
constexpr size_t kFirstSpreadLog = 10;
constexpr size_t kLongestStreamLog = 27;  // 16 streams of 2^27 pixels reach 2^31

constexpr size_t streamLength(size_t log) {
  return (size_t{1} << log) + (log >= kFirstSpreadLog ? kNoiseStreams : 0);
}

// The jumps from stream to stream, x^(7 x length) modulo the sequence's
// polynomial, made by the compiler from the powers x^(7 x 2^a).
struct StreamJumps {
  SequenceJump byLog[kLongestStreamLog + 1];
};
constexpr StreamJumps streamJumps() {
  StreamJumps powers{}, jumps{};
  powers.byLog[0] = sequenceJump(kNumbersPerPickedPixel);
  for (size_t a = 1; a <= kLongestStreamLog; ++a)
    powers.byLog[a] = jump_detail::product(powers.byLog[a - 1], powers.byLog[a - 1]);
  constexpr size_t kStreamsLog = 4;
  static_assert(size_t{1} << kStreamsLog == kNoiseStreams);
  for (size_t a = 0; a <= kLongestStreamLog; ++a)
    jumps.byLog[a] =
        a >= kFirstSpreadLog ? jump_detail::product(powers.byLog[a], powers.byLog[kStreamsLog]) : powers.byLog[a];
  return jumps;
}
constexpr StreamJumps kStreamJumps = streamJumps();

// The strongest noise, where every pixel takes the next seven numbers: as
// many pixels as possible in rounds of 16 streams, longest first, each
// round starting where the one before ended; the last few (fewer than 256)
// from the sequence in order, which costs about as much a pixel as
// starting 16 streams of 16 pixels.
void addEveryPixelNoise(Pixel* pixels, size_t count, uint32_t seed) {
  const RowKernels& k = rowKernels();
  uint32_t state[kSequenceLag];
  sequenceStart(seed, state);
  for (size_t log = kLongestStreamLog + 1; log-- > kShortestStreamLog;) {
    const size_t length = streamLength(log);
    // Twice at most, where the lengths step from 2^9 to 2^10 + 16.
    while (count >= kNoiseStreams * length) {
      k.everyPixelNoiseStreams(pixels, length, kStreamJumps.byLog[log], state);
      pixels += kNoiseStreams * length;
      count -= kNoiseStreams * length;
    }
  }
  everyPixelNoiseFromState(pixels, count, state);
}

}  // namespace

void EffectContext::rgbNoise(int32_t level, float seed) {
  // The sequence is the call's own, so an empty image needs no seeding.
  if (pixelCount <= 0) return;
  const NoiseSettings settings = noiseSettings(level);
  const size_t count = static_cast<size_t>(pixelCount);
  if (settings.pickDivisor == 1) {
    addEveryPixelNoise(pixels, count, noiseSeed(seed));
  } else {
    RandomSequence numbers(noiseSeed(seed));
    addNoiseScanning(pixels, count, settings, numbers);
  }
}

}  // namespace gfx
