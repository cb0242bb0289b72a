/* Makes and reads JPEG files for the gfxfx tests with libjpeg itself, so the
 * tests check the tool against libjpeg's own reading of its output.
 *
 *   jpeg_fixture make OUT KIND WIDTH HEIGHT [--icc FILE] [--exif HEX] [--comment TEXT]
 *       KIND: ycbcr, grey, rgb (Adobe transform 0), cmyk, progressive,
 *       restart, arithmetic. The pixels are a smooth gradient: red grows to
 *       the right, green downwards, blue is 0x80.
 *   jpeg_fixture dump IN
 *       prints "size W H COMPONENTS", then "icc HEX", "app1 HEX" and
 *       "comment HEX" lines for what the file holds, then "rgb HEX" with
 *       the decoded pixels. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

static void hex_line(const char* label, const unsigned char* data, size_t size) {
  printf("%s ", label);
  for (size_t i = 0; i < size; ++i) printf("%02x", data[i]);
  putchar('\n');
}

/* Reads at most the first 1 MiB. Returns NULL if the file can't be opened or memory runs out;
   otherwise the caller frees the buffer. */
static unsigned char* read_whole(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  unsigned char* data = malloc(1 << 20);
  *size = data ? fread(data, 1, 1 << 20, f) : 0;
  fclose(f);
  return data;
}

/* Returns 0 on success and 1 on failure, which main passes on as the exit status. Errors inside
   libjpeg don't come back here: the standard error manager prints a message and exits the process. */
static int make(int argc, char** argv) {
  const char* kind = argv[3];
  const int width = atoi(argv[4]), height = atoi(argv[5]);
  FILE* out = fopen(argv[2], "wb");
  if (!out || width < 1 || height < 1) return 1;
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = (JDIMENSION)width;
  c.image_height = (JDIMENSION)height;
  const int cmyk = strcmp(kind, "cmyk") == 0, grey = strcmp(kind, "grey") == 0;
  c.input_components = cmyk ? 4 : grey ? 1 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  /* Needs in_color_space already set, because it derives the file's colour space from it. It also
     resets the other parameters, so the settings for each kind have to follow. */
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  /* The default for RGB input is to store YCbCr; this keeps the samples as RGB. */
  if (strcmp(kind, "rgb") == 0) jpeg_set_colorspace(&c, JCS_RGB);
  /* The scan script depends on the components, so this comes after the colour space is settled. */
  if (strcmp(kind, "progressive") == 0) jpeg_simple_progression(&c);
  if (strcmp(kind, "restart") == 0) c.restart_in_rows = 1;
  if (strcmp(kind, "arithmetic") == 0) c.arith_code = TRUE;
  jpeg_start_compress(&c, TRUE);
  /* Extra markers must be written after jpeg_start_compress and before the first scanline. Options
     come in pairs, so a last one without a value is ignored. */
  for (int i = 6; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--icc") == 0) {
      size_t size;
      unsigned char* icc = read_whole(argv[i + 1], &size);
      if (!icc) return 1;
      jpeg_write_icc_profile(&c, icc, (unsigned)size);
      free(icc);
    } else if (strcmp(argv[i], "--exif") == 0) {
      /* Two hex digits make one byte: "45786966" gives 4 bytes, and an odd last digit is dropped. */
      const size_t size = strlen(argv[i + 1]) / 2;
      unsigned char* exif = malloc(size + 1);
      for (size_t b = 0; b < size; ++b) sscanf(argv[i + 1] + 2 * b, "%2hhx", &exif[b]);
      jpeg_write_marker(&c, JPEG_APP0 + 1, exif, (unsigned)size);
      free(exif);
    } else if (strcmp(argv[i], "--comment") == 0) {
      jpeg_write_marker(&c, JPEG_COM, (const JOCTET*)argv[i + 1], (unsigned)strlen(argv[i + 1]));
    }
  }
  unsigned char* row = malloc((size_t)width * 4);
  while (c.next_scanline < c.image_height) {
    const int y = (int)c.next_scanline;
    for (int x = 0; x < width; ++x) {
      /* Scales to the full 0 to 255: a width of 5 gives 0, 63, 127, 191, 255. A width of 1 would
         divide by zero, hence the test. */
      const unsigned char r = (unsigned char)(width > 1 ? x * 255 / (width - 1) : 0);
      const unsigned char g = (unsigned char)(height > 1 ? y * 255 / (height - 1) : 0);
      if (grey) {
        row[x] = r;
      } else if (cmyk) {
        memcpy(row + 4 * x, (unsigned char[]){r, g, 0x80, 0x20}, 4);
      } else {
        memcpy(row + 3 * x, (unsigned char[]){r, g, 0x80}, 3);
      }
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(row);
  /* Buffered data may only reach the disk here, so a failed close counts as a failed run. */
  return fclose(out) != 0;
}

static int dump(const char* path) {
  FILE* in = fopen(path, "rb");
  if (!in) return 1;
  struct jpeg_decompress_struct d;
  struct jpeg_error_mgr errors;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, in);
  /* Markers are discarded unless asked for before the header is read. APP2 holds the ICC profile
     that jpeg_read_icc_profile joins together below. */
  jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
  jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d, TRUE);
  printf("size %u %u %d\n", d.image_width, d.image_height, d.num_components);
  JOCTET* icc;
  unsigned int icc_size;
  if (jpeg_read_icc_profile(&d, &icc, &icc_size)) {
    hex_line("icc", icc, icc_size);
    free(icc);
  }
  for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) hex_line("app1", m->data, m->data_length);
    if (m->marker == JPEG_COM) hex_line("comment", m->data, m->data_length);
  }
  /* Must fall between reading the header, which sets a default, and starting decompression. The
     stride of three bytes a pixel relies on it, for grey files too. */
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const size_t stride = (size_t)d.output_width * 3;
  unsigned char* pixels = malloc(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {pixels + stride * d.output_scanline};
    jpeg_read_scanlines(&d, rows, 1);
  }
  hex_line("rgb", pixels, stride * d.output_height);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  free(pixels);
  fclose(in);
  return 0;
}

int main(int argc, char** argv) {
  /* Six arguments cover everything up to HEIGHT; the options may follow. */
  if (argc >= 6 && strcmp(argv[1], "make") == 0) return make(argc, argv);
  if (argc == 3 && strcmp(argv[1], "dump") == 0) return dump(argv[2]);
  fputs("usage: jpeg_fixture make OUT KIND WIDTH HEIGHT [--icc FILE] [--exif HEX] [--comment TEXT]\n"
        "       jpeg_fixture dump IN\n", stderr);
  return 2;
}
