/* gfxfx: applies a chain of gfxeffects to a PNG or JPEG picture.
 *
 *   gfxfx [OPTION]... INPUT OUTPUT EFFECT [ARG...] [EFFECT [ARG...]]...
 *
 * The picture is read as 8-bit RGB plus, when it has any transparency, an
 * alpha plane kept apart from the pixel words: the library sees 0x00RRGGBB
 * words only, and the flips are repeated on the alpha plane so that
 * transparency stays with its pixels. The whole command line is checked
 * before any file is touched. */
#define _POSIX_C_SOURCE 200809L

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "effects.h"
#include "gfxeffects.h"
#include "gfxfx.h"
#include "output.h"
#include "progress.h"

/* --help and the usage errors print this same string, so a change to the syntax is made once,
   here. */
static const char kUsage[] = "gfxfx [OPTION]... INPUT OUTPUT EFFECT [ARG...] [EFFECT [ARG...]]...";

static void print_help(void) {
  printf("Usage: %s\n\n", kUsage);
  puts(
      "Reads a PNG or JPEG picture, applies the effects left to right and writes\n"
      "the result as PNG or JPEG.\n"
      "Example: gfxfx photo.jpg out.jpg contrast 15 sharpen 1 softGlow 30\n"
      "\n"
      "INPUT and OUTPUT may be '-' for standard input and output:\n"
      "  gfxfx - - invert --format png < in.png > out.png\n"
      "\n"
      "Options (anywhere on the line; '--' ends them, and a negative number such as\n"
      "-20 is always an argument):\n"
      "  -v, --verbose        print, for every step, its time and how many pixels it\n"
      "                       changed\n"
      "  --format png|jpeg    the output's format (default: from OUTPUT's extension,\n"
      "                       .png, .jpg or .jpeg; for a stream, the input's format)\n"
      "  --quality N          JPEG quality 1..100 (default 90; 4:4:4 colour from 90\n"
      "                       up, 4:2:0 below)\n"
      "  --compression N      PNG zlib level 0..9 (default: fast run-length deflate,\n"
      "                       about the size of level 6)\n"
      "  --strip              write the pixels only, no profile, text or EXIF\n"
      "  --list               list the effects, their arguments and what each needs\n"
      "                       to show anything\n"
      "  -h, --help           print this help\n"
      "  --version            print the version\n"
      "\n"
      "Effect names are matched without regard to case (softglow, SoftGlow); sepia\n"
      "names sephia, and gray, grey and greyscale name grayscale. Each effect takes\n"
      "the arguments that --list shows. fill and colorAnd take 0xRRGGBB, #RRGGBB or\n"
      "a decimal word. softGlow only changes areas where red + green + blue is at\n"
      "least 528 at every 6th pixel across and down; blur moves the picture half a\n"
      "pixel up and left with every pass and wraps at the edges, and transparency\n"
      "does not move with it.\n"
      "\n"
      "The input's format comes from its first bytes, never from its name. Grey,\n"
      "palette, 16-bit and interlaced PNG and grey, progressive JPEG pictures are\n"
      "read as 8-bit RGB; CMYK JPEG pictures are refused. Transparency (an alpha\n"
      "channel or a tRNS chunk) is kept as it was, except that the flips move it\n"
      "with the pixels; JPEG cannot hold it, so a JPEG output drops it with a\n"
      "warning. Pictures must have fewer than 2^30 pixels.\n"
      "\n"
      "Metadata: a PNG output keeps the input's iCCP, sRGB, gAMA, cHRM, pHYs and\n"
      "text chunks (tIME is set to the time of the run); a JPEG output keeps the ICC\n"
      "profile, EXIF and comments; the ICC profile goes across between the formats.\n"
      "The effects work on the stored pixels: an EXIF orientation is kept as it is.\n"
      "\n"
      "An OUTPUT that is a regular file is written beside its final name and renamed\n"
      "into place, so a failed or interrupted run leaves the old file as it was. It\n"
      "keeps the old file's mode; a symbolic link is followed and stays a link; a\n"
      "file you may not write is refused. As with sed -i, the new file is a new\n"
      "inode: other hard links to the old file keep the old picture. Any other\n"
      "OUTPUT (a pipe, /dev/stdout) is written straight through; a terminal is\n"
      "refused.\n"
      "\n"
      "Exit status: 0 on success, 1 when a file cannot be read or written, 2 for a\n"
      "mistake on the command line.");
}

