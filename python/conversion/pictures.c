/* The conversions of apply() between pictures of uint8 channels and the
 * library's 0x00RRGGBB words, for the Python package, which loads this file's
 * shared object with ctypes. It is not part of the gfxeffects library and
 * shares no code with it; without it the package converts with NumPy, and
 * every function here gives exactly the bytes of the NumPy conversions.
 *
 * The way back works in place: the words become the picture in the buffer
 * that held them, so apply() allocates (and the system zeroes) one picture
 * less. Each loop has a portable scalar form, the definition; on x86 an AVX2
 * form is chosen per call when the processor has it. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define PICTURES_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define PICTURES_EXPORT __attribute__((visibility("default")))
#else
#define PICTURES_EXPORT
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define PICTURES_HAVE_AVX2 1
#include <immintrin.h>
#define AVX2_FUNCTION __attribute__((target("avx2")))
#else
#define PICTURES_HAVE_AVX2 0
#endif

/* Scalar rows: the definition of every conversion. They move whole 32-bit
 * words, each read or written as its four bytes in memory order (most
 * significant first), a byte swap away from a native word on a
 * little-endian machine; so they hold in either byte order. */

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define SWAPPED(word) (word)
#elif defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define SWAPPED(word) __builtin_bswap32(word)
#elif defined(_MSC_VER)
#include <stdlib.h>
#define SWAPPED(word) _byteswap_ulong(word)
#endif

#ifdef SWAPPED
static uint32_t load_bytes(const uint8_t* p) {
  uint32_t word;
  memcpy(&word, p, 4);
  return SWAPPED(word);
}

