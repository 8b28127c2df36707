/* Fault injection for the tests on Linux: loaded into the built tool with
 * LD_PRELOAD, it makes one chosen C library call fail the way a sick host
 * makes it fail (a full disk, an I/O error, a refused permission), so that
 * the tests see the tool's error paths as a user would meet them. Written in
 * C and built without sanitizers: it only stands between the program and
 * the C library, and the sanitizer runtime of an instrumented tool calls
 * through it like any other caller.
 *
 * The environment chooses the fault:
 *   D88_FAULT_CALL   fopen, fwrite, fclose, fread, fseeko, mkdir, chdir,
 *                    unlink, rename, renameat2, lstat, open, read, fcntl or
 *                    iconv_open (fopen64, fseeko64, open64 and fcntl64 count
 *                    as fopen, fseeko, open and fcntl; "rename" counts
 *                    renameat2 too, "renameat2" it alone; open, read and
 *                    fcntl are the tool's own look at an earlier run's file,
 *                    since the C library's streams make their calls within);
 *   D88_FAULT_AT     "N": the Nth call of that function fails (from 1);
 *                    "N+": the Nth and every later one;
 *   D88_FAULT_ERRNO  the errno it fails with, by name (ENOSPC, EIO, EACCES,
 *                    ENOENT, EINVAL, EROFS, EDQUOT, ESPIPE, EXDEV) or
 *                    number; EIO if unset;
 *   D88_FAULT_MODE   optional: only streams opened by fopen with a mode that
 *                    starts with this count ("w": the output files, "r": the
 *                    container); for fopen, the mode it is called with;
 *   D88_FAULT_KEEP   for fwrite and fread: how many bytes really pass before
 *                    the call fails (a short write or read); for read, that
 *                    many bytes come back without an error (a short read);
 *                    0 if unset;
 *   D88_FAULT_RUN    optional: instead of failing the chosen call, run this
 *                    shell command just before it, in the working directory,
 *                    with the path the call was given as $1, and then make
 *                    the call: another program acting on the files at that
 *                    very moment (a link planted under the name the tool is
 *                    about to create, another run replacing a file).
 * Without D88_FAULT_CALL every call passes through unchanged.
 *
 * D88_FOLD_CASE=1 makes the working directory behave as a case-insensitive
 * file system (FAT on a USB stick, say): every plain name, one without a
 * '/', that fopen, open, rename, renameat2, lstat or unlink is given has its ASCII
 * letters put in upper case first, so "readme.txt" and "README.TXT" lead to
 * one file. It combines with a fault.
 *
 * D88_FILE_OWNER=UID makes every regular file that lstat and fstat look at
 * belong to that user, as files another user left in FILE would; the files
 * themselves stay as they are.
 * Built with _GNU_SOURCE, for RTLD_NEXT and off64_t. */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kMaxStreams = 64, kMaxMode = 8 };

/* The mode each stream was opened with, for D88_FAULT_MODE. */
static struct {
  FILE *stream;
  char mode[kMaxMode];
} g_streams[kMaxStreams];

static long g_calls;

enum { kMaxFolded = 256 };

/* `path` as the case-insensitive directory of D88_FOLD_CASE sees it, in
 * `folded`; `path` itself when folding is off or it is not a plain name. */
static const char *folded_path(const char *path, char (*folded)[kMaxFolded]) {
  const char *fold = getenv("D88_FOLD_CASE");
  if (fold == NULL || strcmp(fold, "1") != 0 || path == NULL || strchr(path, '/') != NULL ||
      strlen(path) >= kMaxFolded) {
    return path;
  }
  size_t i = 0;
  for (; path[i] != '\0'; ++i) {
    const char c = path[i];
    (*folded)[i] = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  (*folded)[i] = '\0';
  return *folded;
}

/* Stores the C library's own `name` in the function pointer at `slot`.
 * POSIX lets a dlsym result stand for a function and stored this way, without
 * a cast from an object pointer that ISO C would reject. */
static void next_symbol(const char *name, void *slot) {
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) {
    /* Nothing sensible can go on without the real call. */
    static const char kMessage[] = "fault_inject: a C library function is missing\n";
    (void)write(2, kMessage, sizeof kMessage - 1);
    abort();
  }
  void **target = slot;
  *target = symbol;
}

