// The host layer on POSIX systems (and the browser build): C streams, POSIX
// directories, the locale's codeset for terminals and iconv for code page 932.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os.h"

namespace {

bool is_directory(FILE* stream) {
  struct stat st {};
  return fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FILE* host_open_container(const char* path) {
  FILE* stream = fopen(path, "rb");
  if (stream != nullptr && is_directory(stream)) {
    // Only ever read: a failed close loses nothing.
    static_cast<void>(fclose(std::exchange(stream, nullptr)));
  }
  return stream;
}

// fseeko takes an off_t, 64 bits wide wherever large files are supported.
int host_seek(FILE* stream, int64_t position) {
  return fseeko(stream, static_cast<off_t>(position), SEEK_SET);
}

int64_t host_file_size(FILE* stream) {
  struct stat st {};
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) {
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

MakeDirectory host_make_directory(const char* name) {
  if (mkdir(name, 0777) == 0) {
    return MakeDirectory::kMade;
  }
  // EEXIST: something already has the name.
  return errno == EEXIST ? MakeDirectory::kTaken : MakeDirectory::kFailed;
}

bool host_change_directory(const char* name) { return chdir(name) == 0; }

// Only '/' makes a path of a name here; every other byte may be part of a
// file name.
bool host_is_plain_file_name(const char* name) { return strchr(name, '/') == nullptr; }

// ---------------------------------------------------- an entry's new file

namespace {

// The run's temporary file: ".d88extract-PID-NONCE.tmp", longer than any
// entry name. The nonce, from the clock, keeps apart runs in other PID
// namespaces and whatever a killed run of the same PID left behind.
char g_temporary_name[64];
// Whether g_temporary_name may exist and is this run's: set before the file
// is created, so that an interrupt that lands as the create returns still
// removes it, and cleared once it is renamed or removed.
volatile sig_atomic_t g_temporary_live = 0;

void name_temporary() {
  timespec now{};
  static_cast<void>(clock_gettime(CLOCK_REALTIME, &now));
  const auto nonce =
      static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(now.tv_sec) << 30U);
  static_cast<void>(snprintf(g_temporary_name, sizeof g_temporary_name, ".d88extract-%ld-%08lx.tmp",
                             static_cast<long>(getpid()), nonce & 0xFFFFFFFFUL));
}

void remove_temporary_now() {
  static_cast<void>(unlink(g_temporary_name));
  g_temporary_live = 0;
}

// Only async-signal-safe calls here: unlink and raise. SA_RESETHAND has put
// back the default action, so the signal raised again, and delivered once
// this handler returns, ends the process as it would have without us.
void remove_temporary_on_signal(int signal) {
  if (g_temporary_live != 0) {
    static_cast<void>(unlink(g_temporary_name));
  }
  static_cast<void>(raise(signal));
}

}  // namespace

FILE* host_create_temporary() {
  // Another file under the name is never ours to remove: a second name
  // is tried instead, with a fresh nonce.
  constexpr int kTries = 2;
  for (int i = 0; i < kTries; ++i) {
    if (i > 0 || g_temporary_name[0] == '\0') {
      name_temporary();
    }
    g_temporary_live = 1;
    // "x" creates exclusively (O_CREAT | O_EXCL): it never follows a
    // symbolic link, dangling or not, and never opens a FIFO or a device.
    FILE* out = fopen(g_temporary_name, "wbx");
    if (out != nullptr) {
      return out;
    }
    const int error = errno;
    g_temporary_live = 0;
    if (error != EEXIST) {
      break;
    }
  }
  return nullptr;
}

void host_remove_temporary() { remove_temporary_now(); }

NameLookup host_identity_of_name(const char* name, FileIdentity& identity) {
  struct stat st {};
  if (lstat(name, &st) != 0) {
    return errno == ENOENT ? NameLookup::kNothing : NameLookup::kFailed;
  }
  identity.volume = static_cast<uint64_t>(st.st_dev);
  identity.file = static_cast<uint64_t>(st.st_ino);
  return NameLookup::kFound;
}

namespace {

// The mode, owner and group a new file of the run gets: what "wbx" creates,
// 0666 less the umask, owned by the effective user and group. A directory
// whose set-group-ID bit gives its files its own group makes them differ,
// and its files are then written anew each time. Asked once: the program
// changes none of them.
bool made_as_a_new_file(const struct stat& st) {
  static bool known = false;
  static mode_t mode = 0;
  static uid_t user = 0;
  static gid_t group = 0;
  if (!known) {
    const mode_t mask = umask(0);
    static_cast<void>(umask(mask));
    mode = static_cast<mode_t>(0666 & ~mask);
    user = geteuid();
    group = getegid();
    known = true;
  }
  return (st.st_mode & 07777) == mode && st.st_uid == user && st.st_gid == group;
}

// A regular file of one name, `length` bytes long, as a new file of the run.
bool is_own_file_of(const struct stat& st, size_t length) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= 0 &&
         static_cast<uintmax_t>(st.st_size) == length && made_as_a_new_file(st);
}

// Whether no process has the open file `fd` open for writing, and none will
// until it is closed: a read lease is refused while any process has the
// file open for writing, and holds off any that opens it so until the
// lease goes with the descriptor. The kernel tells the holder of a lease
// that another process waits for it by SIGIO, which would end the run: it
// is ignored, unless the program was given another use for it. Where the
// host has no leases (not Linux, or a file system without them), no file
// counts as unheld.
bool held_by_no_writer(int fd) {
#ifdef F_SETLEASE
  static bool sigio_ignored = false;
  if (!sigio_ignored) {
    struct sigaction before {};
    if (sigaction(SIGIO, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
      static_cast<void>(signal(SIGIO, SIG_IGN));
    }
    sigio_ignored = true;
  }
  return fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
#else
  static_cast<void>(fd);
  return false;
#endif
}

// Whether the rest of `fd` is the `length` bytes at `data`: read once, in
// pieces, up to the first that differs.
bool reads_as(int fd, const unsigned char* data, size_t length) {
  static unsigned char piece[64 * 1024];
  for (size_t at = 0; at < length;) {
    const size_t want = length - at < sizeof piece ? length - at : sizeof piece;
    const ssize_t got = read(fd, piece, want);
    if (got <= 0 || memcmp(piece, data + at, static_cast<size_t>(got)) != 0) {
      return false;
    }
    at += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool host_file_unchanged(const char* name, const unsigned char* data, size_t length,
                         FileIdentity& identity) {
  // Looked at before it is opened: a FIFO or a device node under the name is
  // never opened, and a file of another length or mode never read.
  struct stat named {};
  if (lstat(name, &named) != 0 || !is_own_file_of(named, length)) {
    return false;
  }
  // O_NOFOLLOW: a link put in its place since is not followed; O_NONBLOCK:
  // nor is a FIFO waited on.
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat opened {};
  const bool unchanged = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
                         opened.st_ino == named.st_ino && is_own_file_of(opened, length) &&
                         held_by_no_writer(fd) && reads_as(fd, data, length);
  // Only read: a failed close loses nothing. The lease goes with it.
  static_cast<void>(close(fd));
  if (unchanged) {
    identity.volume = static_cast<uint64_t>(opened.st_dev);
    identity.file = static_cast<uint64_t>(opened.st_ino);
  }
  return unchanged;
}

Install host_install_temporary(const char* name, bool replace) {
  if (!replace) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, g_temporary_name, AT_FDCWD, name, RENAME_NOREPLACE) == 0) {
      g_temporary_live = 0;
      return Install::kDone;
    }
    // EEXIST: the name is taken. EINVAL: this file system cannot rename
    // without replacing; the caller looks first instead.
    if (errno == EEXIST || errno == EINVAL) {
      return Install::kTaken;
    }
    remove_temporary_now();
    return Install::kFailed;
#else
    // No rename here leaves a taken name alone: the caller looks first.
    return Install::kTaken;
#endif
  }
  // rename replaces the name alone: a link and not its target, one name of
  // a hard-linked file, a FIFO or a device node without opening it. It
  // fails on a directory.
  if (rename(g_temporary_name, name) == 0) {
    g_temporary_live = 0;
    return Install::kDone;
  }
  remove_temporary_now();
  return Install::kFailed;
}

void host_guard_interrupts() {
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction guard {};
  guard.sa_handler = remove_temporary_on_signal;
  // sa_flags is an int, and glibc's SA_RESETHAND an unsigned constant with
  // the sign bit set.
  guard.sa_flags = static_cast<int>(SA_RESETHAND);
  static_cast<void>(sigemptyset(&guard.sa_mask));
  for (const int signal : kSignals) {
    struct sigaction before {};
    if (sigaction(signal, &guard, &before) == 0 && before.sa_handler == SIG_IGN) {
      // Started with it ignored (nohup, a shell's trap): it stays so.
      static_cast<void>(sigaction(signal, &before, nullptr));
    }
  }
}

// ------------------------------------------------------------- terminals

namespace {

// Codeset names compared the way glibc matches them: letters and digits
// only, in one case, so "UTF-8", "utf8" and "Shift_JIS", "SJIS" all match.
Terminal terminal_for_codeset(const char* codeset, size_t length) {
  constexpr size_t kLongestKnown = 10;  // "WINDOWS31J"
  char key[kLongestKnown + 1];
  size_t key_length = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = codeset[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) {
      continue;
    }
    if (key_length == kLongestKnown) {
      return Terminal::kOther;
    }
    key[key_length++] = c;
  }
  key[key_length] = '\0';
  if (strcmp(key, "UTF8") == 0) {
    return Terminal::kUtf8;
  }
  static const char* const kShiftJisNames[] = {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MS932"};
  for (const char* known : kShiftJisNames) {
    if (strcmp(key, known) == 0) {
      return Terminal::kShiftJis;
    }
  }
  return Terminal::kOther;
}

// The codeset part of a locale name, "language_TERRITORY.codeset@modifier";
// a name without one says nothing about the encoding.
Terminal terminal_for_locale_name(const char* name) {
  const char* dot = strchr(name, '.');
  if (dot == nullptr) {
    return Terminal::kOther;
  }
  ++dot;
  return terminal_for_codeset(dot, strcspn(dot, "@"));
}

}  // namespace

Terminal host_terminal_of(FILE* stream) {
  // The stream's own descriptor: a caller may have pointed stdout or
  // stderr at another file.
  if (isatty(fileno(stream)) == 0) {
    return Terminal::kNone;
  }
  // newlocale looks the user's locale up from LC_ALL, LC_CTYPE and LANG as
  // setlocale would, but into a separate object: the program stays in the
  // "C" locale.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user != static_cast<locale_t>(nullptr)) {
    const char* codeset = nl_langinfo_l(CODESET, user);
    const Terminal terminal = terminal_for_codeset(codeset, strlen(codeset));
    freelocale(user);
    return terminal;
  }
  // A locale that is named but not installed on this host still names the
  // terminal's encoding; the first variable set decides, as above.
  const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      return terminal_for_locale_name(value);
    }
  }
  return Terminal::kOther;
}

