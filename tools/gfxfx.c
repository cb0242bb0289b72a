/* gfxfx: applies a chain of gfxeffects to a PNG picture.
 *
 *   gfxfx [-v] INPUT.png OUTPUT.png EFFECT [ARG...] [EFFECT [ARG...]]...
 *
 * The picture is read as 8-bit RGB plus, when it has any transparency, an
 * alpha plane kept apart from the pixel words: the library sees 0x00RRGGBB
 * words only, and the flips are repeated on the alpha plane so that
 * transparency stays with its pixels. The whole command line is checked
 * before any file is touched, and the result is written to a temporary file
 * beside OUTPUT and renamed over it, so a failed run never leaves a
 * half-written output. */
#define _POSIX_C_SOURCE 200809L

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <png.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "gfxeffects.h"

enum { EXIT_USAGE = 2 };

static const char kUsage[] = "gfxfx [-v] INPUT.png OUTPUT.png EFFECT [ARG...] [EFFECT [ARG...]]...";

/* The library takes a signed 32-bit pixel count and sizes its scratch buffer
 * in 32 bits, so it handles fewer than 2^30 pixels. */
static const uint64_t kPixelLimit = UINT64_C(1) << 30;

static void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("gfxfx: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

/* ------------------------------------------------------------------------ */
/* The effects                                                              */

typedef enum { ARG_INTEGER, ARG_WORD, ARG_NUMBER } ArgKind;

typedef struct {
  const char* name;
  ArgKind kind;
  const char* meaning; /* values and ranges, for --list */
} Parameter;

typedef union {
  int32_t integer;
  uint32_t word;
  float number;
} ArgValue;

/* What an effect does to the alpha plane: only the flips move it. */
typedef enum { ALPHA_STAYS, ALPHA_FLIP_H, ALPHA_FLIP_V, ALPHA_FLIP_HV } AlphaMove;

typedef struct {
  const char* name;
  const char* alias; /* another accepted name, or NULL */
  const char* summary;
  int arg_count;
  Parameter args[2];
  AlphaMove alpha;
  void (*apply)(const ArgValue* args);
} Effect;

static void apply_cls(const ArgValue* a) { (void)a; gfxCls(); }
static void apply_fill(const ArgValue* a) { gfxFill(a[0].word); }
static void apply_color_and(const ArgValue* a) { gfxColorAnd(a[0].word); }
static void apply_invert(const ArgValue* a) { (void)a; gfxInvert(); }
static void apply_prune_color(const ArgValue* a) { gfxPruneColor(a[0].integer); }
static void apply_brightness(const ArgValue* a) { gfxBrightness(a[0].integer); }
static void apply_contrast(const ArgValue* a) { gfxContrast(a[0].number); }
static void apply_grayscale(const ArgValue* a) { (void)a; gfxGrayscale(); }
static void apply_sephia(const ArgValue* a) { (void)a; gfxSephia(); }
static void apply_rgb_noise(const ArgValue* a) { gfxRGBNoise(a[0].integer, a[1].number); }
static void apply_flip_h(const ArgValue* a) { (void)a; gfxFlipH(); }
static void apply_flip_v(const ArgValue* a) { (void)a; gfxFlipV(); }
static void apply_flip_hv(const ArgValue* a) { (void)a; gfxFlipHV(); }
static void apply_blur(const ArgValue* a) { gfxBlur(a[0].integer); }
static void apply_sharpen(const ArgValue* a) { gfxSharpen(a[0].integer); }
static void apply_emboss(const ArgValue* a) { (void)a; gfxEmboss(); }
static void apply_sobel_gradient(const ArgValue* a) { (void)a; gfxSobelGradient(); }
static void apply_soft_glow(const ArgValue* a) { gfxSoftGlow(a[0].integer); }
static void apply_monochrome(const ArgValue* a) { (void)a; gfxMonochrome(); }

#define NO_ARGS 0, {{NULL, ARG_INTEGER, NULL}, {NULL, ARG_INTEGER, NULL}}
#define PASSES_ARG {"PASSES", ARG_INTEGER, "integer, how many times it is applied; below 1: no change"}

static const Effect kEffects[] = {
    {"cls", NULL, "sets every pixel to black", NO_ARGS, ALPHA_STAYS, apply_cls},
    {"fill", NULL, "sets every pixel to WORD", 1,
     {{"WORD", ARG_WORD, "colour 0xRRGGBB, decimal or 0x hexadecimal"}, {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_fill},
    {"colorAnd", NULL, "ANDs every pixel with MASK (0xFFFF00 drops blue)", 1,
     {{"MASK", ARG_WORD, "word, decimal or 0x hexadecimal"}, {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_color_and},
    {"invert", NULL, "inverts the red, green and blue channels", NO_ARGS, ALPHA_STAYS, apply_invert},
    {"pruneColor", NULL, "clears the low BITS bits of every channel (posterise)", 1,
     {{"BITS", ARG_INTEGER, "integer, taken mod 32; 8 or more gives black"}, {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_prune_color},
    {"brightness", NULL, "adds DELTA to every channel", 1,
     {{"DELTA", ARG_INTEGER, "integer, limited to -127..127"}, {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_brightness},
    {"contrast", NULL, "pushes every channel away from mid-grey by ((AMOUNT + 100) / 100)^2", 1,
     {{"AMOUNT", ARG_NUMBER, "number; -100 gives flat grey, large amounts a threshold at 128"},
      {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_contrast},
    {"grayscale", NULL, "replaces every pixel by the mean of its channels", NO_ARGS, ALPHA_STAYS,
     apply_grayscale},
    {"sephia", "sepia", "sepia tone", NO_ARGS, ALPHA_STAYS, apply_sephia},
    {"rgbNoise", NULL, "brightens randomly picked pixels by random amounts", 2,
     {{"LEVEL", ARG_INTEGER, "integer, how often and how much; 234 or more picks every pixel"},
      {"SEED", ARG_NUMBER, "number; the same seed gives the same noise"}},
     ALPHA_STAYS, apply_rgb_noise},
    {"flipH", NULL, "mirrors left to right", NO_ARGS, ALPHA_FLIP_H, apply_flip_h},
    {"flipV", NULL, "mirrors top to bottom", NO_ARGS, ALPHA_FLIP_V, apply_flip_v},
    {"flipHV", NULL, "turns the picture by 180 degrees", NO_ARGS, ALPHA_FLIP_HV, apply_flip_hv},
    {"blur", NULL, "2 x 2 box blur, wrapping at the edges", 1, {PASSES_ARG, {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_blur},
    {"sharpen", NULL, "5 x 5 sharpen, wrapping at the edges", 1, {PASSES_ARG, {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_sharpen},
    {"emboss", NULL, "relief from each pixel's lower-right neighbour", NO_ARGS, ALPHA_STAYS, apply_emboss},
    {"sobelGradient", NULL, "grey edge map after a strong contrast stretch", NO_ARGS, ALPHA_STAYS,
     apply_sobel_gradient},
    {"softGlow", NULL, "makes bright areas glow", 1,
     {{"SIZE", ARG_INTEGER, "integer; the glow reaches SIZE / 2 pixels, at most 255; below 1: none"},
      {NULL, ARG_INTEGER, NULL}},
     ALPHA_STAYS, apply_soft_glow},
    {"monochrome", NULL, "black-and-white halftone in 3 x 3 cells", NO_ARGS, ALPHA_STAYS, apply_monochrome},
};
static const size_t kEffectCount = sizeof kEffects / sizeof kEffects[0];

static int same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
  }
  return *a == *b;
}

static const Effect* find_effect(const char* name) {
  for (size_t i = 0; i < kEffectCount; ++i) {
    if (same_name(name, kEffects[i].name) || (kEffects[i].alias && same_name(name, kEffects[i].alias))) {
      return &kEffects[i];
    }
  }
  return NULL;
}

static void print_help(void) {
  printf("Usage: %s\n\n", kUsage);
  puts(
      "Reads INPUT.png, applies the effects left to right and writes OUTPUT.png.\n"
      "Example: gfxfx photo.png out.png contrast 40 sharpen 1 softGlow 60\n"
      "\n"
      "  -v, --verbose  print how long reading, each effect and writing take\n"
      "  --list         list the effects with their arguments and ranges\n"
      "  -h, --help     print this help\n"
      "  --version      print the version\n"
      "\n"
      "Effect names are matched without regard to case (softglow, SoftGlow); each\n"
      "effect takes the arguments that --list shows.\n"
      "\n"
      "Grey, palette and 16-bit pictures are read as 8-bit RGB. Transparency (an\n"
      "alpha channel or a tRNS chunk) is kept as it was, except that the flips move\n"
      "it with the pixels; a picture with transparency is written as RGBA, any\n"
      "other as RGB. Pictures must have fewer than 2^30 pixels.\n"
      "\n"
      "OUTPUT.png is written beside its final name and renamed into place, so a\n"
      "failed run leaves no half-written file. Exit status: 0 on success, 1 when\n"
      "a file cannot be read or written, 2 for a mistake on the command line.");
}

static void print_list(void) {
  puts("Effects, applied left to right (names match without regard to case):\n");
  for (size_t i = 0; i < kEffectCount; ++i) {
    const Effect* e = &kEffects[i];
    char head[64];
    int used = snprintf(head, sizeof head, "%s", e->name);
    for (int a = 0; a < e->arg_count; ++a) {
      used += snprintf(head + used, sizeof head - (size_t)used, " %s", e->args[a].name);
    }
    printf("  %-22s %s", head, e->summary);
    if (e->alias) printf(" (also: %s)", e->alias);
    putchar('\n');
    for (int a = 0; a < e->arg_count; ++a) printf("  %-22s   %s: %s\n", "", e->args[a].name, e->args[a].meaning);
  }
}

/* ------------------------------------------------------------------------ */
/* Arguments                                                                */

typedef struct {
  const Effect* effect;
  ArgValue args[2];
  const char* text[2];
} Step;

static int parse_integer(const char* text, int32_t* out) {
  char* end;
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  if (end == text || *end != '\0') return 0;
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return -1;
  *out = (int32_t)value;
  return 1;
}

/* Decimal, or hexadecimal after 0x; never octal, so 010 stays ten. */
static int parse_word(const char* text, uint32_t* out) {
  const char* digits = text;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits = text + 2;
    base = 16;
  }
  if (!isxdigit((unsigned char)digits[0])) return 0;
  char* end;
  errno = 0;
  const unsigned long long value = strtoull(digits, &end, base);
  if (*end != '\0') return 0;
  if (errno == ERANGE || value > UINT32_MAX) return -1;
  *out = (uint32_t)value;
  return 1;
}

static int parse_number(const char* text, float* out) {
  char* end;
  errno = 0;
  const float value = strtof(text, &end);
  if (end == text || *end != '\0') return 0;
  if (isnan(value) || (isinf(value) && errno != ERANGE)) return -2;
  if (isinf(value)) return -1; /* a finite number beyond the single-precision range */
  *out = value;                /* tiny numbers come out as the nearest, which is fine */
  return 1;
}

static int parse_argument(const Effect* effect, int index, const char* text, ArgValue* out) {
  const Parameter* parameter = &effect->args[index];
  int status = 0;
  switch (parameter->kind) {
    case ARG_INTEGER:
      status = parse_integer(text, &out->integer);
      if (status == 0) error("%s: %s must be an integer, not '%s'", effect->name, parameter->name, text);
      if (status < 0) {
        error("%s: %s %s is out of range (-2147483648 to 2147483647)", effect->name, parameter->name, text);
      }
      break;
    case ARG_WORD:
      status = parse_word(text, &out->word);
      if (status == 0) {
        error("%s: %s must be a decimal or 0x hexadecimal word, not '%s'", effect->name, parameter->name, text);
      }
      if (status < 0) error("%s: %s %s is out of range (0 to 0xFFFFFFFF)", effect->name, parameter->name, text);
      break;
    case ARG_NUMBER:
      status = parse_number(text, &out->number);
      if (status == 0) error("%s: %s must be a number, not '%s'", effect->name, parameter->name, text);
      if (status == -1) error("%s: %s %s is out of range (a single-precision number, at most about 3.4e38)", effect->name,
                                  parameter->name, text);
      if (status == -2) error("%s: %s must be a finite number, not '%s'", effect->name, parameter->name, text);
      break;
  }
  return status == 1;
}

static int looks_numeric(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  if (*text == '.') ++text;
  return isdigit((unsigned char)*text) != 0;
}

/* Reads the effects and their arguments from words[0..count). Returns the
 * number of steps, or 0 after printing what is wrong. */
static size_t parse_chain(char** words, size_t count, Step* steps) {
  size_t n = 0;
  for (size_t i = 0; i < count;) {
    const Effect* effect = find_effect(words[i]);
    if (!effect) {
      if (n > 0 && looks_numeric(words[i])) {
        const Effect* before = steps[n - 1].effect;
        error("unknown effect '%s' (%s takes %d argument%s; gfxfx --list shows every effect)", words[i],
              before->name, before->arg_count, before->arg_count == 1 ? "" : "s");
      } else {
        error("unknown effect '%s' (gfxfx --list shows every effect)", words[i]);
      }
      return 0;
    }
    Step* step = &steps[n];
    step->effect = effect;
    ++i;
    for (int a = 0; a < effect->arg_count; ++a, ++i) {
      if (i >= count) {
        char usage[64];
        int used = snprintf(usage, sizeof usage, "%s", effect->name);
        for (int b = 0; b < effect->arg_count; ++b) {
          used += snprintf(usage + used, sizeof usage - (size_t)used, " %s", effect->args[b].name);
        }
        error("%s: missing argument %s (usage: %s)", effect->name, effect->args[a].name, usage);
        return 0;
      }
      if (!parse_argument(effect, a, words[i], &step->args[a])) return 0;
      step->text[a] = words[i];
    }
    ++n;
  }
  return n;
}

/* ------------------------------------------------------------------------ */
/* Pictures                                                                 */

typedef struct {
  uint32_t width;
  uint32_t height;
  uint32_t* pixels;     /* 0x00RRGGBB words, row 0 on top */
  unsigned char* alpha; /* one byte a pixel, or NULL when the picture is opaque */
  png_bytep* rows;      /* only while reading */
  char kind[64];        /* what the file held, for -v */
} Picture;

static void free_picture(Picture* picture) {
  free(picture->pixels);
  free(picture->alpha);
  free(picture->rows);
  picture->pixels = NULL;
  picture->alpha = NULL;
  picture->rows = NULL;
}

/* Shared by libpng's callbacks. A failure inside libpng or in our own checks
 * leaves its message here and jumps back to the one setjmp of the read or
 * write; everything that must be freed afterwards is reachable from the
 * caller's structures, never from locals of the jumped-over frames. */
typedef struct {
  jmp_buf jump;
  char message[256];
  char warning[128];   /* libpng's last warning */
  int message_is_ours; /* complete sentence, not one of libpng's */
  FILE* file;
  const char* path;
  int verbose;
} PngIo;

static void on_png_error(png_structp png, png_const_charp message) {
  PngIo* io = (PngIo*)png_get_error_ptr(png);
  /* libpng gives the reason for a rejected header, such as a size beyond its
   * limits, as a warning just before this error. */
  if (strcmp(message, "Invalid IHDR data") == 0 && io->warning[0]) {
    snprintf(io->message, sizeof io->message, "%s: %s", message, io->warning);
  } else {
    snprintf(io->message, sizeof io->message, "%s", message);
  }
  io->message_is_ours = 0;
  longjmp(io->jump, 1);
}

static void on_png_warning(png_structp png, png_const_charp message) {
  PngIo* io = (PngIo*)png_get_error_ptr(png);
  snprintf(io->warning, sizeof io->warning, "%s", message);
  if (io->verbose) fprintf(stderr, "gfxfx: %s: libpng warning: %s\n", io->path, message);
}

static void fail(PngIo* io, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(io->message, sizeof io->message, format, args);
  va_end(args);
  io->message_is_ours = 1;
  longjmp(io->jump, 1);
}

static void read_bytes(png_structp png, png_bytep data, size_t length) {
  PngIo* io = (PngIo*)png_get_io_ptr(png);
  if (fread(data, 1, length, io->file) != length) {
    png_error(png, ferror(io->file) ? strerror(errno) : "the file ends too early");
  }
}

static void describe(char* out, size_t size, int depth, int colour, int has_trns) {
  const char* kind = "RGB";
  if (colour == PNG_COLOR_TYPE_GRAY) kind = "grey";
  if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) kind = "grey with alpha";
  if (colour == PNG_COLOR_TYPE_PALETTE) kind = "palette";
  if (colour == PNG_COLOR_TYPE_RGB_ALPHA) kind = "RGBA";
  snprintf(out, size, "%d-bit %s%s", depth, kind, has_trns ? " with a tRNS chunk" : "");
}

static void read_steps(png_structp png, png_infop info, PngIo* io, Picture* picture) {
  png_set_read_fn(png, io, read_bytes);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info); /* libpng's own size limits are checked here */

  png_uint_32 width, height;
  int depth, colour;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, NULL, NULL, NULL);
  if ((uint64_t)width * height >= kPixelLimit) {
    fail(io, "'%s' is %lu x %lu = %llu pixels; gfxfx takes pictures of fewer than 2^30 (1073741824) pixels",
         io->path, (unsigned long)width, (unsigned long)height, (unsigned long long)width * height);
  }
  const int has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const int has_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || has_trns;
  describe(picture->kind, sizeof picture->kind, depth, colour, has_trns);

  /* Everything becomes 8-bit R, G, B, A in memory; opaque pictures get a
   * filler byte in place of A, so every pixel is four bytes either way. */
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
  if (depth == 16) png_set_scale_16(png);
#else
  if (depth == 16) png_set_strip_16(png);
#endif
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (!has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != (size_t)width * 4) fail(io, "'%s': unexpected row layout", io->path);

  const size_t count = (size_t)width * height;
  picture->width = width;
  picture->height = height;
  picture->pixels = malloc(count * sizeof *picture->pixels);
  picture->rows = malloc(height * sizeof *picture->rows);
  if (has_alpha) picture->alpha = malloc(count);
  if (!picture->pixels || !picture->rows || (has_alpha && !picture->alpha)) {
    fail(io, "not enough memory for the %lu x %lu picture '%s'", (unsigned long)width, (unsigned long)height,
         io->path);
  }
  for (png_uint_32 y = 0; y < height; ++y) picture->rows[y] = (png_bytep)(picture->pixels + (size_t)y * width);
  png_read_image(png, picture->rows);
  png_read_end(png, NULL);

  /* R, G, B, A bytes to words and the alpha plane, in place. */
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* b = (const unsigned char*)&picture->pixels[i];
    const uint32_t word = (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2];
    if (has_alpha) picture->alpha[i] = b[3];
    picture->pixels[i] = word;
  }
}

/* Kept apart from read_steps so that no local of this frame changes between
 * setjmp and a longjmp back to it. */
static int read_guarded(png_structp png, png_infop info, PngIo* io, Picture* picture) {
  if (setjmp(io->jump)) return 0;
  read_steps(png, info, io, picture);
  return 1;
}

static int read_png(const char* path, Picture* picture, int verbose) {
  PngIo io;
  memset(&io, 0, sizeof io);
  io.path = path;
  io.verbose = verbose;

  struct stat status;
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    error("cannot read '%s': it is a directory", path);
    return 0;
  }
  io.file = fopen(path, "rb");
  if (!io.file) {
    error("cannot open '%s': %s", path, strerror(errno));
    return 0;
  }
  unsigned char signature[8];
  if (fread(signature, 1, sizeof signature, io.file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    if (ferror(io.file)) {
      error("cannot read '%s': %s", path, strerror(errno));
    } else {
      error("'%s' is not a PNG file", path);
    }
    fclose(io.file);
    return 0;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  int ok = 0;
  if (!info) {
    error("not enough memory to read '%s'", path);
  } else {
    ok = read_guarded(png, info, &io, picture);
    if (!ok) {
      if (io.message_is_ours) {
        error("%s", io.message);
      } else {
        error("cannot read the PNG file '%s': %s", path, io.message);
      }
    }
  }
  png_destroy_read_struct(&png, info ? &info : NULL, NULL);
  fclose(io.file);
  free(picture->rows);
  picture->rows = NULL;
  if (!ok) free_picture(picture);
  return ok;
}

/* The temporary file being written, removed if a signal stops the run. */
static char* volatile g_temporary_path;

static void remove_temporary_and_stop(int signal_number) {
  char* path = g_temporary_path;
  if (path) unlink(path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

static void catch_stop_signals(void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, NULL);
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGHUP, &action, NULL);
}

static void write_bytes(png_structp png, png_bytep data, size_t length) {
  PngIo* io = (PngIo*)png_get_io_ptr(png);
  if (fwrite(data, 1, length, io->file) != length) png_error(png, strerror(errno));
}

static void flush_bytes(png_structp png) {
  PngIo* io = (PngIo*)png_get_io_ptr(png);
  if (fflush(io->file) != 0) png_error(png, strerror(errno));
}

static void write_steps(png_structp png, png_infop info, PngIo* io, const Picture* picture, png_bytep row) {
  png_set_write_fn(png, io, write_bytes, flush_bytes);
  png_set_IHDR(png, info, picture->width, picture->height, 8,
               picture->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t width = picture->width;
  for (size_t y = 0; y < picture->height; ++y) {
    const uint32_t* words = picture->pixels + y * width;
    const unsigned char* alpha = picture->alpha ? picture->alpha + y * width : NULL;
    png_bytep out = row;
    for (size_t x = 0; x < width; ++x) {
      *out++ = (png_byte)(words[x] >> 16);
      *out++ = (png_byte)(words[x] >> 8);
      *out++ = (png_byte)words[x];
      if (alpha) *out++ = alpha[x];
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
}

static int write_guarded(png_structp png, png_infop info, PngIo* io, const Picture* picture, png_bytep row) {
  if (setjmp(io->jump)) return 0;
  write_steps(png, info, io, picture, row);
  return 1;
}

/* The output is written to a new file beside its final name and renamed over
 * it at the end, so readers of that name see the old file or the whole new
 * one. The file is made before the effects run, so a chain that cannot be
 * written fails at once instead of after all its work. */
typedef struct {
  const char* path;
  char* temporary;
  int fd;
} Output;

static int open_output(const char* path, Output* output) {
  output->path = path;
  output->temporary = NULL;
  output->fd = -1;
  struct stat status;
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
    error("cannot write '%s': it exists and is not a regular file", path);
    return 0;
  }
  const char* slash = strrchr(path, '/');
  const size_t directory_length = slash ? (size_t)(slash - path) + 1 : 0;
  const size_t size = strlen(path) + 16;
  output->temporary = malloc(size);
  if (!output->temporary) {
    error("not enough memory to write '%s'", path);
    return 0;
  }
  snprintf(output->temporary, size, "%.*s.%s.XXXXXX", (int)directory_length, path, path + directory_length);
  /* A stop signal between creating the file and catching the signals would
     leave the file behind: hold them until the handler knows its name. */
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  output->fd = mkstemp(output->temporary);
  const int created_errno = errno;
  if (output->fd >= 0) {
    g_temporary_path = output->temporary;
    catch_stop_signals(remove_temporary_and_stop);
  }
  sigprocmask(SIG_SETMASK, &previous, NULL);
  if (output->fd < 0) {
    error("cannot write '%s': %s", path, strerror(created_errno));
    free(output->temporary);
    output->temporary = NULL;
    return 0;
  }
  /* mkstemp makes the file private; give it the mode of any new file. */
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(output->fd, 0666 & ~mask) != 0) {
    /* the picture is still written, only with mkstemp's mode */
  }
  return 1;
}

/* Removes the temporary file of a run that failed. */
static void abandon_output(Output* output) {
  if (!output->temporary) return;
  if (output->fd >= 0) close(output->fd);
  unlink(output->temporary);
  catch_stop_signals(SIG_DFL);
  g_temporary_path = NULL;
  free(output->temporary);
  output->temporary = NULL;
  output->fd = -1;
}

static int write_png(Output* output, const Picture* picture, int verbose) {
  PngIo io;
  memset(&io, 0, sizeof io);
  io.path = output->path;
  io.verbose = verbose;
  io.file = fdopen(output->fd, "wb");
  png_structp png = NULL;
  png_infop info = NULL;
  png_bytep row = malloc((size_t)picture->width * 4);
  int ok = 0;
  if (!io.file) {
    snprintf(io.message, sizeof io.message, "%s", strerror(errno));
  } else {
    output->fd = -1; /* the stream owns it now */
    png = row ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_png_error, on_png_warning) : NULL;
    info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
      snprintf(io.message, sizeof io.message, "not enough memory");
    } else {
      ok = write_guarded(png, info, &io, picture, row);
    }
  }
  png_destroy_write_struct(&png, &info);
  free(row);
  if (ok && (fflush(io.file) != 0 || fsync(fileno(io.file)) != 0)) {
    snprintf(io.message, sizeof io.message, "%s", strerror(errno));
    ok = 0;
  }
  if (io.file && fclose(io.file) != 0 && ok) {
    snprintf(io.message, sizeof io.message, "%s", strerror(errno));
    ok = 0;
  }
  if (ok && rename(output->temporary, output->path) != 0) {
    snprintf(io.message, sizeof io.message, "%s", strerror(errno));
    ok = 0;
  }
  if (!ok) {
    error("cannot write '%s': %s", output->path, io.message);
    abandon_output(output);
    return 0;
  }
  catch_stop_signals(SIG_DFL);
  g_temporary_path = NULL;
  free(output->temporary);
  output->temporary = NULL;
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Running the chain                                                        */

static double seconds_now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void print_time(double seconds) {
  if (seconds >= 1.0) {
    fprintf(stderr, "%.2f s\n", seconds);
  } else {
    fprintf(stderr, "%.3f ms\n", seconds * 1e3);
  }
}

static void move_alpha(AlphaMove move, unsigned char* alpha, size_t width, size_t height) {
  if (!alpha || move == ALPHA_STAYS) return;
  if (move == ALPHA_FLIP_HV) {
    for (size_t i = 0, j = width * height - 1; i < j; ++i, --j) {
      const unsigned char t = alpha[i];
      alpha[i] = alpha[j];
      alpha[j] = t;
    }
    return;
  }
  if (move == ALPHA_FLIP_H) {
    for (size_t y = 0; y < height; ++y) {
      unsigned char* row = alpha + y * width;
      for (size_t i = 0, j = width - 1; i < j; ++i, --j) {
        const unsigned char t = row[i];
        row[i] = row[j];
        row[j] = t;
      }
    }
    return;
  }
  for (size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    unsigned char* a = alpha + top * width;
    unsigned char* b = alpha + bottom * width;
    for (size_t x = 0; x < width; ++x) {
      const unsigned char t = a[x];
      a[x] = b[x];
      b[x] = t;
    }
  }
}

static int apply_chain(Picture* picture, const Step* steps, size_t count, int verbose) {
  if (initEffects((int32_t)picture->width, (int32_t)picture->height, picture->pixels) != 1) {
    error("not enough memory for the effects on a %lu x %lu picture", (unsigned long)picture->width,
          (unsigned long)picture->height);
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    const Step* step = &steps[i];
    const double start = seconds_now();
    step->effect->apply(step->args);
    move_alpha(step->effect->alpha, picture->alpha, picture->width, picture->height);
    if (verbose) {
      const double elapsed = seconds_now() - start;
      fprintf(stderr, "gfxfx: %s", step->effect->name);
      for (int a = 0; a < step->effect->arg_count; ++a) fprintf(stderr, " %s", step->text[a]);
      fputs(": ", stderr);
      print_time(elapsed);
    }
  }
  gfxDeInit();
  return 1;
}

int main(int argc, char** argv) {
  int verbose = 0;
  int first = 1;
  for (; first < argc; ++first) {
    const char* option = argv[first];
    if (strcmp(option, "--") == 0) {
      ++first;
      break;
    }
    if (option[0] != '-' || option[1] == '\0') break;
    if (strcmp(option, "-v") == 0 || strcmp(option, "--verbose") == 0) {
      verbose = 1;
    } else if (strcmp(option, "-h") == 0 || strcmp(option, "--help") == 0) {
      print_help();
      return 0;
    } else if (strcmp(option, "--list") == 0) {
      print_list();
      return 0;
    } else if (strcmp(option, "--version") == 0) {
      printf("gfxfx %d.%d.%d\n", GFXEFFECTS_VERSION_MAJOR, GFXEFFECTS_VERSION_MINOR, GFXEFFECTS_VERSION_PATCH);
      return 0;
    } else {
      error("unknown option '%s' (usage: %s; gfxfx --help explains)", option, kUsage);
      return EXIT_USAGE;
    }
  }
  const int positional = argc - first;
  if (positional < 3) {
    static const char* const kMissing[] = {"INPUT.png, OUTPUT.png and EFFECT", "OUTPUT.png and EFFECT",
                                           "EFFECT"};
    error("missing %s (usage: %s; gfxfx --help explains)", kMissing[positional], kUsage);
    return EXIT_USAGE;
  }
  const char* input = argv[first];
  const char* output = argv[first + 1];

  Step* steps = calloc((size_t)positional, sizeof *steps);
  if (!steps) {
    error("not enough memory");
    return EXIT_FAILURE;
  }
  const size_t count = parse_chain(argv + first + 2, (size_t)(positional - 2), steps);
  if (count == 0) {
    free(steps);
    return EXIT_USAGE;
  }

  Picture picture;
  memset(&picture, 0, sizeof picture);
  Output out;
  memset(&out, 0, sizeof out);
  out.fd = -1;
  double start = seconds_now();
  int ok = read_png(input, &picture, verbose);
  if (ok && verbose) {
    fprintf(stderr, "gfxfx: read %s (%lu x %lu, %s): ", input, (unsigned long)picture.width,
            (unsigned long)picture.height, picture.kind);
    print_time(seconds_now() - start);
  }
  ok = ok && open_output(output, &out);
  ok = ok && apply_chain(&picture, steps, count, verbose);
  start = seconds_now();
  if (ok) {
    ok = write_png(&out, &picture, verbose);
    if (ok && verbose) {
      fprintf(stderr, "gfxfx: wrote %s (%s): ", output, picture.alpha ? "8-bit RGBA" : "8-bit RGB");
      print_time(seconds_now() - start);
    }
  } else {
    abandon_output(&out);
  }
  free_picture(&picture);
  free(steps);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
