/* A regular output file is written to a temporary file beside it and renamed
 * over it, so readers of that name see the old file or the whole new one.
 * The temporary file is private while it is written and gets the old file's
 * mode (or the usual mode of a new file) just before the rename. Every way
 * the run can stop removes it: the error paths do, and so do the handlers
 * of the stop signals and of SIGPIPE (a closed standard error or output). */
#define _DEFAULT_SOURCE /* realpath with a NULL buffer */
#define _POSIX_C_SOURCE 200809L

#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "gfxfx.h"

static char* volatile g_temporary_path;

static void remove_temporary_and_stop(int signal_number) {
  char* path = g_temporary_path;
  if (path) unlink(path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

static const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
enum { kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0] };

static void catch_stop_signals(void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &action, NULL);
}

int reserve_standard_descriptors(void) {
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      closed |= 1 << fd;
      const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) close(null); /* only the lowest free number is wanted */
    }
  }
  return closed;
}

/* The file a chain of symbolic links ends at, even when it does not exist
 * yet; NULL after a message when the chain cannot be followed. */
static char* follow_links(const char* name) {
  char* path = strdup(name);
  for (int hops = 0; path; ++hops) {
    struct stat status;
    if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    if (hops == 40) {
      error("cannot write '%s': %s", name, strerror(ELOOP));
      break;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length < 0) {
      error("cannot write '%s': %s", name, strerror(errno));
      break;
    }
    target[length] = '\0';
    const char* slash = strrchr(path, '/');
    const size_t directory = target[0] == '/' || !slash ? 0 : (size_t)(slash - path) + 1;
    char* next = malloc(directory + (size_t)length + 1);
    if (!next) break;
    memcpy(next, path, directory);
    memcpy(next + directory, target, (size_t)length + 1);
    free(path);
    path = next;
  }
  free(path);
  return NULL;
}

int check_output(const char* name, Output* output, int* status) {
  memset(output, 0, sizeof *output);
  output->name = name;
  *status = EXIT_FAILURE;
  if (strcmp(name, "-") == 0) {
    output->streaming = 1;
    if (isatty(STDOUT_FILENO)) {
      error("standard output is a terminal; give an output file or send the picture into a pipe");
      *status = EXIT_USAGE;
      return 0;
    }
    return 1;
  }
  if (stat(name, &output->old) != 0) {
    /* A new file, maybe at the end of a dangling link. */
    output->path = follow_links(name);
    return output->path != NULL;
  }
  if (S_ISDIR(output->old.st_mode)) {
    error("cannot write '%s': it is a directory", name);
    return 0;
  }
  output->streaming = !S_ISREG(output->old.st_mode);
  output->existed = !output->streaming;
  /* A stream is opened by the name given (/dev/stdout leads to a pipe that
     has no path); a regular file is replaced where its links end. */
  output->path = output->streaming ? strdup(name) : realpath(name, NULL);
  if (!output->path) {
    error("cannot write '%s': %s", name, strerror(errno));
    return 0;
  }
  /* Refused as opening it for writing would refuse it, before any work;
     nothing is written to it here. */
  if (output->existed && access(output->path, W_OK) != 0) {
    error("cannot write '%s': %s", name, strerror(errno));
    return 0;
  }
  return 1;
}

static int open_stream(Output* output, int* status) {
  const int fd = output->path ? open(output->path, O_WRONLY | O_NOCTTY) : dup(STDOUT_FILENO);
  if (fd < 0) {
    error("cannot write '%s': %s", output->name, strerror(errno));
    return 0;
  }
  if (isatty(fd)) {
    close(fd);
    error("'%s' is a terminal; give an output file or send the picture into a pipe", output->name);
    *status = EXIT_USAGE;
    return 0;
  }
  output->file = fdopen(fd, "wb");
  if (!output->file) {
    close(fd);
    error("cannot write '%s': %s", output->name, strerror(errno));
    return 0;
  }
  catch_stop_signals(remove_temporary_and_stop); /* no file to remove; SIGPIPE ends the run as usual */
  return 1;
}

/* The file is made before the effects run, so a chain that cannot be
 * written fails at once instead of after all its work. */
int open_output(Output* output, int* status) {
  *status = EXIT_FAILURE;
  if (output->streaming) return open_stream(output, status);
  const char* path = output->path;
  const char* slash = strrchr(path, '/');
  const size_t directory_length = slash ? (size_t)(slash - path) + 1 : 0;
  const size_t size = strlen(path) + 16;
  output->temporary = malloc(size);
  if (!output->temporary) {
    error("not enough memory to write '%s'", output->name);
    return 0;
  }
  snprintf(output->temporary, size, "%.*s.%s.XXXXXX", (int)directory_length, path, path + directory_length);
  /* A stop signal between creating the file and catching the signals would
     leave the file behind: hold them until the handler knows its name. */
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int i = 0; i < kStopSignalCount; ++i) sigaddset(&stops, kStopSignals[i]);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  const int fd = mkstemp(output->temporary); /* mode 0600: nobody else reads it half-written */
  const int created_errno = errno;
  if (fd >= 0) {
    g_temporary_path = output->temporary;
    catch_stop_signals(remove_temporary_and_stop);
  }
  sigprocmask(SIG_SETMASK, &previous, NULL);
  if (fd < 0) {
    error("cannot write '%s': %s", output->name, strerror(created_errno));
    free(output->temporary);
    output->temporary = NULL;
    return 0;
  }
  output->file = fdopen(fd, "wb");
  if (!output->file) {
    close(fd);
    error("cannot write '%s': %s", output->name, strerror(errno));
    abandon_output(output);
    return 0;
  }
  return 1;
}

/* The replaced file's mode, and its group where the user may set it; set-id
 * bits are not carried over to new content. A new file gets 0666 less the
 * umask, as any program's new file. */
static void give_final_mode(const Output* output, int fd) {
  if (!output->existed) {
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    return;
  }
  (void)fchown(fd, (uid_t)-1, output->old.st_gid);
  (void)fchmod(fd, output->old.st_mode & 01777);
}

/* Lets go of a finished or abandoned output's temporary name, signal
   handlers and path. */
static void forget_output(Output* output) {
  g_temporary_path = NULL;
  free(output->temporary);
  output->temporary = NULL;
  catch_stop_signals(SIG_DFL);
  free(output->path);
  output->path = NULL;
}

void abandon_output(Output* output) {
  if (output->file) fclose(output->file);
  output->file = NULL;
  if (output->temporary) unlink(output->temporary);
  forget_output(output);
}

int finish_output(Output* output) {
  const char* reason = NULL;
  if (fflush(output->file) != 0) reason = strerror(errno);
  if (!reason && !output->streaming) {
    const int fd = fileno(output->file);
    if (fsync(fd) != 0) reason = strerror(errno);
    if (!reason) give_final_mode(output, fd);
  }
  if (!reason) {
    FILE* file = output->file;
    output->file = NULL;
    if (fclose(file) != 0) reason = strerror(errno);
  }
  if (!reason && !output->streaming && rename(output->temporary, output->path) != 0) reason = strerror(errno);
  if (reason) {
    error("cannot write '%s': %s", output->name, reason);
    abandon_output(output);
    return 0;
  }
  forget_output(output);
  return 1;
}
