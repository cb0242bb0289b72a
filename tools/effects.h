/* The effects gfxfx offers, their arguments, and reading a chain of them
 * from the command line. */
#ifndef GFXFX_EFFECTS_H
#define GFXFX_EFFECTS_H

#include <stddef.h>
#include <stdint.h>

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
  const char* aliases[4]; /* other accepted names, NULL-terminated */
  const char* summary;
  const char* notes; /* what it takes to show anything, and other surprises, or NULL */
  const char* unchanged; /* why a run may change nothing, for -v, or NULL */
  int arg_count;
  Parameter args[2];
  AlphaMove alpha;
  void (*apply)(const ArgValue* args);
} Effect;

typedef struct {
  const Effect* effect;
  ArgValue args[2];
  const char* text[2];
} Step;

/* Reads the effects and their arguments from words[0..count). Returns the
 * number of steps, or 0 after printing what is wrong. */
size_t parse_chain(char** words, size_t count, Step* steps);
void print_list(void);
/* "softGlow 60", for messages. */
void describe_step(const Step* step, char* out, size_t size);

#endif
