/* Shared by the parts of the gfxfx tool: the picture in memory with what the
 * file held besides its pixels, the formats, and the one-line messages. */
#ifndef GFXFX_H
#define GFXFX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

enum { EXIT_USAGE = 2 };

typedef enum { FORMAT_NONE, FORMAT_PNG, FORMAT_JPEG } Format;

/* A PNG ancillary chunk kept as the bytes it had, or a JPEG marker segment
 * (APPn or COM) without its length field. */
typedef struct {
  char name[5]; /* PNG chunk type; empty for a JPEG marker */
  int marker;   /* JPEG marker code; 0 for a PNG chunk */
  int after_image;
  unsigned char* data;
  size_t size;
} Extra;

typedef struct {
  unsigned char* icc; /* ICC profile, from either format */
  size_t icc_size;
  char icc_name[80]; /* the PNG iCCP name, empty when unknown */
  int had_time;      /* a PNG tIME chunk: written again with the time of this run */
  int density_unit;  /* JFIF density of a JPEG input: 0 none, 1 per inch, 2 per cm */
  unsigned density_x, density_y;
  Extra* extras;
  size_t extra_count;
} Metadata;

typedef struct {
  uint32_t width;
  uint32_t height;
  uint32_t* pixels;     /* 0x00RRGGBB words, row 0 on top */
  unsigned char* alpha; /* one byte a pixel, or NULL when the picture is opaque */
  Format format;        /* what the input was */
  int reduced_from_16;  /* a 16-bit PNG read as 8 bits */
  char kind[64];        /* what the file held, for -v */
  Metadata meta;
} Picture;

/* The input: a file or standard input, with its first bytes already read to
 * tell the format. */
typedef struct {
  FILE* file;
  const char* name; /* for messages */
  unsigned char head[8];
  size_t head_size;
} Source;

typedef struct {
  int quality;     /* JPEG, 1..100 */
  int compression; /* PNG zlib level, 0..9 */
  int strip;       /* drop everything but the pixels */
  int verbose;
} WriteOptions;

/* The library takes a signed 32-bit pixel count and sizes its scratch buffer
 * in 32 bits, so it handles fewer than 2^30 pixels. */
#define GFXFX_PIXEL_LIMIT (UINT64_C(1) << 30)

void error(const char* format, ...);
void warning(const char* format, ...);
int add_extra(Metadata* meta, const char* name, int marker, int after_image, const unsigned char* data, size_t size);
void free_picture(Picture* picture);
/* An output of gfxfx is RGB; a profile made for grey or CMYK pictures would
 * be wrong in it. Says so once and gives 0 for such a profile. */
int profile_fits_rgb(const Metadata* meta);
/* Is a 0x00RRGGBB word stored in memory as B, G, R, 0 bytes? */
int words_are_bgrx(void);

int is_png(const unsigned char* head, size_t size);
int is_jpeg(const unsigned char* head, size_t size);
int read_png(Source* source, Picture* picture, int verbose);
int read_jpeg(Source* source, Picture* picture, int verbose);
/* Write errors leave their reason in `message`. */
int write_png(FILE* file, const Picture* picture, const WriteOptions* options, char* message, size_t size);
int write_jpeg(FILE* file, const Picture* picture, const WriteOptions* options, char* message, size_t size);

#endif