static int errno_from_environment(void) {
  static const struct {
    const char *name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
                {"ENOENT", ENOENT}, {"EINVAL", EINVAL}, {"EROFS", EROFS},
                {"EDQUOT", EDQUOT}, {"ESPIPE", ESPIPE}, {"EXDEV", EXDEV}};
  const char *value = getenv("D88_FAULT_ERRNO");
  if (value == NULL || value[0] == '\0') {
    return EIO;
  }
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (strcmp(value, kNames[i].name) == 0) {
      return kNames[i].value;
    }
  }
  return (int)strtol(value, NULL, 10);
}

static const char *stream_mode(const FILE *stream) {
  for (int i = 0; i < kMaxStreams; ++i) {
    if (stream != NULL && g_streams[i].stream == stream) {
      return g_streams[i].mode;
    }
  }
  return NULL;
}

static void remember_stream(FILE *stream, const char *mode) {
  for (int i = 0; i < kMaxStreams; ++i) {
    if (g_streams[i].stream == NULL) {
      g_streams[i].stream = stream;
      size_t length = 0;
      while (length < kMaxMode - 1 && mode[length] != '\0') {
        g_streams[i].mode[length] = mode[length];
        ++length;
      }
      g_streams[i].mode[length] = '\0';
      return;
    }
  }
}

static void forget_stream(const FILE *stream) {
  for (int i = 0; i < kMaxStreams; ++i) {
    if (g_streams[i].stream == stream) {
      g_streams[i].stream = NULL;
    }
  }
}

/* Runs D88_FAULT_RUN's `command` with `path` as $1 and waits for it. The
 * shell gets neither this library nor the fault's settings. */
static void run_other_program(const char *command, const char *path) {
  const int error = errno;
  const pid_t pid = fork();
  if (pid == 0) {
    static const char *const kSettings[] = {"LD_PRELOAD",    "D88_FAULT_CALL", "D88_FAULT_AT",
                                            "D88_FAULT_RUN", "D88_FAULT_MODE", "D88_FOLD_CASE",
                                            "D88_FILE_OWNER"};
    for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; ++i) {
      (void)unsetenv(kSettings[i]);
    }
    (void)execl("/bin/sh", "sh", "-c", command, "sh", path != NULL ? path : "", (char *)NULL);
    _exit(127);
  }
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  errno = error;
}

/* Whether this call of `function`, given `path`, is to fail: it is the
 * chosen function, its stream's mode (or for fopen, `mode`) matches, and
 * its number is the chosen one. Sets errno when it fails. With
 * D88_FAULT_RUN the chosen call runs that command instead and goes on. */
static int should_fail(const char *function, const char *mode, const char *path) {
  const char *chosen = getenv("D88_FAULT_CALL");
  if (chosen == NULL || strcmp(chosen, function) != 0) {
    return 0;
  }
  const char *prefix = getenv("D88_FAULT_MODE");
  if (prefix != NULL && prefix[0] != '\0' &&
      (mode == NULL || strncmp(mode, prefix, strlen(prefix)) != 0)) {
    return 0;
  }
  const char *at = getenv("D88_FAULT_AT");
  if (at == NULL) {
    return 0;
  }
  char *end = NULL;
  const long first = strtol(at, &end, 10);
  const int and_later = end != NULL && *end == '+';
  ++g_calls;
  if (g_calls == first || (and_later && g_calls > first)) {
    const char *command = getenv("D88_FAULT_RUN");
    if (command != NULL && command[0] != '\0') {
      run_other_program(command, path);
      return 0;
    }
    errno = errno_from_environment();
    return 1;
  }
  return 0;
}

