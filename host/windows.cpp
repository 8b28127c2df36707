// The host layer on Windows: Unicode paths and file names through the wide
// API, consoles written as UTF-16, and code page 932 converted by Windows
// itself, so that Japanese names read right whatever the system's code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "os.h"

namespace {

constexpr unsigned kCodePage932 = 932;

// The longest path the wide API takes, in UTF-16 units and a NUL; in UTF-8
// each unit takes at most three bytes.
constexpr int kLongestPath = 32767 + 1;
constexpr int kLongestUtf8Path = 3 * kLongestPath;

// Entry names are at most 12 bytes; each byte becomes at most one UTF-16
// unit. Longer names than this buffer are not created.
constexpr size_t kLongestName = 260;

// What a byte that forms no code page 932 character becomes in a file name:
// U+FFFD REPLACEMENT CHARACTER, the usual mark of an undecodable byte, which
// every Windows file system takes in a name.
constexpr wchar_t kUndecodable = 0xFFFD;

// `utf8` as UTF-16 in `wide`; false when it is no valid UTF-8 or too long.
bool widen_utf8(const char* utf8, wchar_t (&wide)[kLongestPath]) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, kLongestPath) > 0;
}

// One code page 932 character of `length` bytes as UTF-16; false when the
// bytes are not exactly one character.
bool decode_character(const char* in, int length, wchar_t* out) {
  // MB_ERR_INVALID_CHARS: a byte that forms no character fails the call
  // instead of coming back as the default character.
  return MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, in, length, out, 1) == 1;
}

// The entry name's stored bytes as the code page 932 characters they form,
// in UTF-16. A byte that forms no character, alone or with the next one (a
// lead byte at the end or just before the dot, say), becomes kUndecodable,
// so such a name still gets its file. False only for a name too long to
// hold.
bool decode_name(const char* name, wchar_t (&wide)[kLongestName + 1]) {
  size_t units = 0;
  for (size_t i = 0; name[i] != '\0'; ++units) {
    if (units == kLongestName) {
      return false;
    }
    if (decode_character(name + i, 1, wide + units)) {
      i += 1;
    } else if (name[i + 1] != '\0' && decode_character(name + i, 2, wide + units)) {
      i += 2;
    } else {
      wide[units] = kUndecodable;
      i += 1;
    }
  }
  wide[units] = L'\0';
  return true;
}

// Windows opens a device instead of a file for these names, in any case and
// whatever follows a dot ("nul.txt" too, and "CON." since trailing dots are
// dropped): the data would go to the console, a port or nowhere.
bool is_device_name(const wchar_t* name) {
  constexpr size_t kLongestDevice = 7;  // "CONOUT$"
  const size_t base_length = wcscspn(name, L".");
  if (base_length > kLongestDevice) {
    return false;
  }
  wchar_t base[kLongestDevice + 1];
  for (size_t i = 0; i < base_length; ++i) {
    const wchar_t c = name[i];
    base[i] = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  }
  base[base_length] = L'\0';
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$",
                                            L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (wcscmp(base, device) == 0) {
      return true;
    }
  }
  // COM0 to COM9 and LPT0 to LPT9.
  return base_length == 4 && (wcsncmp(base, L"COM", 3) == 0 || wcsncmp(base, L"LPT", 3) == 0) &&
         base[3] >= L'0' && base[3] <= L'9';
}

// Whether a decoded name names a file directly in the working directory.
// '\' and '/' separate directories, ':' marks a drive or a stream, and the
// rest are characters Windows never allows in a file name.
bool is_plain_wide_name(const wchar_t* name) {
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c < 0x20 || wcschr(L"\\/:*?\"<>|", *c) != nullptr) {
      return false;
    }
  }
  return !is_device_name(name);
}

// A C stream for writing over a file handle; null (and the handle closed)
// when the runtime cannot make one.
FILE* stream_for(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    static_cast<void>(_close(fd));
  }
  return stream;
}

