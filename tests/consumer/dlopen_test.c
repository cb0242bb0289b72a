/* Loads the library by name at run time, as host programs do: no header, no
 * link-time dependency, every function looked up with dlsym under its plain
 * name and called through a pointer of the C type the host declares itself.
 *
 *   gfxeffects_dlopen_test PATH-OF-THE-LIBRARY
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*InitFn)(int32_t, int32_t, uint32_t*);
typedef void (*VoidFn)(void);
typedef void (*WordFn)(uint32_t);
typedef void (*IntFn)(int32_t);
typedef void (*FloatFn)(float);
typedef void (*NoiseFn)(int32_t, float);

static const char* const kNames[] = {
    "initEffects", "gfxDeInit",  "gfxCls",    "gfxFill",   "gfxColorAnd", "gfxInvert",        "gfxPruneColor",
    "gfxBrightness", "gfxContrast", "gfxGrayscale", "gfxSephia", "gfxRGBNoise", "gfxFlipH", "gfxFlipV",
    "gfxFlipHV",   "gfxBlur",    "gfxSharpen", "gfxEmboss", "gfxSobelGradient", "gfxSoftGlow", "gfxMonochrome",
};
enum { kNameCount = sizeof kNames / sizeof kNames[0] };

static void* g_library;
static int g_passed;
static int g_failed;

static void check(int ok, const char* what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    printf("FAILED: %s\n", what);
  }
}

static void check_words(const uint32_t* got, const uint32_t* expected, int count, const char* what) {
  int same = 1;
  for (int i = 0; i < count; ++i) {
    if (got[i] != expected[i]) {
      printf("  word %d: %08lX, expected %08lX\n", i, (unsigned long)got[i], (unsigned long)expected[i]);
      same = 0;
    }
  }
  check(same, what);
}

/* ISO C has no conversion from an object pointer to a function pointer, so
 * the address is copied into one of the same size, as POSIX allows. */
static void* look_up(const char* name, void* function, size_t size) {
  void* symbol = dlsym(g_library, name);
  if (symbol && size == sizeof symbol) memcpy(function, &symbol, size);
  return symbol;
}
#define LOOK_UP(name, variable) look_up(name, &(variable), sizeof(variable))

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PATH-OF-THE-LIBRARY\n", argv[0]);
    return 2;
  }
  g_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!g_library) {
    printf("FAILED: dlopen: %s\n", dlerror());
    return 1;
  }

  for (int i = 0; i < kNameCount; ++i) {
    if (!dlsym(g_library, kNames[i])) printf("  not found: %s\n", kNames[i]);
    check(dlsym(g_library, kNames[i]) != NULL, "every one of the 21 names is found");
  }
  check(dlsym(g_library, "gfxSepia") == NULL, "no name beyond the 21, such as a corrected spelling");

  InitFn init = NULL;
  VoidFn deinit = NULL, invert = NULL, flip_hv = NULL, sephia = NULL, monochrome = NULL;
  WordFn fill = NULL;
  IntFn brightness = NULL, sharpen = NULL;
  FloatFn contrast = NULL;
  NoiseFn noise = NULL;
  const int found = LOOK_UP("initEffects", init) && LOOK_UP("gfxDeInit", deinit) &&
                    LOOK_UP("gfxInvert", invert) && LOOK_UP("gfxFlipHV", flip_hv) &&
                    LOOK_UP("gfxSephia", sephia) && LOOK_UP("gfxMonochrome", monochrome) &&
                    LOOK_UP("gfxFill", fill) && LOOK_UP("gfxBrightness", brightness) &&
                    LOOK_UP("gfxSharpen", sharpen) && LOOK_UP("gfxContrast", contrast) &&
                    LOOK_UP("gfxRGBNoise", noise);
  check(found, "the functions used below are found");
  if (!found) return 1;

  uint32_t pixels[6] = {0x80000000u, 0x12345678u, 0xFFFFFFFFu, 0x00000000u, 0x7F0F00F0u, 0xAB102030u};
  check(init(0, 1, pixels) == 0, "initEffects refuses a width of 0");
  check(init(3, 2, NULL) == 0, "initEffects refuses a null buffer");
  check(init(3, 2, pixels) == 1, "initEffects attaches a 3 x 2 buffer");

  invert();
  const uint32_t inverted[6] = {0x80FFFFFFu, 0x12CBA987u, 0xFF000000u, 0x00FFFFFFu, 0x7FF0FF0Fu, 0xABEFDFCFu};
  check_words(pixels, inverted, 6, "gfxInvert keeps the top byte");

  flip_hv();
  const uint32_t turned[6] = {0xABEFDFCFu, 0x7FF0FF0Fu, 0x00FFFFFFu, 0xFF000000u, 0x12CBA987u, 0x80FFFFFFu};
  check_words(pixels, turned, 6, "gfxFlipHV turns the image by 180 degrees");

  /* A float argument: 140 becomes 151 only with the single-precision factor. */
  fill(0xFF8C8080u);
  contrast(40.0f);
  const uint32_t contrasted[6] = {0x00978080u, 0x00978080u, 0x00978080u, 0x00978080u, 0x00978080u, 0x00978080u};
  check_words(pixels, contrasted, 6, "gfxContrast(40) on 8C:80:80");

  fill(0x00808080u);
  sephia();
  check(pixels[0] == 0x00ACA999u, "gfxSephia of mid-grey");

  fill(0x00102030u);
  brightness(16);
  check(pixels[5] == 0x00203040u, "gfxBrightness(16)");

  /* An integer and a float together: the same seed gives the same noise. */
  const uint32_t dark[6] = {0x00404040u, 0x00404040u, 0x00404040u, 0x00404040u, 0x00404040u, 0x00404040u};
  uint32_t first[6];
  fill(dark[0]);
  noise(1000, 0.7f);
  memcpy(first, pixels, sizeof first);
  fill(dark[0]);
  noise(1000, 0.7f);
  check_words(pixels, first, 6, "gfxRGBNoise is repeatable for one seed");
  check(memcmp(first, dark, sizeof dark) != 0, "gfxRGBNoise at level 1000 changes the image");

  /* Uniform images stay uniform under the sharpen; the halftone of white is
   * all ones, top byte included. */
  fill(0xFF4080C0u);
  sharpen(1);
  check(pixels[0] == 0x004080C0u && pixels[5] == 0x004080C0u, "gfxSharpen(1) of a uniform image");
  fill(0x00FFFFFFu);
  monochrome();
  check(pixels[0] == 0xFFFFFFFFu && pixels[4] == 0xFFFFFFFFu, "gfxMonochrome of white");

  deinit();
  fill(0u); /* guarded: nothing is attached any more */
  check(pixels[0] == 0xFFFFFFFFu, "gfxFill does nothing after gfxDeInit");

  dlclose(g_library);
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