// A terminal here takes bytes in the encoding it expects; the caller has
// already put the text in it.
void host_write_text(FILE* stream, Terminal /*terminal*/, const char* text) {
  static_cast<void>(fputs(text, stream));
}

// ------------------------------------------------ a console window of its own

// No POSIX host closes a program's terminal the moment the program ends
// without the user's asking.
bool host_in_window_of_its_own() { return false; }

void host_wait_for_key() {}

bool host_full_path(const char* name, char (&path)[kLongestFullPath]) {
  if (getcwd(path, sizeof path) == nullptr) {
    return false;
  }
  if (name[0] == '\0') {
    return true;
  }
  // getcwd gives an absolute path, which ends in '/' only at the root.
  const size_t length = strlen(path);
  const char* separator = path[length - 1] == '/' ? "" : "/";
  const int written = snprintf(path + length, sizeof path - length, "%s%s", separator, name);
  return written > 0 && static_cast<size_t>(written) < sizeof path - length;
}

// ------------------------------------------------------ code page 932 names

#ifdef __EMSCRIPTEN__

// The browser edition has no terminal to show names on, so it converts
// none: leaving iconv out keeps its tables of every legacy encoding (some
// 130 KB) out of the page.
bool host_cp932_available() { return false; }

size_t host_cp932_to_utf8(const char* /*in*/, size_t /*length*/,
                          char (&/*out*/)[kLongestUtf8Character]) {
  return 0;
}

