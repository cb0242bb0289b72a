/* The effect table of gfxfx and the reading of a chain from the command
 * line. Names match without regard to case; a name that matches nothing
 * gets the nearest ones as a suggestion. */
#define _POSIX_C_SOURCE 200809L

#include "effects.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gfxeffects.h"
#include "gfxfx.h"

/* These wrappers give effects with different parameters one signature, so that the table can hold
   them. Each must read the ArgValue member that belongs to the kind in its table row, because
   parse_argument fills only that one: integer for ARG_INTEGER, word for ARG_WORD, number for
   ARG_NUMBER. */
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

/* The loops over aliases stop at NULL, so even an empty list needs one. */
#define NO_ALIAS {NULL}
/* Expands to two initialisers, the argument count and the argument array. Loops go by the count,
   so the filler entries are not read. */
#define NO_ARGS 0, {{NULL, ARG_INTEGER, NULL}, {NULL, ARG_INTEGER, NULL}}
/* The macro is variadic because braces don't protect commas from the preprocessor: {"WORD",
   ARG_WORD, "..."} arrives as three arguments, and __VA_ARGS__ puts them together again. */
#define ONE_ARG(...) 1, {__VA_ARGS__, {NULL, ARG_INTEGER, NULL}}
#define PASSES_ARG {"PASSES", ARG_INTEGER, "integer, how many times it is applied; below 1: no change"}
#define COLOUR_WORD "0xRRGGBB, #RRGGBB or decimal"
/* A macro rather than a constant, so that the compiler can join it to the literals next to it in
   the softGlow row, where two strings use it. */
#define GLOW_NEEDS                                                                                        \
  "only bright areas glow: red + green + blue of at least 528 (a mean of 176) at the sample points, every " \
  "6th pixel across and down"

/* The rows are filled by position, so a new one must keep the order of the fields. Row order is
   also the order of the list and of equally near suggestions. Names and aliases must differ by
   more than case, since find_effect takes the first match. Steps keep pointers to these rows,
   which stay valid because the table is static. */
static const Effect kEffects[] = {
    {"cls", NO_ALIAS, "sets every pixel to black", NULL, NULL, NO_ARGS, ALPHA_STAYS, apply_cls},
    {"fill", NO_ALIAS, "sets every pixel to WORD", NULL, NULL, ONE_ARG({"WORD", ARG_WORD, "colour " COLOUR_WORD}),
     ALPHA_STAYS, apply_fill},
    {"colorAnd", NO_ALIAS, "ANDs every pixel with MASK (0xFFFF00 drops blue)", NULL, NULL,
     ONE_ARG({"MASK", ARG_WORD, "word, " COLOUR_WORD}), ALPHA_STAYS, apply_color_and},
    {"invert", NO_ALIAS, "inverts the red, green and blue channels", NULL, NULL, NO_ARGS, ALPHA_STAYS, apply_invert},
    {"pruneColor", NO_ALIAS, "clears the low BITS bits of every channel (posterise)", NULL, NULL,
     ONE_ARG({"BITS", ARG_INTEGER, "integer, taken mod 32; 8 or more gives black"}), ALPHA_STAYS,
     apply_prune_color},
    {"brightness", NO_ALIAS, "adds DELTA to every channel", NULL, NULL,
     ONE_ARG({"DELTA", ARG_INTEGER, "integer, limited to -127..127"}), ALPHA_STAYS, apply_brightness},
    {"contrast", NO_ALIAS, "pushes every channel away from mid-grey by ((AMOUNT + 100) / 100)^2", NULL, NULL,
     ONE_ARG({"AMOUNT", ARG_NUMBER, "number; -100 gives flat grey, large amounts a threshold at 128"}),
     ALPHA_STAYS, apply_contrast},
    {"grayscale", {"gray", "grey", "greyscale", NULL}, "replaces every pixel by the mean of its channels", NULL, NULL,
     NO_ARGS, ALPHA_STAYS, apply_grayscale},
    {"sephia", {"sepia", NULL}, "sepia tone", NULL, NULL, NO_ARGS, ALPHA_STAYS, apply_sephia},
    {"rgbNoise", NO_ALIAS, "brightens randomly picked pixels by random amounts", NULL, NULL, 2,
     {{"LEVEL", ARG_INTEGER, "integer, how often and how much; 234 or more picks every pixel"},
      {"SEED", ARG_NUMBER, "number; the same seed gives the same noise"}},
     ALPHA_STAYS, apply_rgb_noise},
    {"flipH", NO_ALIAS, "mirrors left to right", NULL, NULL, NO_ARGS, ALPHA_FLIP_H, apply_flip_h},
    {"flipV", NO_ALIAS, "mirrors top to bottom", NULL, NULL, NO_ARGS, ALPHA_FLIP_V, apply_flip_v},
    {"flipHV", NO_ALIAS, "turns the picture by 180 degrees", NULL, NULL, NO_ARGS, ALPHA_FLIP_HV, apply_flip_hv},
    {"blur", NO_ALIAS, "2 x 2 box blur, wrapping at the edges",
     "each pass moves the picture half a pixel up and to the left and mixes the right and bottom edges with "
     "the left and top ones; the alpha plane does not move with it",
     NULL, ONE_ARG(PASSES_ARG), ALPHA_STAYS, apply_blur},
    {"sharpen", NO_ALIAS, "5 x 5 sharpen, wrapping at the edges",
     "the edges are sharpened against the opposite edges; the alpha plane stays as it was", NULL,
     ONE_ARG(PASSES_ARG), ALPHA_STAYS, apply_sharpen},
    {"emboss", NO_ALIAS, "relief from each pixel's lower-right neighbour", NULL, NULL, NO_ARGS, ALPHA_STAYS,
     apply_emboss},
    {"sobelGradient", NO_ALIAS, "grey edge map after a strong contrast stretch", NULL, NULL, NO_ARGS, ALPHA_STAYS,
     apply_sobel_gradient},
    {"softGlow", NO_ALIAS, "makes bright areas glow",
     GLOW_NEEDS "; a picture with none is left as it was",
     "no sample point was bright enough; " GLOW_NEEDS,
     ONE_ARG({"SIZE", ARG_INTEGER, "integer; the glow reaches SIZE / 2 pixels, at most 255; below 1: none"}),
     ALPHA_STAYS, apply_soft_glow},
    {"monochrome", NO_ALIAS, "black-and-white halftone in 3 x 3 cells", NULL, NULL, NO_ARGS, ALPHA_STAYS,
     apply_monochrome},
};
static const size_t kEffectCount = sizeof kEffects / sizeof kEffects[0];