static size_t kept_bytes(size_t asked) {
  const char *value = getenv("D88_FAULT_KEEP");
  const size_t keep = value != NULL ? (size_t)strtoul(value, NULL, 10) : 0;
  return keep < asked ? keep : asked;
}

/* The interposers take the C library's declarations, whose parameters have
 * reserved names; this file keeps its own. */
/* NOLINTBEGIN(readability-inconsistent-declaration-parameter-name) */

typedef FILE *open_function(const char *, const char *);

static FILE *open_stream(const char *name, const char *path, const char *mode) {
  char folded[kMaxFolded];
  const char *opened = folded_path(path, &folded);
  if (should_fail("fopen", mode, opened)) {
    return NULL;
  }
  open_function *real = NULL;
  next_symbol(name, &real);
  FILE *stream = real(opened, mode);
  if (stream != NULL) {
    remember_stream(stream, mode);
  }
  return stream;
}

FILE *fopen(const char *path, const char *mode) { return open_stream("fopen", path, mode); }

FILE *fopen64(const char *path, const char *mode) { return open_stream("fopen64", path, mode); }

size_t fwrite(const void *data, size_t size, size_t count, FILE *stream) {
  typedef size_t function(const void *, size_t, size_t, FILE *);
  function *real = NULL;
  next_symbol("fwrite", &real);
  if (size != 0 && should_fail("fwrite", stream_mode(stream), NULL)) {
    const int error = errno;
    const size_t kept = kept_bytes(size * count) / size;
    const size_t written = kept > 0 ? real(data, size, kept, stream) : 0;
    errno = error;
    return written;
  }
  return real(data, size, count, stream);
}

size_t fread(void *data, size_t size, size_t count, FILE *stream) {
  typedef size_t function(void *, size_t, size_t, FILE *);
  function *real = NULL;
  next_symbol("fread", &real);
  if (size != 0 && should_fail("fread", stream_mode(stream), NULL)) {
    const int error = errno;
    const size_t kept = kept_bytes(size * count) / size;
    const size_t got = kept > 0 ? real(data, size, kept, stream) : 0;
    errno = error;
    return got;
  }
  return real(data, size, count, stream);
}

/* A failing close still closes the stream, as the C library's does: the
 * data went to the host, and only the report of it failed, as a network
 * file system or a full quota may report a write error only at close. */
int fclose(FILE *stream) {
  typedef int function(FILE *);
  function *real = NULL;
  next_symbol("fclose", &real);
  const int fail = should_fail("fclose", stream_mode(stream), NULL);
  const int error = errno;
  forget_stream(stream);
  const int result = real(stream);
  if (fail) {
    errno = error;
    return EOF;
  }
  return result;
}