void host_close_cp932() {}

#else

namespace {

// The converter from code page 932 to UTF-8, opened at the first name that
// needs it and kept for the rest of the run. glibc names code page 932
// "CP932"; a C library without it leaves the names to be shown as ASCII.
iconv_t g_converter = nullptr;
bool g_converter_tried = false;

}  // namespace

bool host_cp932_available() {
  if (!g_converter_tried) {
    g_converter_tried = true;
    g_converter = iconv_open("UTF-8", "CP932");
  }
  // iconv_open reports failure as (iconv_t)-1.
  return reinterpret_cast<intptr_t>(g_converter) != -1;
}

size_t host_cp932_to_utf8(const char* in, size_t length, char (&out)[kLongestUtf8Character]) {
  if (length > kLongestCp932Character || !host_cp932_available()) {
    return 0;
  }
  // iconv takes its input through a pointer to non-const.
  char bytes[kLongestCp932Character];
  memcpy(bytes, in, length);
  char* in_next = bytes;
  size_t in_left = length;
  char* out_next = out;
  size_t out_left = sizeof out;
  // An earlier call may have stopped at an incomplete or invalid character:
  // start over from the initial state.
  static_cast<void>(iconv(g_converter, nullptr, nullptr, nullptr, nullptr));
  const size_t result = iconv(g_converter, &in_next, &in_left, &out_next, &out_left);
  if (result == static_cast<size_t>(-1) || in_left != 0) {
    return 0;
  }
  return sizeof out - out_left;
}

void host_close_cp932() {
  if (g_converter_tried && host_cp932_available()) {
    static_cast<void>(iconv_close(g_converter));
  }
  g_converter = nullptr;
  g_converter_tried = false;
}

#endif  // __EMSCRIPTEN__

// ---------------------------------------------------------- the command line

char** host_arguments(int& /*argc*/, char** argv) { return argv; }