/* main fills this with a positional initialiser, so the order of the fields matters: 0,
   FORMAT_NONE, 90, -1, 0 are the defaults. */
typedef struct {
  int verbose;
  Format format; /* FORMAT_NONE: from the name or the input */
  int quality;
  int compression; /* -1: the default */
  int strip;
} Options;

/* Stores the value and gives 1, or prints a message, leaves *out alone and gives 0. The text must
   be a number to its last character, so "85x" and "" are refused. A NULL text means the option
   stood last on the line without its value. */
static int parse_level(const char* option, const char* text, int low, int high, int* out) {
  char* end;
  const long value = text ? strtol(text, &end, 10) : 0;
  /* The test for NULL comes first because strtol has not set `end` in that case. A number too
     large for long needs no check of errno: strtol then gives LONG_MAX or LONG_MIN, and both lie
     outside low..high. */
  if (!text || end == text || *end != '\0' || value < low || value > high) {
    error("%s takes a whole number from %d to %d, not '%s'", option, low, high, text ? text : "");
    return 0;
  }
  *out = (int)value;
  return 1;
}

/* Serves both --format and file extensions, so "JPG" is accepted in either place. Names of more
   than seven characters do not fit the buffer and give FORMAT_NONE at once. */
static Format format_named(const char* name) {
  char lower[8];
  size_t i = 0;
  /* tolower is undefined for negative values, which a plain char can hold for bytes above 127,
     hence the cast. */
  for (; name[i] && i < sizeof lower - 1; ++i) lower[i] = (char)tolower((unsigned char)name[i]);
  lower[i] = '\0';
  if (name[i]) return FORMAT_NONE;
  if (strcmp(lower, "png") == 0) return FORMAT_PNG;
  if (strcmp(lower, "jpeg") == 0 || strcmp(lower, "jpg") == 0) return FORMAT_JPEG;
  return FORMAT_NONE;
}

/* Looks for the last dot only after the last slash, so a dot in a directory name does not count:
   "pics.png/out" gives FORMAT_NONE, while "a.b/out.JPG" gives FORMAT_JPEG. */
static Format format_of_name(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* dot = strrchr(slash ? slash : path, '.');
  return dot ? format_named(dot + 1) : FORMAT_NONE;
}

/* A word that starts with '-' and is not '-' itself nor a number. */
static int is_option(const char* word) {
  if (word[0] != '-' || word[1] == '\0') return 0;
  const char* rest = word + 1;
  /* Lets "-.5" count as a number like "-20". "--" has no digit here and so counts as an option,
     which is how parse_options gets to see it. */
  if (*rest == '.') ++rest;
  return !isdigit((unsigned char)*rest);
}

/* How parse_options ended: go on with the run, stop with success because --help, --list or
   --version has printed its text, or stop with exit status 2 after a message. */
enum { PARSED, DONE, FAILED };

/* Takes the options out of argv wherever they stand and leaves the other
 * words, in order, in words[0..*count). */
