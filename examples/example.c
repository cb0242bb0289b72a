/* Attaches a small image, applies a few effects and prints the words before
 * and after each one. */
#include <stdio.h>

#include "gfxeffects.h"

/* Shows the life cycle of an attachment: initEffects hands the library the array, the effects
   change it in place, and gfxDeInit ends the use. Nothing restores the pixels in between, so each
   printout shows the combined result of all calls so far. */
enum { kWidth = 4, kHeight = 3 };

static void print_image(const char *title, const uint32_t *pixels) {
  printf("%s\n", title);
  for (int y = 0; y < kHeight; ++y) {
    /* Rows are stored one after another: x = 1, y = 2 is word 9. */
    for (int x = 0; x < kWidth; ++x) printf(" %08X", (unsigned)pixels[y * kWidth + x]);
    printf("\n");
  }
}

int main(void) {
  uint32_t pixels[kWidth * kHeight] = {
      0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00804020, 0x00102030,
      0x00A0A0A0, 0x00000000, 0xAB123456, 0x00F0E0D0, 0x00404040, 0x00C08000,
  };
  if (!initEffects(kWidth, kHeight, pixels)) {
    fprintf(stderr, "initEffects failed\n");
    return 1;
  }
  print_image("original:", pixels);

  gfxInvert();
  print_image("after gfxInvert():", pixels);

  gfxContrast(40.0f);
  print_image("after gfxContrast(40):", pixels);

  gfxFlipH();
  print_image("after gfxFlipH():", pixels);

  gfxSharpen(1);
  print_image("after gfxSharpen(1):", pixels);

  gfxSephia();
  print_image("after gfxSephia():", pixels);

  gfxDeInit();
  return 0;
}
