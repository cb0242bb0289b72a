/* Messages and the picture's bookkeeping, shared by the readers and writers. */
#define _POSIX_C_SOURCE 200809L

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "gfxfx.h"
#include "progress.h"

/* Takes the progress line off the terminal first, or the message would be appended to its text. */
static void say(const char* prefix, const char* format, va_list args) {
  clear_progress();
  fputs(prefix, stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  say("gfxfx: ", format, args);
  va_end(args);
}

void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  say("gfxfx: warning: ", format, args);
  va_end(args);
}

/* Copies data, so the caller keeps its own buffer. Gives 0 when memory runs out; the count rises
   only at the end, so free_picture never visits a half-filled entry. */
int add_extra(Metadata* meta, const char* name, int marker, int after_image, const unsigned char* data,
              size_t size) {
  Extra* grown = realloc(meta->extras, (meta->extra_count + 1) * sizeof *grown);
  if (!grown) return 0;
  /* Stored at once, because realloc may already have freed the old array. */
  meta->extras = grown;
  Extra* extra = &grown[meta->extra_count];
  memset(extra, 0, sizeof *extra);
  snprintf(extra->name, sizeof extra->name, "%s", name);
  extra->marker = marker;
  extra->after_image = after_image;
  /* malloc(0) may return NULL, which would pass for a failure. */
  extra->data = malloc(size ? size : 1);
  if (!extra->data) return 0;
  if (size) memcpy(extra->data, data, size);
  extra->size = size;
  ++meta->extra_count;
  return 1;
}

int profile_fits_rgb(const Metadata* meta) {
  static int told;
  if (!meta->icc) return 0;
  /* The size test comes first so that memcmp stays inside the profile. */
  if (meta->icc_size >= 132 && memcmp(meta->icc + 16, "RGB ", 4) == 0) return 1;
  if (!told++) warning("the ICC profile is not one for RGB pictures, which gfxfx writes; it is left out");
  return 0;
}

/* Zeroing the structure leaves NULL pointers and no extras, so a second call frees nothing twice. */
void free_picture(Picture* picture) {
  free(picture->pixels);
  free(picture->alpha);
  free(picture->meta.icc);
  for (size_t i = 0; i < picture->meta.extra_count; ++i) free(picture->meta.extras[i].data);
  free(picture->meta.extras);
  memset(picture, 0, sizeof *picture);
}

int words_are_bgrx(void) {
  const uint32_t word = 0x00010203u;
  unsigned char bytes[4];
  memcpy(bytes, &word, sizeof bytes);
  /* Little-endian memory holds 03 02 01 00, big-endian 00 01 02 03. */
  return bytes[0] == 3;
}
