/* PNG in and out through libpng.
 *
 * Every PNG kind is read as 8-bit RGB plus, when it has any transparency,
 * an alpha plane. The ancillary chunks that describe the colours, the density
 * and the text (sRGB, gAMA, cHRM, pHYs, tEXt, zTXt, iTXt) are kept as the
 * bytes they were, so a PNG output carries them unchanged; the ICC profile is
 * decoded so that it can cross into a JPEG. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include "gfxfx.h"

/* The default: the Up filter on every row and zlib's run-length strategy.
 * On the 6028 x 3391 benchmark photograph, writing took 6.4 s at zlib's
 * level 6 with the Paeth filter (26.9 MB) and about 0.8 s as run-length
 * deflate of Up-filtered rows (28.0 MB): 4 % larger for an eighth of the
 * time, and still smaller than level 1 of zlib's usual strategy with any
 * single filter (30 MB) or level 6 without filters (45 MB). Up is the
 * cheapest filter to compute; Average and Paeth gave files 4 % smaller but
 * took up to a third longer, Sub 4 % larger. --compression N asks for zlib's
 * level N with its usual strategy instead. */
enum { kDefaultCompression = -1 };
#define DEFAULT_FILTERS PNG_FILTER_UP

/* Names as libpng's keep lists want them: four letters and a NUL each. */
static const png_byte kKeptChunks[] = "sRGB\0gAMA\0cHRM\0pHYs\0tEXt\0zTXt\0iTXt";
static const int kKeptChunkCount = 7;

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
  const char* name;
  int verbose;
  png_bytep* rows; /* only while reading */
} PngIo;

int is_png(const unsigned char* head, size_t size) { return size >= 8 && png_sig_cmp(head, 0, 8) == 0; }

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
  if (io->verbose) fprintf(stderr, "gfxfx: %s: libpng warning: %s\n", io->name, message);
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
  snprintf(out, size, "PNG, %d-bit %s%s", depth, kind, has_trns ? " with a tRNS chunk" : "");
}

static void keep_metadata(png_structp png, png_infop info, PngIo* io, Metadata* meta) {
  png_charp name;
  int method;
  png_bytep profile;
  png_uint_32 length;
  if (png_get_iCCP(png, info, &name, &method, &profile, &length) && length > 0) {
    meta->icc = malloc(length);
    if (!meta->icc) fail(io, "not enough memory to read '%s'", io->name);
    memcpy(meta->icc, profile, length);
    meta->icc_size = length;
    snprintf(meta->icc_name, sizeof meta->icc_name, "%s", name);
  }
  meta->had_time = png_get_valid(png, info, PNG_INFO_tIME) != 0;
  png_unknown_chunkp chunks;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  for (int i = 0; i < count; ++i) {
    if (!add_extra(meta, (const char*)chunks[i].name, 0, (chunks[i].location & PNG_AFTER_IDAT) != 0, chunks[i].data,
                   chunks[i].size)) {
      fail(io, "not enough memory to read '%s'", io->name);
    }
  }
}

/* Every pixel is read as four bytes that form its 0x00RRGGBB word: libpng
 * orders the channels for this machine and puts a filler in the top byte,
 * or the alpha there, which is then moved to its own plane. */
static void read_steps(png_structp png, png_infop info, PngIo* io, Picture* picture) {
  png_set_read_fn(png, io, read_bytes);
  png_set_sig_bytes(png, 8);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
  png_read_info(png, info); /* libpng's own size limits are checked here */

  png_uint_32 width, height;
  int depth, colour;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, NULL, NULL, NULL);
  if ((uint64_t)width * height >= GFXFX_PIXEL_LIMIT) {
    fail(io, "'%s' is %lu x %lu = %llu pixels; gfxfx takes pictures of fewer than 2^30 (1073741824) pixels",
         io->name, (unsigned long)width, (unsigned long)height, (unsigned long long)width * height);
  }
  const int has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const int has_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || has_trns;
  describe(picture->kind, sizeof picture->kind, depth, colour, has_trns);
  picture->reduced_from_16 = depth == 16;

  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
  if (depth == 16) png_set_scale_16(png);
#else
  if (depth == 16) png_set_strip_16(png);
#endif
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (words_are_bgrx()) {
    png_set_bgr(png);
    if (!has_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    if (has_alpha) png_set_swap_alpha(png);
    if (!has_alpha) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != (size_t)width * 4) fail(io, "'%s': unexpected row layout", io->name);

  const size_t count = (size_t)width * height;
  picture->width = width;
  picture->height = height;
  picture->pixels = malloc(count * sizeof *picture->pixels);
  io->rows = malloc(height * sizeof *io->rows);
  if (has_alpha) picture->alpha = malloc(count);
  if (!picture->pixels || !io->rows || (has_alpha && !picture->alpha)) {
    fail(io, "not enough memory for the %lu x %lu picture '%s'", (unsigned long)width, (unsigned long)height,
         io->name);
  }
  for (png_uint_32 y = 0; y < height; ++y) io->rows[y] = (png_bytep)(picture->pixels + (size_t)y * width);
  png_read_image(png, io->rows);
  png_read_end(png, info); /* text after the image lands in info too */
  keep_metadata(png, info, io, &picture->meta);

  if (has_alpha) {
    for (size_t i = 0; i < count; ++i) {
      picture->alpha[i] = (unsigned char)(picture->pixels[i] >> 24);
      picture->pixels[i] &= 0xFFFFFFu;
    }
  }
}

