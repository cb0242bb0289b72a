/* JPEG in and out through libjpeg-turbo's libjpeg interface.
 *
 * libjpeg-turbo decodes straight into the pixel words and encodes straight
 * from them (its extended colour spaces order the channels as the words lie
 * in memory), so no copy of the picture is made on either side. Grey, RGB
 * (an Adobe transform of 0), progressive, restart-marker and arithmetic-coded
 * pictures are read; CMYK and YCCK pictures and any that libjpeg cannot read
 * get one line saying so. The ICC profile, the APP1 segments (EXIF, XMP),
 * the comments and the JFIF density are kept for a JPEG output. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <setjmp.h>
#include <stdio.h> /* before jpeglib.h, which uses FILE */
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
/* jerror.h's message codes, for telling a cut-off file from a harmless warning. */
#include <jerror.h>

#include "gfxfx.h"

enum { kBufferSize = 1 << 16 };

typedef struct {
  struct jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
  const char* name;
  int warned;
} JpegErrors;

static void on_jpeg_error(j_common_ptr cinfo) {
  JpegErrors* errors = (JpegErrors*)cinfo->err;
  if (!errors->message[0]) (*cinfo->err->format_message)(cinfo, errors->message);
  longjmp(errors->jump, 1);
}

/* libjpeg goes on after data it cannot decode, filling in grey; a picture
 * cut short that way would pass for a whole one, so it is an error here.
 * Other warnings (stray bytes between segments and the like) are shown. */
static void on_jpeg_message(j_common_ptr cinfo, int level) {
  JpegErrors* errors = (JpegErrors*)cinfo->err;
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) {
    (*cinfo->err->format_message)(cinfo, errors->message);
    longjmp(errors->jump, 1);
  }
  if (errors->warned++ == 0) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    warning("'%s': %s", errors->name, text);
  }
}

static void install_errors(JpegErrors* errors, const char* name) {
  memset(errors, 0, sizeof *errors);
  jpeg_std_error(&errors->base);
  errors->base.error_exit = on_jpeg_error;
  errors->base.emit_message = on_jpeg_message;
  errors->name = name;
}

int is_jpeg(const unsigned char* head, size_t size) {
  return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

/* ------------------------------------------------------------------------ */
/* Reading                                                                  */

/* A source that hands out the bytes already read to tell the format, then
 * the rest of the stream; it never seeks, so standard input works too. */
typedef struct {
  struct jpeg_source_mgr base;
  Source* source;
  JOCTET buffer[kBufferSize];
  int started;
} StreamSource;

static void init_source(j_decompress_ptr cinfo) { (void)cinfo; }

static boolean fill_input_buffer(j_decompress_ptr cinfo) {
  StreamSource* in = (StreamSource*)cinfo->src;
  size_t got = 0;
  if (!in->started) {
    memcpy(in->buffer, in->source->head, in->source->head_size);
    got = in->source->head_size;
    in->started = 1;
  }
  got += fread(in->buffer + got, 1, kBufferSize - got, in->source->file);
  if (got == 0) {
    if (ferror(in->source->file)) {
      JpegErrors* errors = (JpegErrors*)cinfo->err;
      snprintf(errors->message, sizeof errors->message, "%s", strerror(errno));
      longjmp(errors->jump, 1);
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    in->buffer[0] = 0xFF; /* not reached: a cut-off file is an error above */
    in->buffer[1] = JPEG_EOI;
    got = 2;
  }
  in->base.next_input_byte = in->buffer;
  in->base.bytes_in_buffer = got;
  return TRUE;
}

static void skip_input_data(j_decompress_ptr cinfo, long count) {
  while (count > 0) {
    if (cinfo->src->bytes_in_buffer == 0) fill_input_buffer(cinfo);
    const size_t step = (size_t)count < cinfo->src->bytes_in_buffer ? (size_t)count : cinfo->src->bytes_in_buffer;
    cinfo->src->next_input_byte += step;
    cinfo->src->bytes_in_buffer -= step;
    count -= (long)step;
  }
}

static void term_source(j_decompress_ptr cinfo) { (void)cinfo; }

static const char* colour_space_name(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return "grey";
    case JCS_RGB: return "RGB";
    case JCS_YCbCr: return "YCbCr";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCCK";
    default: return "an unknown colour space";
  }
}

static int keep_markers(j_decompress_ptr cinfo, Metadata* meta) {
  JOCTET* profile = NULL;
  unsigned int length = 0;
  if (jpeg_read_icc_profile(cinfo, &profile, &length) && length > 0) {
    meta->icc = profile; /* allocated with malloc by libjpeg */
    meta->icc_size = length;
  }
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    if (m->marker != JPEG_COM && m->marker != JPEG_APP0 + 1) continue;
    if (!add_extra(meta, "", m->marker, 0, m->data, m->data_length)) return 0;
  }
  if (cinfo->saw_JFIF_marker && cinfo->density_unit != 0) {
    meta->density_unit = cinfo->density_unit;
    meta->density_x = cinfo->X_density;
    meta->density_y = cinfo->Y_density;
  }
  return 1;
}