/* The loop ends where either string ends, and the last comparison holds only if both end there:
   "blu" against "blur" compares the terminator with 'r' and fails. The casts are needed because
   tolower is undefined for negative char values. */
static int same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
  }
  return *a == *b;
}

static const Effect* find_effect(const char* name) {
  for (size_t i = 0; i < kEffectCount; ++i) {
    if (same_name(name, kEffects[i].name)) return &kEffects[i];
    for (const char* const* alias = kEffects[i].aliases; *alias; ++alias) {
      if (same_name(name, *alias)) return &kEffects[i];
    }
  }
  return NULL;
}

/* Edit distance without regard to case, capped: names longer than the
 * buffer are never near. */
static size_t distance(const char* a, const char* b) {
  enum { kLongest = 32 };
  const size_t m = strlen(a), n = strlen(b);
  if (m >= kLongest || n >= kLongest) return kLongest;
  /* One row of the usual edit-distance table is enough. After round i, row[j] is the number of
     edits between the first i characters of a and the first j of b; before the first round that is
     j insertions. */
  size_t row[kLongest + 1];
  for (size_t j = 0; j <= n; ++j) row[j] = j;
  for (size_t i = 1; i <= m; ++i) {
    /* Holds the previous round's row[j - 1], which the inner loop has already overwritten by the
       time it is needed. */
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; ++j) {
      const size_t above = row[j];
      const int same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
      /* The cheapest of three steps wins: match or replace a character, drop one of a, or add one
         of b. Two swapped letters cost 2, as in "bulr" for "blur". */
      size_t best = diagonal + (same ? 0 : 1);
      if (above + 1 < best) best = above + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      row[j] = best;
      diagonal = above;
    }
  }
  return row[n];
}

/* Aliases count towards their effect, so "greu", one edit from "grey", leads to grayscale, which
   suggest prints under its main name. */
static size_t nearest(const Effect* e, const char* name) {
  size_t best = distance(name, e->name);
  for (const char* const* alias = e->aliases; *alias; ++alias) {
    const size_t d = distance(name, *alias);
    if (d < best) best = d;
  }
  return best;
}

