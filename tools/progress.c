/* The progress line is written from a timer signal so that a single long
 * step (blur 100000) shows too; the handler only calls write(2) on a line
 * that is complete whenever the signal can arrive. */
#define _POSIX_C_SOURCE 200809L

#include "progress.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

static char g_line[160];
static volatile size_t g_length;
static volatile sig_atomic_t g_enabled;
static volatile sig_atomic_t g_due;   /* the first second is over */
static volatile sig_atomic_t g_shown; /* the line is on the terminal */

static void put_line(void) {
  if (g_length > 0 && write(STDERR_FILENO, g_line, g_length) > 0) g_shown = 1;
}

static void on_timer(int signal_number) {
  (void)signal_number;
  g_due = 1;
  put_line();
}

static void hold_timer(sigset_t* previous) {
  sigset_t timer;
  sigemptyset(&timer);
  sigaddset(&timer, SIGALRM);
  sigprocmask(SIG_BLOCK, &timer, previous);
}

void start_progress(void) {
  if (!isatty(STDERR_FILENO)) return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_timer;
  action.sa_flags = SA_RESTART; /* reads and writes of the pictures go on */
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, NULL);
  struct itimerval after_a_second = {{0, 0}, {1, 0}};
  g_enabled = 1;
  setitimer(ITIMER_REAL, &after_a_second, NULL);
}

void show_progress(const char* text) {
  if (!g_enabled) return;
  sigset_t previous;
  hold_timer(&previous);
  const int used = snprintf(g_line, sizeof g_line, "\rgfxfx: %s\033[K", text);
  g_length = used < 0 ? 0 : (size_t)used < sizeof g_line ? (size_t)used : sizeof g_line - 1;
  if (g_due) put_line();
  sigprocmask(SIG_SETMASK, &previous, NULL);
}

void clear_progress(void) {
  if (!g_enabled) return;
  sigset_t previous;
  hold_timer(&previous);
  if (g_shown && write(STDERR_FILENO, "\r\033[K", 4) > 0) g_shown = 0;
  sigprocmask(SIG_SETMASK, &previous, NULL);
}

void stop_progress(void) {
  if (!g_enabled) return;
  struct itimerval off = {{0, 0}, {0, 0}};
  setitimer(ITIMER_REAL, &off, NULL);
  clear_progress();
  g_length = 0;
  g_enabled = 0;
}