static void store_bytes(uint8_t* p, uint32_t bytes) {
  bytes = SWAPPED(bytes);
  memcpy(p, &bytes, 4);
}
#else
static uint32_t load_bytes(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static void store_bytes(uint8_t* p, uint32_t bytes) {
  p[0] = (uint8_t)(bytes >> 24);
  p[1] = (uint8_t)(bytes >> 16);
  p[2] = (uint8_t)(bytes >> 8);
  p[3] = (uint8_t)bytes;
}
#endif

static uint32_t word_from_rgb(const uint8_t* rgb) {
  return (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

/* Four pixels are twelve bytes, three words' worth: R0G0B0R1 G1B1R2G2 B2R3G3B3. */
static void words_from_rgb_c(const uint8_t* rgb, uint32_t* words, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, rgb += 12) {
    uint32_t a = load_bytes(rgb), b = load_bytes(rgb + 4), c = load_bytes(rgb + 8);
    words[i] = a >> 8;
    words[i + 1] = (a & 0xFFu) << 16 | b >> 16;
    words[i + 2] = (b & 0xFFFFu) << 8 | c >> 24;
    words[i + 3] = c & 0xFFFFFFu;
  }
  for (; i < count; ++i, rgb += 3) words[i] = word_from_rgb(rgb);
}

/* R G B A read most significant first is 0xRRGGBBAA; four pixels' alpha
 * bytes go out as one word. */
static void words_from_rgba_c(const uint8_t* rgba, uint32_t* words, uint8_t* alpha, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, rgba += 16) {
    uint32_t a = load_bytes(rgba), b = load_bytes(rgba + 4), c = load_bytes(rgba + 8),
             d = load_bytes(rgba + 12);
    words[i] = a >> 8;
    words[i + 1] = b >> 8;
    words[i + 2] = c >> 8;
    words[i + 3] = d >> 8;
    store_bytes(alpha + i, a << 24 | (b & 0xFFu) << 16 | (c & 0xFFu) << 8 | (d & 0xFFu));
  }
  for (; i < count; ++i, rgba += 4) {
    uint32_t bytes = load_bytes(rgba);
    words[i] = bytes >> 8;
    alpha[i] = (uint8_t)bytes;
  }
}

static uint32_t word_at(const uint8_t* buffer, size_t i) {
  uint32_t word;
  memcpy(&word, buffer + 4 * i, 4);
  return word;
}

/* Pixels i to i + 3 are read before their twelve bytes are written, and
 * every later word lies above them, so the buffer can be both. */
static void rgb_from_words_c(uint8_t* buffer, size_t first, size_t count) {
  size_t i = first;
  for (; i + 4 <= count; i += 4) {
    uint32_t w0 = word_at(buffer, i), w1 = word_at(buffer, i + 1), w2 = word_at(buffer, i + 2),
             w3 = word_at(buffer, i + 3);
    uint8_t* rgb = buffer + 3 * i;
    store_bytes(rgb, w0 << 8 | (w1 >> 16 & 0xFFu));
    store_bytes(rgb + 4, w1 << 16 | (w2 >> 8 & 0xFFFFu));
    store_bytes(rgb + 8, w2 << 24 | (w3 & 0xFFFFFFu));
  }
  for (; i < count; ++i) {
    uint32_t word = word_at(buffer, i);
    buffer[3 * i] = (uint8_t)(word >> 16);
    buffer[3 * i + 1] = (uint8_t)(word >> 8);
    buffer[3 * i + 2] = (uint8_t)word;
  }
}

/* alpha_step is 1, or -1 for a plane seen through a horizontal flip; in
 * order, four alpha bytes come in as one word. */
static void rgba_from_words_c(uint8_t* buffer, const uint8_t* alpha, ptrdiff_t alpha_step, size_t count) {
  size_t i = 0;
  if (alpha_step == 1) {
    for (; i + 4 <= count; i += 4) {
      uint32_t alphas = load_bytes(alpha + i);
      store_bytes(buffer + 4 * i, word_at(buffer, i) << 8 | alphas >> 24);
      store_bytes(buffer + 4 * i + 4, word_at(buffer, i + 1) << 8 | (alphas >> 16 & 0xFFu));
      store_bytes(buffer + 4 * i + 8, word_at(buffer, i + 2) << 8 | (alphas >> 8 & 0xFFu));
      store_bytes(buffer + 4 * i + 12, word_at(buffer, i + 3) << 8 | (alphas & 0xFFu));
    }
  }
  for (; i < count; ++i) {
    store_bytes(buffer + 4 * i, word_at(buffer, i) << 8 | alpha[(ptrdiff_t)i * alpha_step]);
  }
}

#if PICTURES_HAVE_AVX2

/* The byte shuffles work within each 128-bit half, so eight RGB pixels (24
 * bytes) are first split 12 and 12 across the halves, and back. */

/* Reads 32 bytes for 24 used, so it stops at least 8 bytes before the row's end. */
AVX2_FUNCTION static size_t words_from_rgb_avx2(const uint8_t* rgb, uint32_t* words, size_t count) {
  const __m256i halves = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  const __m256i to_words = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1,
                                            5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  size_t i = 0;
  for (; i + 11 <= count; i += 8) {
    __m256i bytes = _mm256_loadu_si256((const __m256i*)(rgb + 3 * i));
    bytes = _mm256_permutevar8x32_epi32(bytes, halves);
    _mm256_storeu_si256((__m256i*)(words + i), _mm256_shuffle_epi8(bytes, to_words));
  }
  return i;
}

AVX2_FUNCTION static size_t words_from_rgba_avx2(const uint8_t* rgba, uint32_t* words, uint8_t* alpha,
                                                 size_t count) {
  const __m256i to_words = _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1, 2, 1, 0,
                                            -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  const __m256i to_alpha = _mm256_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3,
                                            7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i alpha_together = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i bytes = _mm256_loadu_si256((const __m256i*)(rgba + 4 * i));
    _mm256_storeu_si256((__m256i*)(words + i), _mm256_shuffle_epi8(bytes, to_words));
    __m256i alphas = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, to_alpha), alpha_together);
    _mm_storel_epi64((__m128i*)(alpha + i), _mm256_castsi256_si128(alphas));
  }
  return i;
}

/* Writes 32 bytes for 24: the 8 after them lie below the next words read,
 * and are overwritten by the next pixels or lie past the picture's end. */
AVX2_FUNCTION static size_t rgb_from_words_avx2(uint8_t* buffer, size_t count) {
  const __m256i to_rgb = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                          5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i words = _mm256_loadu_si256((const __m256i*)(buffer + 4 * i));
    __m256i rgb = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, to_rgb), together);
    _mm256_storeu_si256((__m256i*)(buffer + 3 * i), rgb);
  }
  return i;
}