/* " (did you mean softGlow?)" for the effects nearest to a mistyped name,
 * when any is near enough to be what was meant. */
static void suggest(const char* name, char* out, size_t size) {
  out[0] = '\0';
  const size_t length = strlen(name);
  /* The tolerance grows with the length of the word, because two edits to a three-letter word
     would leave little of it. */
  const size_t limit = length <= 3 ? 1 : length <= 6 ? 2 : 3;
  /* Starting one above the limit means that best ends within it only if some effect is near
     enough. Otherwise out stays empty, which report_unknown checks for. */
  size_t best = limit + 1;
  for (size_t i = 0; i < kEffectCount; ++i) {
    const size_t d = nearest(&kEffects[i], name);
    if (d < best) best = d;
  }
  if (best > limit) return;
  int used = snprintf(out, size, " (did you mean ");
  int shown = 0;
  /* A second pass names every effect that ties for nearest: "flipx" gives " (did you mean flipH or
     flipV?)". snprintf returns the length it wanted to write, so used can pass size; the check
     then ends the loop before size - used could wrap around. */
  for (size_t i = 0; i < kEffectCount && used > 0 && (size_t)used < size; ++i) {
    if (nearest(&kEffects[i], name) != best) continue;
    used += snprintf(out + used, size - (size_t)used, "%s%s", shown++ ? " or " : "", kEffects[i].name);
  }
  if (used > 0 && (size_t)used < size) snprintf(out + used, size - (size_t)used, "?)");
}

/* Text in lines of at most 79 columns under the argument lines. */
static void print_wrapped(const char* lead, const char* text) {
  /* The indent of 27 matches print_list's argument lines: 2 spaces, a 22-column field and 3 more
     spaces. */
  enum { kIndent = 27, kWidth = 79 };
  printf("%*s%s", kIndent, "", lead);
  size_t column = kIndent + strlen(lead);
  while (*text) {
    const size_t word = strcspn(text, " ");
    /* A column beyond the start means that the line already holds a word. Only then can it wrap,
       so a word too long for any line is printed on its own rather than after an empty line. The 1
       is for the space before the word. */
    if (column > kIndent + strlen(lead) && column + 1 + word > kWidth) {
      printf("\n%*s", kIndent + (int)strlen(lead), "");
      column = kIndent + strlen(lead);
    } else if (column > kIndent + strlen(lead)) {
      putchar(' ');
      ++column;
    }
    printf("%.*s", (int)word, text);
    column += word;
    text += word;
    while (*text == ' ') ++text;
  }
  putchar('\n');
}

void print_list(void) {
  puts("Effects, applied left to right (names match without regard to case):\n");
  for (size_t i = 0; i < kEffectCount; ++i) {
    const Effect* e = &kEffects[i];
    /* The longest head in the table is "rgbNoise LEVEL SEED" with 19 characters, which fits both
       this buffer and the 22-column field. A longer row must still fit the buffer, as the appends
       below don't check for it. */
    char head[64];
    int used = snprintf(head, sizeof head, "%s", e->name);
    for (int a = 0; a < e->arg_count; ++a) {
      used += snprintf(head + used, sizeof head - (size_t)used, " %s", e->args[a].name);
    }
    printf("  %-22s %s", head, e->summary);
    for (const char* const* alias = e->aliases; *alias; ++alias) {
      printf("%s%s", alias == e->aliases ? " (also: " : ", ", *alias);
    }
    if (e->aliases[0]) putchar(')');
    putchar('\n');
    for (int a = 0; a < e->arg_count; ++a) printf("  %-22s   %s: %s\n", "", e->args[a].name, e->args[a].meaning);
    if (e->notes) print_wrapped("note: ", e->notes);
  }
}

/* Shows the arguments as the user typed them, from step->text, not the parsed values, so the step
   must come from parse_chain. Output that doesn't fit is cut off at size. */
void describe_step(const Step* step, char* out, size_t size) {
  int used = snprintf(out, size, "%s", step->effect->name);
  for (int a = 0; a < step->effect->arg_count && used > 0 && (size_t)used < size; ++a) {
    used += snprintf(out + used, size - (size_t)used, " %s", step->text[a]);
  }
}

/* Returns 1 on success, 0 for text that is not an integer and -1 for one out of range; *out is
   written only on success. parse_word and parse_number follow the same scheme. */