/* Kept apart from read_steps so that no local of this frame changes between
 * setjmp and a longjmp back to it. */
static int read_guarded(png_structp png, png_infop info, PngIo* io, Picture* picture) {
  if (setjmp(io->jump)) return 0;
  read_steps(png, info, io, picture);
  return 1;
}

int read_png(Source* source, Picture* picture, int verbose) {
  PngIo io;
  memset(&io, 0, sizeof io);
  io.name = source->name;
  io.verbose = verbose;
  io.file = source->file;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  int ok = 0;
  if (!info) {
    error("not enough memory to read '%s'", source->name);
  } else {
    ok = read_guarded(png, info, &io, picture);
    if (!ok) {
      if (io.message_is_ours) {
        error("%s", io.message);
      } else {
        error("cannot read the PNG file '%s': %s", source->name, io.message);
      }
    }
  }
  png_destroy_read_struct(&png, info ? &info : NULL, NULL);
  free(io.rows);
  picture->format = FORMAT_PNG;
  return ok;
}

static void write_bytes(png_structp png, png_bytep data, size_t length) {
  PngIo* io = (PngIo*)png_get_io_ptr(png);
  if (fwrite(data, 1, length, io->file) != length) png_error(png, strerror(errno));
}

static void flush_bytes(png_structp png) {
  PngIo* io = (PngIo*)png_get_io_ptr(png);
  if (fflush(io->file) != 0) png_error(png, strerror(errno));
}

static void write_metadata(png_structp png, png_infop info, const Picture* picture,
                           png_unknown_chunkp chunks) {
  const Metadata* meta = &picture->meta;
  if (profile_fits_rgb(meta)) {
    png_set_iCCP(png, info, meta->icc_name[0] ? meta->icc_name : "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                 meta->icc, (png_uint_32)meta->icc_size);
  }
  if (meta->had_time) {
    png_time now;
    png_convert_from_time_t(&now, time(NULL));
    png_set_tIME(png, info, &now);
  }
  size_t count = 0;
  for (size_t i = 0; i < meta->extra_count; ++i) {
    const Extra* extra = &meta->extras[i];
    if (extra->marker != 0) continue;
    memset(&chunks[count], 0, sizeof chunks[count]);
    memcpy(chunks[count].name, extra->name, 5);
    chunks[count].data = extra->data;
    chunks[count].size = extra->size;
    chunks[count].location = (png_byte)(extra->after_image ? PNG_AFTER_IDAT : PNG_HAVE_IHDR);
    ++count;
  }
  if (count > 0) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
    png_set_unknown_chunks(png, info, chunks, (int)count);
  }
}

static void write_steps(png_structp png, png_infop info, PngIo* io, const Picture* picture,
                        const WriteOptions* options, png_bytep row, png_unknown_chunkp chunks) {
  png_set_write_fn(png, io, write_bytes, flush_bytes);
  /* A profile or chunk that libpng finds fault with is left out with a
   * warning rather than costing the whole picture. */
  png_set_benign_errors(png, 1);
  png_set_IHDR(png, info, picture->width, picture->height, 8,
               picture->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options->compression == kDefaultCompression) {
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
  } else {
    png_set_compression_level(png, options->compression);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options->compression == 0 ? PNG_FILTER_NONE : DEFAULT_FILTERS);
  if (!options->strip) write_metadata(png, info, picture, chunks);
  png_write_info(png, info);
  /* Opaque rows go to libpng as the words themselves, filler and all. */
  const int direct = !picture->alpha;
  if (direct) {
    if (words_are_bgrx()) {
      png_set_bgr(png);
      png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
      png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
  }
  const size_t width = picture->width;
  for (size_t y = 0; y < picture->height; ++y) {
    const uint32_t* words = picture->pixels + y * width;
    if (direct) {
      png_write_row(png, (png_const_bytep)words);
      continue;
    }
    const unsigned char* alpha = picture->alpha + y * width;
    png_bytep out = row;
    for (size_t x = 0; x < width; ++x) {
      *out++ = (png_byte)(words[x] >> 16);
      *out++ = (png_byte)(words[x] >> 8);
      *out++ = (png_byte)words[x];
      *out++ = alpha[x];
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
}

static int write_guarded(png_structp png, png_infop info, PngIo* io, const Picture* picture,
                         const WriteOptions* options, png_bytep row, png_unknown_chunkp chunks) {
  if (setjmp(io->jump)) return 0;
  write_steps(png, info, io, picture, options, row, chunks);
  return 1;
}

int write_png(FILE* file, const Picture* picture, const WriteOptions* options, char* message, size_t size) {
  PngIo io;
  memset(&io, 0, sizeof io);
  io.name = "the output";
  io.verbose = options->verbose;
  io.file = file;
  png_bytep row = malloc((size_t)picture->width * 4);
  png_unknown_chunkp chunks = calloc(picture->meta.extra_count + 1, sizeof *chunks);
  png_structp png = row && chunks ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_png_error, on_png_warning)
                                  : NULL;
  png_infop info = png ? png_create_info_struct(png) : NULL;
  int ok = 0;
  if (!info) {
    snprintf(io.message, sizeof io.message, "not enough memory");
  } else {
    ok = write_guarded(png, info, &io, picture, options, row, chunks);
  }
  png_destroy_write_struct(&png, &info);
  free(row);
  free(chunks);
  if (!ok) snprintf(message, size, "%s", io.message);
  return ok;
}