AVX2_FUNCTION static size_t rgba_from_words_avx2(uint8_t* buffer, const uint8_t* alpha, size_t count) {
  const __m256i to_rgb = _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1, 2, 1, 0, -1,
                                          6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i words = _mm256_loadu_si256((const __m256i*)(buffer + 4 * i));
    __m256i alphas = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(alpha + i)));
    __m256i rgba = _mm256_or_si256(_mm256_shuffle_epi8(words, to_rgb), _mm256_slli_epi32(alphas, 24));
    _mm256_storeu_si256((__m256i*)(buffer + 4 * i), rgba);
  }
  return i;
}

static int use_avx2(int vectors) {
  __builtin_cpu_init();
  return vectors && __builtin_cpu_supports("avx2");
}

#else
/* Elsewhere every row is scalar. */
static int use_avx2(int vectors) {
  (void)vectors;
  return 0;
}
#define NO_VECTOR_ROWS(...) ((size_t)0)
#define words_from_rgb_avx2 NO_VECTOR_ROWS
#define words_from_rgba_avx2 NO_VECTOR_ROWS
#define rgb_from_words_avx2 NO_VECTOR_ROWS
#define rgba_from_words_avx2 NO_VECTOR_ROWS
#endif

/* The exports. A picture is `height` rows of `width` pixels, `row_bytes`
 * apart (negative for a picture seen upside down). `vectors` 0 keeps to the
 * scalar rows, which lets the tests compare them with the vector rows on a
 * processor that has both. */

PICTURES_EXPORT int gfxpictures_interface(void) { return 1; }

PICTURES_EXPORT void gfxpictures_words_from_rgb(const uint8_t* rgb, ptrdiff_t row_bytes, size_t width,
                                                size_t height, uint32_t* words, int vectors) {
  int avx2 = use_avx2(vectors);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = rgb + (ptrdiff_t)y * row_bytes;
    uint32_t* row_words = words + y * width;
    size_t done = avx2 ? words_from_rgb_avx2(row, row_words, width) : 0;
    words_from_rgb_c(row + 3 * done, row_words + done, width - done);
  }
}

PICTURES_EXPORT void gfxpictures_words_from_rgba(const uint8_t* rgba, ptrdiff_t row_bytes, size_t width,
                                                 size_t height, uint32_t* words, uint8_t* alpha,
                                                 int vectors) {
  int avx2 = use_avx2(vectors);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = rgba + (ptrdiff_t)y * row_bytes;
    uint32_t* row_words = words + y * width;
    uint8_t* row_alpha = alpha + y * width;
    size_t done = avx2 ? words_from_rgba_avx2(row, row_words, row_alpha, width) : 0;
    words_from_rgba_c(row + 4 * done, row_words + done, row_alpha + done, width - done);
  }
}

/* `buffer` holds `count` words and keeps the 3 x count bytes of RGB at its start. */
PICTURES_EXPORT void gfxpictures_rgb_from_words(uint8_t* buffer, size_t count, int vectors) {
  size_t done = use_avx2(vectors) ? rgb_from_words_avx2(buffer, count) : 0;
  rgb_from_words_c(buffer, done, count);
}

/* `buffer` holds height x width words and becomes the RGBA picture; the
 * alpha plane's rows are `alpha_row` bytes apart and its pixels
 * `alpha_step` (1, or -1 for a plane seen through a horizontal flip). */
PICTURES_EXPORT void gfxpictures_rgba_from_words(uint8_t* buffer, size_t width, size_t height,
                                                 const uint8_t* alpha, ptrdiff_t alpha_row,
                                                 ptrdiff_t alpha_step, int vectors) {
  int avx2 = use_avx2(vectors);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = buffer + 4 * y * width;
    const uint8_t* row_alpha = alpha + (ptrdiff_t)y * alpha_row;
    size_t done = avx2 && alpha_step == 1 ? rgba_from_words_avx2(row, row_alpha, width) : 0;
    rgba_from_words_c(row + 4 * done, row_alpha + (ptrdiff_t)done * alpha_step, alpha_step, width - done);
  }
}