static int parse_integer(const char* text, int32_t* out) {
  char* end;
  /* strtoll sets errno on overflow but doesn't clear it on success, so an old ERANGE would look
     like a new one. */
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  /* The first test catches text without digits, including the empty string, the second anything
     left over, as in "12px". This comes before the range check, so a long number with a letter
     behind it is reported as no integer. */
  if (end == text || *end != '\0') return 0;
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return -1;
  *out = (int32_t)value;
  return 1;
}

/* Decimal, hexadecimal after 0x, or a colour as #RRGGBB; never octal, so
 * 010 stays ten. */
static int parse_word(const char* text, uint32_t* out) {
  const char* digits = text;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits = text + 2;
    base = 16;
  } else if (text[0] == '#') {
    /* Exactly six digits must follow the #, so "#FFF" is refused instead of being read as
       0x000FFF. */
    if (strlen(text) != 7) return 0;
    digits = text + 1;
    base = 16;
  }
  /* strtoull would skip leading spaces and accept a minus sign, turning "-1" into a huge value.
     This check stops both, and a bare "0x" too. A letter in a decimal word gets past it, but ends
     the conversion early and fails the *end test. */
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
  /* strtof gives infinity both for "inf" and for "1e39", but sets ERANGE only for the second. So a
     spelt-out infinity or NaN returns -2, and an overflow goes on to the -1 below. */
  if (isnan(value) || (isinf(value) && errno != ERANGE)) return -2;
  if (isinf(value)) return -1; /* a finite number beyond the single-precision range */
  *out = value;                /* tiny numbers come out as the nearest, which is fine */
  return 1;
}

/* Parses one word by the kind of the parameter at index, which must be below arg_count, and
   reports any failure itself, so the caller only has to stop. */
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
        error("%s: %s must be a decimal or 0x hexadecimal word or #RRGGBB, not '%s'", effect->name,
              parameter->name, text);
      }
      if (status < 0) error("%s: %s %s is out of range (0 to 0xFFFFFFFF)", effect->name, parameter->name, text);
      break;
    case ARG_NUMBER:
      status = parse_number(text, &out->number);
      if (status == 0) error("%s: %s must be a number, not '%s'", effect->name, parameter->name, text);
      if (status == -1) {
        error("%s: %s %s is out of range (a single-precision number, at most about 3.4e38)", effect->name,
              parameter->name, text);
      }
      if (status == -2) error("%s: %s must be a finite number, not '%s'", effect->name, parameter->name, text);
      break;
  }
  return status == 1;
}

/* One sign and one point may precede the first digit, so "-5", ".5" and "-.5" count as numeric;
   the rest of the word is not looked at. */
static int looks_numeric(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  if (*text == '.') ++text;
  return isdigit((unsigned char)*text) != 0;
}

static void report_unknown(const char* word, const Step* steps, size_t n) {
  /* A surplus argument ends up here as an effect name: in "blur 2 3" the 3 is looked up, and
     saying that blur takes 1 argument helps more than a spelling hint. With n above 0 there is a
     finished step to refer to. */
  if (n > 0 && looks_numeric(word)) {
    const Effect* before = steps[n - 1].effect;
    error("unknown effect '%s' (%s takes %d argument%s; gfxfx --list shows every effect)", word, before->name,
          before->arg_count, before->arg_count == 1 ? "" : "s");
    return;
  }
  char hint[160];
  suggest(word, hint, sizeof hint);
  if (hint[0]) {
    error("unknown effect '%s'%s", word, hint);
  } else {
    error("unknown effect '%s' (gfxfx --list shows every effect)", word);
  }
}

/* Returns the number of steps, or 0 after reporting an error; an empty chain also gives 0, but
   without a message. Every step uses up at least the word of its name, so room for count steps is
   enough. The steps point into words, which must outlive them. */
size_t parse_chain(char** words, size_t count, Step* steps) {
  size_t n = 0;
  /* The loop header doesn't advance i; the body moves it past the name and then past each
     argument. */
  for (size_t i = 0; i < count;) {
    const Effect* effect = find_effect(words[i]);
    if (!effect) {
      report_unknown(words[i], steps, n);
      return 0;
    }
    Step* step = &steps[n];
    step->effect = effect;
    ++i;
    /* The words after a name are taken as its arguments whatever they say, so "blur invert" is
       reported as a bad PASSES, not as a missing one. */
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
    /* Counted only once all its arguments are parsed, so report_unknown finds a complete step at n
       - 1. */
    ++n;
  }
  return n;
}