static int parse_options(int argc, char** argv, Options* options, char** words, size_t* count) {
  *count = 0;
  int only_words = 0;
  for (int i = 1; i < argc; ++i) {
    char* word = argv[i];
    if (only_words || !is_option(word)) {
      /* The caller's array has argc + 1 entries, and at most argc - 1 words can land here, so no
         bound is checked. */
      words[(*count)++] = word;
      continue;
    }
    if (strcmp(word, "--") == 0) {
      only_words = 1;
      continue;
    }
    /* --name=value or --name value */
    char name[32];
    /* Stays NULL when no value was given, while "--quality=" gives an empty string. The branches
       below refuse both with a message. */
    const char* value = NULL;
    const char* equals = strchr(word, '=');
    /* The name must fit with its terminating zero. A longer one is cut to 31 characters in the
       other branch; no option has a name of that length, so it still ends in an error. */
    if (equals && (size_t)(equals - word) < sizeof name) {
      snprintf(name, sizeof name, "%.*s", (int)(equals - word), word);
      value = equals + 1;
    } else {
      snprintf(name, sizeof name, "%s", word);
    }
    const int takes_value =
        strcmp(name, "--format") == 0 || strcmp(name, "--quality") == 0 || strcmp(name, "--compression") == 0;
    /* Takes the next word whatever it looks like, and the ++i keeps the loop from reading it
       again: in "--quality 80 in.png", 80 never reaches `words`. */
    if (takes_value && !value) value = i + 1 < argc ? argv[++i] : NULL;
    if (!takes_value && equals) {
      error("option '%s' takes no value (usage: %s; gfxfx --help explains)", name, kUsage);
      return FAILED;
    }
    if (strcmp(name, "-v") == 0 || strcmp(name, "--verbose") == 0) {
      options->verbose = 1;
    } else if (strcmp(name, "--strip") == 0) {
      options->strip = 1;
    } else if (strcmp(name, "-h") == 0 || strcmp(name, "--help") == 0) {
      print_help();
      /* Returns at once, so the rest of the line goes unchecked: "--help --bogus" succeeds, while
         "--bogus --help" fails on its first word. */
      return DONE;
    } else if (strcmp(name, "--list") == 0) {
      print_list();
      return DONE;
    } else if (strcmp(name, "--version") == 0) {
      printf("gfxfx %d.%d.%d\n", GFXEFFECTS_VERSION_MAJOR, GFXEFFECTS_VERSION_MINOR, GFXEFFECTS_VERSION_PATCH);
      return DONE;
    } else if (strcmp(name, "--format") == 0) {
      options->format = value ? format_named(value) : FORMAT_NONE;
      if (options->format == FORMAT_NONE) {
        error("--format takes png or jpeg, not '%s'", value ? value : "");
        return FAILED;
      }
    } else if (strcmp(name, "--quality") == 0) {
      if (!parse_level(name, value, 1, 100, &options->quality)) return FAILED;
    } else if (strcmp(name, "--compression") == 0) {
      if (!parse_level(name, value, 0, 9, &options->compression)) return FAILED;
    } else {
      error("unknown option '%s' (usage: %s; gfxfx --help explains)", word, kUsage);
      return FAILED;
    }
  }
  return PARSED;
}

/* ------------------------------------------------------------------------ */
/* Reading                                                                  */

/* 0 after a message, with *status the exit status to give. */
static int read_picture(const char* name, Picture* picture, int verbose, int* status) {
  Source source;
  memset(&source, 0, sizeof source);
  const int from_stdin = strcmp(name, "-") == 0;
  source.name = from_stdin ? "standard input" : name;
  struct stat file;
  /* On POSIX systems a directory can be opened for reading and fails only at the first read, so it
     is caught here. When stat itself fails, the fopen below reports the reason. */
  if (!from_stdin && stat(name, &file) == 0 && S_ISDIR(file.st_mode)) {
    error("cannot read '%s': it is a directory", name);
    return 0;
  }
  /* The one failure here that counts as a command-line mistake and changes *status; the others
     leave the value that main has set. */
  if (from_stdin && isatty(STDIN_FILENO)) {
    error("standard input is a terminal; give an input file or send the picture into a pipe");
    *status = EXIT_USAGE;
    return 0;
  }
  source.file = from_stdin ? stdin : fopen(name, "rb");
  if (!source.file) {
    error("cannot open '%s': %s", name, strerror(errno));
    return 0;
  }
  /* These bytes are gone from the stream and are not pushed back, as a pipe cannot seek. The
     readers must therefore take source.head first and then go on with the file. A short file gives
     a smaller head_size, which the format tests check. */
  source.head_size = fread(source.head, 1, sizeof source.head, source.file);
  int ok = 0;
  /* Tested before the signatures, so that a failed read is not reported as a file of the wrong
     format. */
  if (ferror(source.file)) {
    error("cannot read '%s': %s", source.name, strerror(errno));
  } else if (is_png(source.head, source.head_size)) {
    ok = read_png(&source, picture, verbose);
  } else if (is_jpeg(source.head, source.head_size)) {
    ok = read_jpeg(&source, picture, verbose);
  } else {
    error("'%s' is not a PNG or JPEG picture", source.name);
  }
  if (!from_stdin) fclose(source.file);
  /* A reader can fail after it has stored metadata or pixels. main frees the same picture again on
     its way out, so free_picture must leave nothing that a second call would free twice. */
  if (!ok) free_picture(picture);
  return ok;
}

