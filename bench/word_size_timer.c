/* Times a few effects through the exported interface on a 4K image, for
 * bench/word_size_compare: the same source is built as a 64-bit and a 32-bit
 * x86 program, so the two builds of the library meet on equal terms. There
 * is no 32-bit Google Benchmark in Debian; this prints, per effect, the
 * median of `rounds` timed calls in milliseconds.
 *
 *   word_size_timer ROUNDS
 */
#define _POSIX_C_SOURCE 199309L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "gfxeffects.h"

enum { kWidth = 3840, kHeight = 2160, kMaxRounds = 64 };

static void softGlow510(void) { gfxSoftGlow(510); }
static void softGlow60(void) { gfxSoftGlow(60); }
static void sharpen1(void) { gfxSharpen(1); }
static void blur1(void) { gfxBlur(1); }
static void contrast40(void) { gfxContrast(40.0f); }
static void sephia(void) { gfxSephia(); }
static void noise100(void) { gfxRGBNoise(100, 0.7f); }
static void sobel(void) { gfxSobelGradient(); }

static const struct {
  const char* name;
  void (*run)(void);
} kEffects[] = {
    {"softGlow(510)", softGlow510}, {"softGlow(60)", softGlow60}, {"sharpen(1)", sharpen1},
    {"blur(1)", blur1},             {"contrast(40)", contrast40}, {"sephia", sephia},
    {"rgbNoise(100)", noise100},    {"sobelGradient", sobel},
};

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int byValue(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* A fixed photograph-like pattern: smooth gradients with noise, so that
 * glow, contrast and noise all have work on every row. */
static void fillImage(uint32_t* pixels) {
  uint32_t state = 12345u;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const uint32_t jitter = state >> 28;
      const uint32_t r = (uint32_t)(x * 255 / kWidth) ^ jitter, g = (uint32_t)(y * 255 / kHeight) ^ jitter;
      const uint32_t b = (uint32_t)((x + y) & 0xFF);
      pixels[(size_t)y * kWidth + (size_t)x] = r << 16 | g << 8 | b;
    }
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 5;
  if (rounds < 1 || rounds > kMaxRounds) return 2;
  uint32_t* pixels = malloc((size_t)kWidth * kHeight * sizeof *pixels);
  uint32_t* start = malloc((size_t)kWidth * kHeight * sizeof *start);
  if (!pixels || !start) return 1;
  fillImage(start);
  if (initEffects(kWidth, kHeight, pixels) != 1) return 1;
  for (size_t e = 0; e < sizeof kEffects / sizeof kEffects[0]; ++e) {
    double times[kMaxRounds];
    memcpy(pixels, start, (size_t)kWidth * kHeight * sizeof *pixels);
    kEffects[e].run(); /* warm-up: the kernel choice and the glow's table */
    for (int i = 0; i < rounds; ++i) {
      memcpy(pixels, start, (size_t)kWidth * kHeight * sizeof *pixels);
      const double t0 = nowMs();
      kEffects[e].run();
      times[i] = nowMs() - t0;
    }
    qsort(times, (size_t)rounds, sizeof times[0], byValue);
    printf("%s\t%.2f\n", kEffects[e].name, times[rounds / 2]);
  }
  gfxDeInit();
  free(pixels);
  free(start);
  return 0;
}