int fseeko(FILE *stream, off_t offset, int whence) {
  typedef int function(FILE *, off_t, int);
  if (should_fail("fseeko", stream_mode(stream), NULL)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("fseeko", &real);
  return real(stream, offset, whence);
}

int fseeko64(FILE *stream, off64_t offset, int whence) {
  typedef int function(FILE *, off64_t, int);
  if (should_fail("fseeko", stream_mode(stream), NULL)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("fseeko64", &real);
  return real(stream, offset, whence);
}

int mkdir(const char *path, mode_t mode) {
  typedef int function(const char *, mode_t);
  if (should_fail("mkdir", NULL, path)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("mkdir", &real);
  return real(path, mode);
}

int chdir(const char *path) {
  typedef int function(const char *);
  if (should_fail("chdir", NULL, path)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("chdir", &real);
  return real(path);
}

int unlink(const char *path) {
  typedef int function(const char *);
  if (should_fail("unlink", NULL, path)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("unlink", &real);
  char folded[kMaxFolded];
  return real(folded_path(path, &folded));
}

int rename(const char *from, const char *to) {
  typedef int function(const char *, const char *);
  if (should_fail("rename", NULL, to)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("rename", &real);
  char folded_from[kMaxFolded];
  char folded_to[kMaxFolded];
  return real(folded_path(from, &folded_from), folded_path(to, &folded_to));
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags) {
  typedef int function(int, const char *, int, const char *, unsigned int);
  if (should_fail("renameat2", NULL, to) || should_fail("rename", NULL, to)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("renameat2", &real);
  char folded_from[kMaxFolded];
  char folded_to[kMaxFolded];
  return real(from_dir, folded_path(from, &folded_from), to_dir, folded_path(to, &folded_to),
              flags);
}

/* Gives a regular file of `mode` the owner D88_FILE_OWNER names, if any. */
static void set_owner(mode_t mode, uid_t *owner) {
  const char *told = getenv("D88_FILE_OWNER");
  if (told != NULL && told[0] != '\0' && S_ISREG(mode)) {
    *owner = (uid_t)strtoul(told, NULL, 10);
  }
}

int lstat(const char *path, struct stat *st) {
  typedef int function(const char *, struct stat *);
  if (should_fail("lstat", NULL, path)) {
    return -1;
  }
  function *real = NULL;
  next_symbol("lstat", &real);
  char folded[kMaxFolded];
  const int result = real(folded_path(path, &folded), st);
  if (result == 0) {
    set_owner(st->st_mode, &st->st_uid);
  }
  return result;
}

int fstat(int fd, struct stat *st) {
  typedef int function(int, struct stat *);
  function *real = NULL;
  next_symbol("fstat", &real);
  const int result = real(fd, st);
  if (result == 0) {
    set_owner(st->st_mode, &st->st_uid);
  }
  return result;
}

int fstat64(int fd, struct stat64 *st) {
  typedef int function(int, struct stat64 *);
  function *real = NULL;
  next_symbol("fstat64", &real);
  const int result = real(fd, st);
  if (result == 0) {
    set_owner(st->st_mode, &st->st_uid);
  }
  return result;
}

typedef int open_call(const char *, int, ...);

static int open_file(const char *name, const char *path, int flags, va_list rest) {
  /* The mode comes only with a file to create. */
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(rest, int) : 0;
  char folded[kMaxFolded];
  const char *opened = folded_path(path, &folded);
  if (should_fail("open", NULL, opened)) {
    return -1;
  }
  open_call *real = NULL;
  next_symbol(name, &real);
  return real(opened, flags, mode);
}

int open(const char *path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_file("open", path, flags, rest);
  va_end(rest);
  return fd;
}

int open64(const char *path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_file("open64", path, flags, rest);
  va_end(rest);
  return fd;
}

ssize_t read(int fd, void *data, size_t size) {
  typedef ssize_t function(int, void *, size_t);
  function *real = NULL;
  next_symbol("read", &real);
  if (size != 0 && should_fail("read", NULL, NULL)) {
    const int error = errno;
    const size_t kept = kept_bytes(size);
    if (kept > 0) {
      return real(fd, data, kept);
    }
    errno = error;
    return -1;
  }
  return real(fd, data, size);
}

/* Every fcntl command the tool gives takes an int or nothing. */
typedef int fcntl_call(int, int, ...);

static int control(const char *name, int fd, int command, va_list rest) {
  const int argument = va_arg(rest, int);
  if (should_fail("fcntl", NULL, NULL)) {
    return -1;
  }
  fcntl_call *real = NULL;
  next_symbol(name, &real);
  return real(fd, command, argument);
}

int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  const int result = control("fcntl", fd, command, rest);
  va_end(rest);
  return result;
}

int fcntl64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  const int result = control("fcntl64", fd, command, rest);
  va_end(rest);
  return result;
}

iconv_t iconv_open(const char *to, const char *from) {
  typedef iconv_t function(const char *, const char *);
  if (should_fail("iconv_open", NULL, NULL)) {
    return (iconv_t)-1; /* NOLINT(performance-no-int-to-ptr): iconv_open's failure value */
  }
  function *real = NULL;
  next_symbol("iconv_open", &real);
  return real(to, from);
}

/* NOLINTEND(readability-inconsistent-declaration-parameter-name) */