/* ------------------------------------------------------------------------ */
/* Running the chain                                                        */

static double seconds_now(void) {
  /* The monotonic clock does not jump when the system time is set, so differences between two
     calls are true durations. */
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* Switches units at one second: 0.0123 prints as "12.300 ms" and 1.5 as "1.50 s". */
static void format_time(double seconds, char* out, size_t size) {
  if (seconds >= 1.0) {
    snprintf(out, size, "%.2f s", seconds);
  } else {
    snprintf(out, size, "%.3f ms", seconds * 1e3);
  }
}

/* Flips the plane in place by swapping bytes from both ends towards the middle. Width and height
   must be at least 1, since the size_t subtractions below would wrap at 0. */
static void move_alpha(AlphaMove move, unsigned char* alpha, size_t width, size_t height) {
  if (!alpha || move == ALPHA_STAYS) return;
  if (move == ALPHA_FLIP_HV) {
    /* Flipping both ways is the same as reversing the whole plane: the byte at y * width + x goes
       to (height - 1 - y) * width + (width - 1 - x). In a 3 x 2 picture index 1 swaps with index
       4, the same column in the other row. */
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
  /* Swaps whole rows. With 5 rows, 0 trades with 4 and 1 with 3, and row 2 stays. */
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

/* Pixels whose colour differs; the top byte, which no format stores, is
 * not looked at. */
static size_t count_changed(const uint32_t* before, const uint32_t* after, size_t count) {
  size_t changed = 0;
  /* The XOR leaves only the bits that differ and the mask drops the top byte, so 0x00102030
     against 0xFF102030 counts as unchanged. The comparison adds 0 or 1. */
  for (size_t i = 0; i < count; ++i) changed += ((before[i] ^ after[i]) & 0xFFFFFFu) != 0;
  return changed;
}

static void report_step(const Step* step, double seconds, size_t changed, size_t count) {
  char text[96], time_text[32];
  describe_step(step, text, sizeof text);
  format_time(seconds, time_text, sizeof time_text);
  clear_progress();
  fprintf(stderr, "gfxfx: %s: %s, %zu of %zu pixels changed", text, time_text, changed, count);
  /* The effect's explanation is shown only when not a single pixel changed. */
  if (changed == 0 && step->effect->unchanged) fprintf(stderr, " (%s)", step->effect->unchanged);
  fputc('\n', stderr);
}

/* Runs the steps in place, each on the result of the one before. `apply` gets only its arguments,
   so the effects reach the pixels through the buffer given to initEffects; that buffer must stay
   where it is until gfxDeInit. */
static int apply_chain(Picture* picture, const Step* steps, size_t count, int verbose) {
  if (initEffects((int32_t)picture->width, (int32_t)picture->height, picture->pixels) != 1) {
    error("not enough memory for the effects on a %lu x %lu picture", (unsigned long)picture->width,
          (unsigned long)picture->height);
    return 0;
  }
  /* The cast makes the product a size_t rather than a 32-bit one. */
  const size_t pixels = (size_t)picture->width * picture->height;
  /* -v counts the changed pixels against a copy, the one cost it adds. */
  uint32_t* before = verbose ? malloc(pixels * sizeof *before) : NULL;
  /* The effects still run, but without the copy no step is reported, not even its time. */
  if (verbose && !before) warning("not enough memory to count the changed pixels");
  for (size_t i = 0; i < count; ++i) {
    const Step* step = &steps[i];
    char text[96], line[160];
    describe_step(step, text, sizeof text);
    snprintf(line, sizeof line, "[%zu/%zu] %s", i + 1, count, text);
    show_progress(line);
    /* Copied anew for each step, so the count compares with the step before and not with the
       input. The copy and the count both stay outside the timed part. */
    if (before) memcpy(before, picture->pixels, pixels * sizeof *before);
    const double start = seconds_now();
    step->effect->apply(step->args);
    move_alpha(step->effect->alpha, picture->alpha, picture->width, picture->height);
    const double elapsed = seconds_now() - start;
    if (before) report_step(step, elapsed, count_changed(before, picture->pixels, pixels), pixels);
  }
  free(before);
  gfxDeInit();
  return 1;
}

/* ------------------------------------------------------------------------ */

static const char* format_name(Format format) { return format == FORMAT_JPEG ? "JPEG" : "PNG"; }

/* The output's format when the command line alone tells it: 0 after a
 * message when a regular file's name names no format. */
static int choose_format(const Options* options, const Output* output, Format* format) {
  *format = options->format;
  /* An explicit --format wins over the name. A stream without one succeeds with FORMAT_NONE, which
     main replaces by the input's format after reading. */
  if (*format != FORMAT_NONE || output->streaming) return 1;
  *format = format_of_name(output->name);
  if (*format != FORMAT_NONE) return 1;
  error("cannot tell the format of '%s' from its name: use .png, .jpg or .jpeg, or --format png|jpeg",
        output->name);
  return 0;
}

/* Settles the output either way, by abandoning it after a failed write or by finishing it, so the
   caller must not abandon it again. */
static int write_picture(Output* output, const Picture* picture, Format format, const Options* options) {
  WriteOptions write_options = {options->quality, options->compression, options->strip, options->verbose};
  char reason[256] = "";
  const int ok = format == FORMAT_JPEG ? write_jpeg(output->file, picture, &write_options, reason, sizeof reason)
                                       : write_png(output->file, picture, &write_options, reason, sizeof reason);
  if (!ok) {
    error("cannot write '%s': %s", output->name, reason);
    abandon_output(output);
    return 0;
  }
  /* The encoder's success is not the end: the result of finishing the output decides whether the
     run succeeded. */
  return finish_output(output);
}

/* Checks the whole line first: options, then the effect chain, then the output and its format. It
   then reads the picture, opens the output, applies the chain and writes. From the chain check on,
   `ok` carries the outcome: once it is 0 the later stages are skipped, and control still reaches
   the shared cleanup at the end. `status` holds the exit code to use if a stage fails. */
int main(int argc, char** argv) {
  /* Has to run before any file is opened: POSIX hands out the lowest free descriptor, so with a
     standard one closed, a file opened later could take its place and receive messages or picture
     data meant for another stream. */
  const int closed = reserve_standard_descriptors();
  Options options = {0, FORMAT_NONE, 90, -1, 0};
  /* argc + 1 entries are enough for both arrays, since each positional word comes from one
     argument and each step uses up at least its effect's name. */
  char** words = calloc((size_t)argc + 1, sizeof *words);
  Step* steps = calloc((size_t)argc + 1, sizeof *steps);
  if (!words || !steps) {
    error("not enough memory");
    return EXIT_FAILURE;
  }
  size_t positional = 0;
  const int parsed = parse_options(argc, argv, &options, words, &positional);
  if (parsed != PARSED) {
    free(words);
    free(steps);
    return parsed == DONE ? EXIT_SUCCESS : EXIT_USAGE;
  }
  if (positional < 3) {
    /* Indexed by the number of words present, 0 to 2: with only INPUT given, entry 1 names OUTPUT
       and EFFECT. */
    static const char* const kMissing[] = {"INPUT, OUTPUT and EFFECT", "OUTPUT and EFFECT", "EFFECT"};
    error("missing %s (usage: %s; gfxfx --help explains)", kMissing[positional], kUsage);
    free(words);
    free(steps);
    return EXIT_USAGE;
  }
  const char* input = words[0];
  const char* input_name = strcmp(input, "-") == 0 ? "standard input" : input;
  /* Bit 1 of `closed` stands for standard input and bit 2 for standard output. They matter only
     when '-' asks for that stream. */
  if ((strcmp(input, "-") == 0 && (closed & 1)) || (strcmp(words[1], "-") == 0 && (closed & 2))) {
    error("standard %s is closed", strcmp(input, "-") == 0 && (closed & 1) ? "input" : "output");
    free(words);
    free(steps);
    return EXIT_USAGE;
  }
  const size_t count = parse_chain(words + 2, positional - 2, steps);
  Output output;
  memset(&output, 0, sizeof output);
  Format format = FORMAT_NONE;
  /* Mistakes found up to the format check exit with 2, unless check_output sets another status.
     Once all checks pass, the default becomes EXIT_FAILURE. */
  int status = EXIT_USAGE;
  int ok = count > 0 && check_output(words[1], &output, &status);
  if (ok && !choose_format(&options, &output, &format)) {
    ok = 0;
    status = EXIT_USAGE;
  }
  if (ok) status = EXIT_FAILURE;

  Picture picture;
  /* Zeroed because free_picture runs at the end even when nothing was read. */
  memset(&picture, 0, sizeof picture);
  start_progress();
  char doing[160];
  snprintf(doing, sizeof doing, "reading %s", input_name);
  show_progress(doing);
  double start = seconds_now();
  ok = ok && read_picture(input, &picture, options.verbose, &status);
  if (ok && options.verbose) {
    char time_text[32];
    format_time(seconds_now() - start, time_text, sizeof time_text);
    clear_progress();
    fprintf(stderr, "gfxfx: read %s (%lu x %lu, %s): %s\n", input_name,
            (unsigned long)picture.width, (unsigned long)picture.height, picture.kind, time_text);
    if (picture.reduced_from_16) fprintf(stderr, "gfxfx: the 16-bit samples were reduced to 8 bits\n");
  }
  /* Still FORMAT_NONE only for a stream without --format. This must come before the transparency
     warning and the writing, which both depend on the format. */
  if (ok && format == FORMAT_NONE) format = picture.format;
  /* Opened only after the input has been read in full, so an unreadable picture never gets as far
     as touching the output. */
  ok = ok && open_output(&output, &status);
  ok = ok && apply_chain(&picture, steps, count, options.verbose);
  if (ok && format == FORMAT_JPEG && picture.alpha) {
    warning("'%s' has transparency, which JPEG cannot hold; it is dropped", input_name);
  }
  /* The name is still NULL when the effect chain was refused, as check_output was then never
     called. */
  snprintf(doing, sizeof doing, "writing %s", output.name ? output.name : "");
  show_progress(doing);
  start = seconds_now();
  if (ok) {
    ok = write_picture(&output, &picture, format, &options);
    if (ok && options.verbose) {
      char time_text[32];
      format_time(seconds_now() - start, time_text, sizeof time_text);
      clear_progress();
      fprintf(stderr, "gfxfx: wrote %s (%s, 8-bit %s): %s\n", output.name, format_name(format),
              picture.alpha && format == FORMAT_PNG ? "RGBA" : "RGB", time_text);
    }
  } else {
    /* Also reached when the output was never opened or even checked, so abandon_output must accept
       a zeroed Output. */
    abandon_output(&output);
  }
  stop_progress();
  free_picture(&picture);
  free(words);
  free(steps);
  return ok ? EXIT_SUCCESS : status;
}