static int read_guarded(struct jpeg_decompress_struct* cinfo, JpegErrors* errors, Picture* picture) {
  if (setjmp(errors->jump)) return 0;
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  const J_COLOR_SPACE space = cinfo->jpeg_color_space;
  if (space != JCS_GRAYSCALE && space != JCS_RGB && space != JCS_YCbCr) {
    snprintf(errors->message, sizeof errors->message,
             "'%s' is a %s JPEG picture; gfxfx reads grey, RGB and YCbCr JPEG pictures", errors->name,
             colour_space_name(space));
    return 0;
  }
  const uint64_t count = (uint64_t)cinfo->image_width * cinfo->image_height;
  if (count >= GFXFX_PIXEL_LIMIT) {
    snprintf(errors->message, sizeof errors->message,
             "'%s' is %u x %u = %llu pixels; gfxfx takes pictures of fewer than 2^30 (1073741824) pixels",
             errors->name, cinfo->image_width, cinfo->image_height, (unsigned long long)count);
    return 0;
  }
  snprintf(picture->kind, sizeof picture->kind, "JPEG, %s%s", colour_space_name(space),
           jpeg_has_multiple_scans(cinfo) ? ", progressive" : "");
  if (!keep_markers(cinfo, &picture->meta)) {
    snprintf(errors->message, sizeof errors->message, "not enough memory to read '%s'", errors->name);
    return 0;
  }
  cinfo->out_color_space = words_are_bgrx() ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_start_decompress(cinfo);
  picture->width = cinfo->output_width;
  picture->height = cinfo->output_height;
  picture->pixels = malloc((size_t)count * sizeof *picture->pixels);
  if (!picture->pixels) {
    snprintf(errors->message, sizeof errors->message, "not enough memory for the %u x %u picture '%s'",
             cinfo->output_width, cinfo->output_height, errors->name);
    return 0;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    const size_t y = cinfo->output_scanline;
    uint32_t* row = picture->pixels + y * picture->width;
    JSAMPROW rows[1] = {(JSAMPROW)row};
    jpeg_read_scanlines(cinfo, rows, 1);
    for (size_t x = 0; x < picture->width; ++x) row[x] &= 0xFFFFFFu; /* libjpeg fills X with 0xFF */
  }
  jpeg_finish_decompress(cinfo);
  return 1;
}

