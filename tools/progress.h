/* The one-line progress of a long run on a terminal: nothing shows during
 * the first second, then the step that is running, rewritten in place. */
#ifndef GFXFX_PROGRESS_H
#define GFXFX_PROGRESS_H

void start_progress(void);
/* The step now running, as it should read ("[3/5] softGlow 510"). */
void show_progress(const char* text);
/* Takes the line away so that a message can be printed in its place. */
void clear_progress(void);
void stop_progress(void);

#endif
