/* A tiny host program: attaches a buffer, runs a few effects and checks the
 * words. Given a directory, it also checks that the library it runs with was
 * loaded from there, so that no other copy can pass the test in its place.
 *
 *   consumer [LIBRARY-DIRECTORY]
 */
#define _GNU_SOURCE /* dladdr */
#include <dlfcn.h>
#include <gfxeffects.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if GFXEFFECTS_VERSION_MAJOR != 1
#error "built against a header of another major version"
#endif

static int expect(const uint32_t* pixels, const uint32_t* expected, int count, const char* what) {
  for (int i = 0; i < count; ++i) {
    if (pixels[i] != expected[i]) {
      printf("FAILED: %s: word %d is %08lX, expected %08lX\n", what, i, (unsigned long)pixels[i],
             (unsigned long)expected[i]);
      return 0;
    }
  }
  return 1;
}

int main(int argc, char** argv) {
  int ok = 1;
  if (argc > 1) {
    /* dladdr takes an object pointer; POSIX lets a function's address be
     * copied into one. */
    void (*function)(void) = gfxDeInit;
    void* address;
    memcpy(&address, &function, sizeof address);
    Dl_info info;
    char loaded[PATH_MAX], wanted[PATH_MAX];
    if (!dladdr(address, &info) || !realpath(info.dli_fname, loaded) ||
        !realpath(argv[1], wanted)) {
      printf("FAILED: cannot tell where the library was loaded from\n");
      return 1;
    }
    const size_t length = strlen(wanted);
    if (strncmp(loaded, wanted, length) != 0 || loaded[length] != '/') {
      printf("FAILED: the library came from %s, not from %s\n", loaded, wanted);
      return 1;
    }
    printf("library: %s\n", loaded);
  }

  uint32_t pixels[4] = {0x12345678u, 0x80000000u, 0xFF804020u, 0x00FF8C00u};
  if (initEffects(2, 2, pixels) != 1) {
    printf("FAILED: initEffects\n");
    return 1;
  }
  gfxInvert();
  const uint32_t inverted[4] = {0x12CBA987u, 0x80FFFFFFu, 0xFF7FBFDFu, 0x000073FFu};
  ok &= expect(pixels, inverted, 4, "gfxInvert");
  gfxFlipH();
  const uint32_t flipped[4] = {0x80FFFFFFu, 0x12CBA987u, 0x000073FFu, 0xFF7FBFDFu};
  ok &= expect(pixels, flipped, 4, "gfxFlipH");
  gfxFill(0x008C8C8Cu);
  gfxContrast(40.0f);
  const uint32_t contrasted[4] = {0x00979797u, 0x00979797u, 0x00979797u, 0x00979797u};
  ok &= expect(pixels, contrasted, 4, "gfxContrast(40)");
  gfxDeInit();

  printf(ok ? "consumer: all effects gave the expected words\n" : "consumer: FAILED\n");
  return ok ? 0 : 1;
}