int read_jpeg(Source* source, Picture* picture, int verbose) {
  (void)verbose;
  struct jpeg_decompress_struct cinfo;
  JpegErrors errors;
  install_errors(&errors, source->name);
  cinfo.err = &errors.base;
  jpeg_create_decompress(&cinfo);
  StreamSource* in = calloc(1, sizeof *in);
  if (!in) {
    jpeg_destroy_decompress(&cinfo);
    error("not enough memory to read '%s'", source->name);
    return 0;
  }
  in->source = source;
  in->base.init_source = init_source;
  in->base.fill_input_buffer = fill_input_buffer;
  in->base.skip_input_data = skip_input_data;
  in->base.resync_to_restart = jpeg_resync_to_restart;
  in->base.term_source = term_source;
  cinfo.src = &in->base;
  const int ok = read_guarded(&cinfo, &errors, picture);
  if (!ok) {
    if (strncmp(errors.message, "'", 1) == 0 || strncmp(errors.message, "not enough", 10) == 0) {
      error("%s", errors.message);
    } else {
      error("cannot read the JPEG file '%s': %s", source->name, errors.message);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  free(in);
  picture->format = FORMAT_JPEG;
  return ok;
}

/* ------------------------------------------------------------------------ */
/* Writing                                                                  */

/* A destination that keeps the reason of a failed write (libjpeg's own
 * stdio destination reports every failure as a full disk). */
typedef struct {
  struct jpeg_destination_mgr base;
  FILE* file;
  JOCTET buffer[kBufferSize];
} StreamDestination;

static void put(j_compress_ptr cinfo, size_t size) {
  StreamDestination* out = (StreamDestination*)cinfo->dest;
  if (size > 0 && fwrite(out->buffer, 1, size, out->file) != size) {
    JpegErrors* errors = (JpegErrors*)cinfo->err;
    snprintf(errors->message, sizeof errors->message, "%s", strerror(errno));
    longjmp(errors->jump, 1);
  }
  out->base.next_output_byte = out->buffer;
  out->base.free_in_buffer = kBufferSize;
}

static void init_destination(j_compress_ptr cinfo) { put(cinfo, 0); }

static boolean empty_output_buffer(j_compress_ptr cinfo) {
  put(cinfo, kBufferSize);
  return TRUE;
}

static void term_destination(j_compress_ptr cinfo) { put(cinfo, kBufferSize - cinfo->dest->free_in_buffer); }

static void write_markers(j_compress_ptr cinfo, const Metadata* meta) {
  if (profile_fits_rgb(meta)) jpeg_write_icc_profile(cinfo, meta->icc, (unsigned)meta->icc_size);
  for (size_t i = 0; i < meta->extra_count; ++i) {
    const Extra* extra = &meta->extras[i];
    if (extra->marker != 0) jpeg_write_marker(cinfo, extra->marker, extra->data, (unsigned)extra->size);
  }
}

static int write_guarded(struct jpeg_compress_struct* cinfo, JpegErrors* errors, const Picture* picture,
                         const WriteOptions* options) {
  if (setjmp(errors->jump)) return 0;
  cinfo->image_width = picture->width;
  cinfo->image_height = picture->height;
  cinfo->input_components = 4;
  cinfo->in_color_space = words_are_bgrx() ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, options->quality, TRUE);
  /* As most encoders do: full-resolution colour from quality 90 up, where
   * halving it would be the largest loss left; 4:2:0 below. */
  if (options->quality >= 90) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  if (!options->strip && picture->meta.density_unit != 0) {
    cinfo->density_unit = (UINT8)picture->meta.density_unit;
    cinfo->X_density = (UINT16)picture->meta.density_x;
    cinfo->Y_density = (UINT16)picture->meta.density_y;
  }
  jpeg_start_compress(cinfo, TRUE);
  if (!options->strip) write_markers(cinfo, &picture->meta);
  while (cinfo->next_scanline < cinfo->image_height) {
    /* libjpeg only reads the rows it is given. */
    JSAMPROW rows[1] = {(JSAMPROW)(picture->pixels + (size_t)cinfo->next_scanline * picture->width)};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return 1;
}

int write_jpeg(FILE* file, const Picture* picture, const WriteOptions* options, char* message, size_t size) {
  struct jpeg_compress_struct cinfo;
  JpegErrors errors;
  install_errors(&errors, "the output");
  cinfo.err = &errors.base;
  jpeg_create_compress(&cinfo);
  StreamDestination* out = calloc(1, sizeof *out);
  int ok = 0;
  if (!out) {
    snprintf(errors.message, sizeof errors.message, "not enough memory");
  } else {
    out->file = file;
    out->base.init_destination = init_destination;
    out->base.empty_output_buffer = empty_output_buffer;
    out->base.term_destination = term_destination;
    cinfo.dest = &out->base;
    ok = write_guarded(&cinfo, &errors, picture, options);
  }
  jpeg_destroy_compress(&cinfo);
  free(out);
  if (!ok) snprintf(message, size, "%s", errors.message);
  return ok;
}
