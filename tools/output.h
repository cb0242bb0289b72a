/* Where the picture goes: a regular file replaced safely, or a stream
 * (standard output, a FIFO, a device) written straight through. */
#ifndef GFXFX_OUTPUT_H
#define GFXFX_OUTPUT_H

#include <stdio.h>
#include <sys/stat.h>

typedef struct {
  const char* name;  /* as given, for messages */
  char* path;        /* the file that will be replaced, symbolic links followed */
  char* temporary;   /* beside path, while it is written */
  FILE* file;
  int streaming;     /* not a regular file: no temporary, no rename */
  int existed;
  struct stat old;   /* the replaced file's mode and group */
} Output;

/* Looks at the output before anything is read: 1 when it can be written,
 * else prints why and gives 0, with *status set to the exit status. */
int check_output(const char* name, Output* output, int* status);
/* Creates the temporary file or opens the stream. */
int open_output(Output* output, int* status);
/* Flushes, gives the new file the old one's mode and renames it into place. */
int finish_output(Output* output);
/* Removes the temporary file of a run that failed. */
void abandon_output(Output* output);
/* Makes sure descriptors 0, 1 and 2 are open, so that no file of the run
 * takes one of their numbers and gets the messages written into it; gives
 * the closed ones as bits (1 << fd), which now lead to /dev/null. */
int reserve_standard_descriptors(void);

#endif