// Creates `name` only when nothing has it. FILE_FLAG_OPEN_REPARSE_POINT:
// a reparse point (a symbolic link, a junction) is never followed.
HANDLE create_new(const wchar_t* name) {
  return CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

FILE* host_open_container(const char* path) {
  static wchar_t wide[kLongestPath];
  // A path that is no UTF-8 did not come from host_arguments; it is taken in
  // the system's code page, as the C runtime would.
  FILE* stream = widen_utf8(path, wide) ? _wfopen(wide, L"rb") : fopen(path, "rb");
  if (stream == nullptr) {
    return nullptr;
  }
  struct _stat64 st {};
  if (_fstat64(_fileno(stream), &st) == 0 && (st.st_mode & _S_IFDIR) != 0) {
    static_cast<void>(fclose(stream));
    return nullptr;
  }
  return stream;
}

int host_seek(FILE* stream, int64_t position) { return _fseeki64(stream, position, SEEK_SET); }

// The output directory's names are ASCII ("FILE", ".."), the same in every
// code page.
bool host_make_directory(const char* name) { return _mkdir(name) == 0; }

bool host_change_directory(const char* name) { return _chdir(name) == 0; }

bool host_is_plain_file_name(const char* name) {
  wchar_t wide[kLongestName + 1];
  return decode_name(name, wide) && is_plain_wide_name(wide);
}

FILE* host_create_file(const char* name) {
  wchar_t wide[kLongestName + 1];
  if (!decode_name(name, wide)) {
    return nullptr;
  }
  HANDLE handle = create_new(wide);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    // DeleteFileW removes a symbolic link itself, never its target, and one
    // name of a hard-linked file; it fails on a directory or a directory
    // link, and then so does the second try.
    static_cast<void>(DeleteFileW(wide));
    handle = create_new(wide);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return stream_for(handle);
}

// ------------------------------------------------------------- terminals

namespace {

// The console handle behind `stream`, or null when it goes to no console.
// GetConsoleMode succeeds only for a console handle; _isatty alone would
// also accept other character devices such as NUL.
HANDLE console_of(FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode = 0;
  if (handle == -1 || GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) == 0) {
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Terminal host_terminal_of(FILE* stream) {
  return console_of(stream) != nullptr ? Terminal::kUtf8 : Terminal::kNone;
}

void host_write_text(FILE* stream, Terminal terminal, const char* text) {
  const HANDLE console = terminal == Terminal::kNone ? nullptr : console_of(stream);
  if (console == nullptr) {
    static_cast<void>(fputs(text, stream));
    // The C runtime may hold a redirected standard error back in a buffer;
    // a message goes out at once, after the listing lines before it.
    if (stream == stderr) {
      static_cast<void>(fflush(stream));
    }
    return;
  }
  // A line of the tool is short; a longer text is written in pieces. Each
  // "\n" becomes "\r\n", as in a text stream.
  constexpr int kChunk = 256;
  wchar_t wide[2 * kChunk];
  static_cast<void>(fflush(stream));
  const char* next = text;
  while (*next != '\0') {
    // Cut only before a byte that starts a UTF-8 character.
    int length = 0;
    while (next[length] != '\0' &&
           (length < kChunk || (static_cast<unsigned char>(next[length]) & 0xC0) == 0x80)) {
      ++length;
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, next, length, wide, kChunk + 4);
    wchar_t lines[4 * kChunk + 8];
    int count = 0;
    for (int i = 0; i < units; ++i) {
      if (wide[i] == L'\n') {
        lines[count++] = L'\r';
      }
      lines[count++] = wide[i];
    }
    DWORD written = 0;
    static_cast<void>(WriteConsoleW(console, lines, static_cast<DWORD>(count), &written, nullptr));
    next += length;
  }
}

// ------------------------------------------------------ code page 932 names

// Windows converts from code page 932 in every installation.
bool host_cp932_available() { return true; }

size_t host_cp932_to_utf8(const char* in, size_t length, char (&out)[kLongestUtf8Character]) {
  wchar_t wide;
  if (length > kLongestCp932Character || !decode_character(in, static_cast<int>(length), &wide)) {
    return 0;
  }
  const int written =
      WideCharToMultiByte(CP_UTF8, 0, &wide, 1, out, static_cast<int>(sizeof out), nullptr, nullptr);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

void host_close_cp932() {}

// ---------------------------------------------------------- the command line

char** host_arguments(int argc, char** argv) {
  // The tool works only with a command line of one argument; any other is
  // answered with the usage line, which names the program as the C runtime
  // gave it.
  if (argc != 2) {
    return argv;
  }
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return argv;
  }
  static char path[kLongestUtf8Path];
  static char* arguments[3];
  const bool converted =
      count == 2 &&
      WideCharToMultiByte(CP_UTF8, 0, wide[1], -1, path, kLongestUtf8Path, nullptr, nullptr) > 0;
  LocalFree(wide);
  if (!converted) {
    return argv;
  }
  arguments[0] = argv[0];
  arguments[1] = path;
  arguments[2] = nullptr;
  return arguments;
}
