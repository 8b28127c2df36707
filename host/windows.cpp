// The host layer on Windows: Unicode paths and file names through the wide
// API, consoles written as UTF-16, and code page 932 converted by Windows
// itself, so that Japanese names read right whatever the system's code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h and tlhelp32.h need the declarations of windows.h first.
#include <shellapi.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "os.h"
#include "windows_seam.h"

namespace {

constexpr unsigned kCodePage932 = 932;

// The longest path the wide API takes, in UTF-16 units and a NUL.
constexpr int kLongestPath = 32767 + 1;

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
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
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
// rest are characters Windows never allows in a file name. Windows drops a
// name's trailing dots and spaces ("AB." opens "AB"), so such a name would
// reach another entry's file; through the "\\?\" paths used here it would
// instead make a file that most programs cannot open. Either way it fails.
bool is_plain_wide_name(const wchar_t* name) {
  const size_t length = wcslen(name);
  if (length == 0 || name[length - 1] == L'.' || name[length - 1] == L' ') {
    return false;
  }
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c < 0x20 || wcschr(L"\\/:*?\"<>|", *c) != nullptr) {
      return false;
    }
  }
  return !is_device_name(name);
}

// ------------------------------------------------------------------ paths
//
// Every file is reached by its full path with the "\\?\" prefix, which
// lifts the 260-character limit of relative paths (MAX_PATH) without
// asking the user to change a registry setting. The prefix also turns off
// Windows' own rewriting of names, so the rules it used to apply, such as
// dropping trailing dots, are the tool's to enforce (is_plain_wide_name).
// A directory entered through host_change_directory (FILE) is therefore
// kept here as such a path, however long; the process's own working
// directory stays where it is, and is the working directory again once
// that one is left.

// "\\?\C:\..." or "\\?\UNC\server\share\..." of the working directory,
// without a trailing separator except at a drive's root.
wchar_t g_directory[kLongestPath];
// How many directories deep host_change_directory has gone from the
// process's working directory; at 0, g_directory is read from it afresh.
int g_entered = 0;

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";
constexpr wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";
constexpr size_t kExtendedPrefixLength = 4;  // "\\?\"
constexpr size_t kUncPrefixLength = 2;       // "\\" of "\\server\share"

// `full`, a full path as GetFullPathNameW or GetCurrentDirectoryW gives it,
// with the "\\?\" prefix; a path that already names a device or has the
// prefix ("\\.\", "\\?\") stays as it is. False when it does not fit.
bool extended_path(const wchar_t* full, wchar_t (&out)[kLongestPath]) {
  const wchar_t* prefix = L"";
  const wchar_t* rest = full;
  if (wcsncmp(full, L"\\\\?\\", kExtendedPrefixLength) == 0 ||
      wcsncmp(full, L"\\\\.\\", kExtendedPrefixLength) == 0) {
    // Already an extended or a device path.
  } else if (wcsncmp(full, L"\\\\", kUncPrefixLength) == 0) {
    prefix = kExtendedUncPrefix;
    rest = full + kUncPrefixLength;
  } else if (full[0] != L'\0' && full[1] == L':') {
    prefix = kExtendedPrefix;
  }
  const size_t prefix_length = wcslen(prefix);
  const size_t rest_length = wcslen(rest);
  if (prefix_length + rest_length >= kLongestPath) {
    return false;
  }
  wmemcpy(out, prefix, prefix_length);
  wmemcpy(out + prefix_length, rest, rest_length + 1);
  return true;
}

// Whether g_directory holds the working directory.
bool directory_known() {
  if (g_entered > 0) {
    return true;
  }
  static wchar_t current[kLongestPath];
  const DWORD length = GetCurrentDirectoryW(kLongestPath, current);
  if (length == 0 || length >= kLongestPath || !extended_path(current, g_directory)) {
    g_directory[0] = L'\0';
    return false;
  }
  // "C:\" keeps its separator; no other directory has one at its end.
  const size_t end = wcslen(g_directory);
  if (end > 1 && g_directory[end - 1] == L'\\' && g_directory[end - 2] != L':') {
    g_directory[end - 1] = L'\0';
  }
  return true;
}

// The full path of `name` in the working directory; false when it does not
// fit.
bool path_of(const wchar_t* name, wchar_t (&path)[kLongestPath]) {
  if (!directory_known()) {
    return false;
  }
  const size_t directory_length = wcslen(g_directory);
  const bool separator = g_directory[directory_length - 1] != L'\\';
  const size_t name_length = wcslen(name);
  if (directory_length + 1 + name_length >= kLongestPath) {
    return false;
  }
  wmemcpy(path, g_directory, directory_length);
  size_t at = directory_length;
  if (separator) {
    path[at++] = L'\\';
  }
  wmemcpy(path + at, name, name_length + 1);
  return true;
}

// The output directory's names are ASCII ("FILE", ".."), the same in every
// code page.
bool path_of_ascii(const char* name, wchar_t (&path)[kLongestPath]) {
  wchar_t wide[kLongestName + 1];
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, kLongestName + 1) > 0 &&
         path_of(wide, path);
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

// ------------------------------------------------------- the download mark
//
// A file downloaded from the web carries the Mark of the Web, its
// "Zone.Identifier" stream, and Windows warns before it runs such a file. A
// disk's batch files and scripts are as foreign as the container they came
// in, so every file written from a marked container gets the same mark.

constexpr wchar_t kMarkStream[] = L":Zone.Identifier";

// The container's mark stream, when it has one on a volume with streams.
wchar_t g_container_mark[kLongestPath];
bool g_container_marked = false;

bool has_named_streams(HANDLE file) {
  DWORD flags = 0;
  return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) !=
             0 &&
         (flags & FILE_NAMED_STREAMS) != 0;
}

// `path` and its mark stream's name in `mark`; false when it does not fit.
bool mark_of(const wchar_t* path, wchar_t (&mark)[kLongestPath]) {
  const size_t length = wcslen(path);
  if (length + wcslen(kMarkStream) >= kLongestPath) {
    return false;
  }
  wmemcpy(mark, path, length);
  wcscpy(mark + length, kMarkStream);
  return true;
}

// Notes whether the container at `path` (its stream `stream`) is marked.
void look_for_mark(const wchar_t* path, FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  g_container_marked = false;
  if (handle == INVALID_HANDLE_VALUE || !has_named_streams(handle) ||
      !mark_of(path, g_container_mark)) {
    return;
  }
  const HANDLE mark = CreateFileW(g_container_mark, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  g_container_marked = mark != INVALID_HANDLE_VALUE;
  if (g_container_marked) {
    CloseHandle(mark);
  }
}

// Copies the container's mark onto the new file at `path` (open as
// `file`). A volume without streams (FAT, exFAT) holds no mark, as when
// Explorer extracts a zip there; elsewhere a mark that cannot be copied
// fails the file.
bool copy_mark(const wchar_t* path, HANDLE file) {
  if (!g_container_marked || !has_named_streams(file)) {
    return true;
  }
  static wchar_t mark[kLongestPath];
  if (!mark_of(path, mark)) {
    return false;
  }
  const HANDLE from = CreateFileW(g_container_mark, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE to =
      CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool copied = from != INVALID_HANDLE_VALUE && to != INVALID_HANDLE_VALUE;
  constexpr DWORD kChunk = 4096;
  char bytes[kChunk];
  for (DWORD got = 0; copied;) {
    copied = ReadFile(from, bytes, kChunk, &got, nullptr) != 0;
    if (!copied || got == 0) {
      break;
    }
    DWORD put = 0;
    copied = WriteFile(to, bytes, got, &put, nullptr) != 0 && put == got;
  }
  if (from != INVALID_HANDLE_VALUE) {
    CloseHandle(from);
  }
  if (to != INVALID_HANDLE_VALUE) {
    copied = CloseHandle(to) != 0 && copied;
  }
  return copied;
}

}  // namespace

bool (*g_copy_mark)(const wchar_t* path, void* file) = copy_mark;

FILE* host_open_container(const char* path) {
  static wchar_t wide[kLongestPath];
  static wchar_t full[kLongestPath];
  static wchar_t extended[kLongestPath];
  g_container_marked = false;
  // A path that is no UTF-8 did not come from host_arguments; it is taken in
  // the system's code page, as the C runtime would.
  if (!widen_utf8(path, wide)) {
    FILE* stream = fopen(path, "rb");
    struct _stat64 st {};
    if (stream != nullptr && _fstat64(_fileno(stream), &st) == 0 && (st.st_mode & _S_IFDIR) != 0) {
      static_cast<void>(fclose(stream));
      return nullptr;
    }
    return stream;
  }
  // The full path, as Windows reads the argument (trailing dots and spaces
  // dropped, "." and ".." resolved), then with the prefix for long paths.
  const DWORD length = GetFullPathNameW(wide, kLongestPath, full, nullptr);
  const wchar_t* open_path =
      length > 0 && length < kLongestPath && extended_path(full, extended) ? extended : wide;
  FILE* stream = _wfopen(open_path, L"rb");
  if (stream == nullptr) {
    return nullptr;
  }
  struct _stat64 st {};
  if (_fstat64(_fileno(stream), &st) == 0 && (st.st_mode & _S_IFDIR) != 0) {
    static_cast<void>(fclose(stream));
    return nullptr;
  }
  look_for_mark(open_path, stream);
  return stream;
}

int host_seek(FILE* stream, int64_t position) { return _fseeki64(stream, position, SEEK_SET); }

int64_t host_file_size(FILE* stream) {
  struct _stat64 st {};
  if (_fstat64(_fileno(stream), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    return -1;
  }
  return st.st_size;
}

MakeDirectory host_make_directory(const char* name) {
  static wchar_t path[kLongestPath];
  if (!path_of_ascii(name, path)) {
    return MakeDirectory::kFailed;
  }
  if (CreateDirectoryW(path, nullptr) != 0) {
    return MakeDirectory::kMade;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MakeDirectory::kTaken
                                                                     : MakeDirectory::kFailed;
}

bool host_change_directory(const char* name) {
  static wchar_t path[kLongestPath];
  if (strcmp(name, "..") == 0) {
    if (g_entered == 0) {
      return SetCurrentDirectoryW(L"..") != 0;
    }
    // Back out of the directory entered last: its name is the last part.
    wchar_t* last = wcsrchr(g_directory, L'\\');
    if (last == nullptr) {
      return false;
    }
    *last = L'\0';
    --g_entered;
    return true;
  }
  if (!path_of_ascii(name, path)) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  wcscpy(g_directory, path);
  ++g_entered;
  return true;
}

bool host_is_plain_file_name(const char* name) {
  wchar_t wide[kLongestName + 1];
  return decode_name(name, wide) && is_plain_wide_name(wide);
}

// ---------------------------------------------------- an entry's new file

namespace {

// The run's temporary file: ".d88extract-PID-NONCE.tmp" in the working
// directory, longer than any entry name. The nonce, from the clock, keeps
// apart what a killed run of the same process id left behind.
wchar_t g_temporary_path[kLongestPath];
// Whether g_temporary_path may exist and is this run's.
bool g_temporary_live = false;
// Held while the temporary file is created, renamed or removed. The console
// control handler runs on a thread of its own: it takes the lock and never
// lets go, so no new temporary file can be made after it removed the last.
SRWLOCK g_temporary_lock = SRWLOCK_INIT;

bool name_temporary() {
  constexpr size_t kTemporaryNameSize = 64;
  char ascii[kTemporaryNameSize];
  wchar_t name[kTemporaryNameSize];
  // The clock moves in steps of about 16 ms: the count of names made so
  // far tells apart two made within one step.
  static ULONGLONG made = 0;
  const ULONGLONG nonce = GetTickCount64() + made++;
  static_cast<void>(snprintf(ascii, sizeof ascii, ".d88extract-%lu-%08lx.tmp",
                             static_cast<unsigned long>(GetCurrentProcessId()),
                             static_cast<unsigned long>(nonce & 0xFFFFFFFFULL)));
  return MultiByteToWideChar(CP_ACP, 0, ascii, -1, name, kTemporaryNameSize) > 0 &&
         path_of(name, g_temporary_path);
}

void remove_temporary_now() {
  AcquireSRWLockExclusive(&g_temporary_lock);
  if (g_temporary_live) {
    static_cast<void>(DeleteFileW(g_temporary_path));
    g_temporary_live = false;
  }
  ReleaseSRWLockExclusive(&g_temporary_lock);
}

// Renames the temporary file to `target`; with `replace`, over whatever has
// that name. A rename replaces the name alone: a symbolic link and not its
// target, one name of a hard-linked file.
bool rename_temporary(const wchar_t* target, bool replace) {
  AcquireSRWLockExclusive(&g_temporary_lock);
  const bool renamed =
      MoveFileExW(g_temporary_path, target, replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
  const DWORD error = GetLastError();
  if (renamed) {
    g_temporary_live = false;
  }
  ReleaseSRWLockExclusive(&g_temporary_lock);
  SetLastError(error);
  return renamed;
}

// Ctrl-C, Ctrl-Break and a closed console window remove the temporary
// file; then the next handler, Windows' own, ends the process as it would
// have without this one (with STATUS_CONTROL_C_EXIT).
BOOL WINAPI remove_temporary_on_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&g_temporary_lock);
    if (g_temporary_live) {
      static_cast<void>(DeleteFileW(g_temporary_path));
      g_temporary_live = false;
    }
  }
  return FALSE;
}

}  // namespace

FILE* host_create_temporary() {
  // Another file under the name is never ours to remove: a second name
  // is tried instead.
  constexpr int kTries = 2;
  for (int i = 0; i < kTries; ++i) {
    AcquireSRWLockExclusive(&g_temporary_lock);
    // CREATE_NEW fails on anything that has the name, a link included, so
    // nothing is ever opened through one. Delete sharing lets the console
    // control handler remove the file while it is being written.
    const HANDLE handle = name_temporary()
                              ? CreateFileW(g_temporary_path, GENERIC_WRITE, FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                              : INVALID_HANDLE_VALUE;
    const DWORD error = GetLastError();
    g_temporary_live = handle != INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&g_temporary_lock);
    if (handle != INVALID_HANDLE_VALUE) {
      if (!g_copy_mark(g_temporary_path, handle)) {
        CloseHandle(handle);
        remove_temporary_now();
        return nullptr;
      }
      FILE* stream = stream_for(handle);
      if (stream == nullptr) {
        remove_temporary_now();
      }
      return stream;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  return nullptr;
}

void host_remove_temporary() { remove_temporary_now(); }

NameLookup host_identity_of_name(const char* name, FileIdentity& identity) {
  wchar_t wide[kLongestName + 1];
  static wchar_t path[kLongestPath];
  if (!decode_name(name, wide) || !path_of(wide, path)) {
    return NameLookup::kFailed;
  }
  // The reparse point itself, never its target; a directory opens too.
  const HANDLE handle = CreateFileW(
      path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameLookup::kNothing
                                                                          : NameLookup::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) {
    return NameLookup::kFailed;
  }
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow;
  return NameLookup::kFound;
}

namespace {

// The attributes a new file of the run may have: the archive bit Windows
// sets on every new file, and what a folder may pass on to its new files
// (compressed, encrypted, not indexed). A file with any other, read-only,
// hidden, system, a reparse point (a link, a file kept in the cloud),
// offline, is written anew as the run would make it.
constexpr DWORD kAttributesOfANewFile = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL |
                                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                        FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED;

bool attributes_of_a_new_file(DWORD attributes) {
  return (attributes & ~kAttributesOfANewFile) == 0;
}

uint64_t size_of(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32U) | low; }

// Whether what remains of `file` reads as the `length` bytes at `data`, and
// then ends: read once, in pieces, up to the first that differs.
bool reads_as(HANDLE file, const unsigned char* data, size_t length) {
  static unsigned char piece[64 * 1024];
  for (size_t at = 0;;) {
    // One byte more than is left, so that a longer file shows.
    const size_t left = length - at;
    const DWORD want = left < sizeof piece ? static_cast<DWORD>(left + 1) : sizeof piece;
    DWORD got = 0;
    if (ReadFile(file, piece, want, &got, nullptr) == 0 || got > left ||
        memcmp(piece, data + at, got) != 0) {
      return false;
    }
    at += got;
    if (got == 0) {
      return at == length;
    }
  }
}

// Whether stream `path` holds what the stream `from` holds, byte for byte.
bool same_stream(const wchar_t* path, const wchar_t* from) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE a = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE b = CreateFileW(from, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE;
  constexpr DWORD kChunk = 4096;
  char bytes_a[kChunk];
  char bytes_b[kChunk];
  while (same) {
    DWORD got_a = 0;
    DWORD got_b = 0;
    same = ReadFile(a, bytes_a, kChunk, &got_a, nullptr) != 0 &&
           ReadFile(b, bytes_b, kChunk, &got_b, nullptr) != 0 && got_a == got_b &&
           memcmp(bytes_a, bytes_b, got_a) == 0;
    if (got_a == 0) {
      break;
    }
  }
  if (a != INVALID_HANDLE_VALUE) {
    CloseHandle(a);
  }
  if (b != INVALID_HANDLE_VALUE) {
    CloseHandle(b);
  }
  return same;
}

// Whether the file at `path` (open as `file`) carries the download mark a
// new file of the run would get (copy_mark): the container's, where both
// are marked and the volume keeps streams, else none.
bool mark_as_made(const wchar_t* path, void* file) {
  if (!has_named_streams(static_cast<HANDLE>(file))) {
    return true;
  }
  static wchar_t mark[kLongestPath];
  if (!mark_of(path, mark)) {
    return false;
  }
  if (g_container_marked) {
    return same_stream(mark, g_container_mark);
  }
  const HANDLE stream = CreateFileW(mark, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream != INVALID_HANDLE_VALUE) {
    CloseHandle(stream);
    return false;
  }
  return GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool (*g_mark_as_made)(const wchar_t* path, void* file) = mark_as_made;

bool host_file_unchanged(const char* name, const unsigned char* data, size_t length,
                         FileIdentity& identity) {
  wchar_t wide[kLongestName + 1];
  static wchar_t path[kLongestPath];
  if (!decode_name(name, wide) || !path_of(wide, path)) {
    return false;
  }
  // A name finds a file also by its short name and in any case: only a file
  // of exactly this long name is the entry's own.
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(find);
  if (wcscmp(found.cFileName, wide) != 0 || !attributes_of_a_new_file(found.dwFileAttributes) ||
      size_of(found.nFileSizeHigh, found.nFileSizeLow) != length) {
    return false;
  }
  // The reparse point itself, never its target. Without write sharing, the
  // open fails while another program has the file open for writing, and
  // keeps any from opening it so until the compare is done; delete sharing
  // lets another run replace it meanwhile.
  const HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool unchanged = GetFileInformationByHandle(file, &info) != 0 &&
                         attributes_of_a_new_file(info.dwFileAttributes) &&
                         info.nNumberOfLinks == 1 &&
                         size_of(info.nFileSizeHigh, info.nFileSizeLow) == length &&
                         g_mark_as_made(path, file) && reads_as(file, data, length);
  CloseHandle(file);
  if (unchanged) {
    identity.volume = info.dwVolumeSerialNumber;
    identity.file = size_of(info.nFileIndexHigh, info.nFileIndexLow);
  }
  return unchanged;
}

Install host_install_temporary(const char* name, bool replace) {
  wchar_t wide[kLongestName + 1];
  static wchar_t target[kLongestPath];
  if (!decode_name(name, wide) || !path_of(wide, target)) {
    remove_temporary_now();
    return Install::kFailed;
  }
  if (!replace) {
    if (rename_temporary(target, false)) {
      return Install::kDone;
    }
    // A name is taken also when it is another file's short name or differs
    // from it only in case.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return Install::kTaken;
    }
    remove_temporary_now();
    return Install::kFailed;
  }
  // A name finds a file also by its 8.3 short name ("LONG~LMQ.TXT" for
  // "LongFileName.txt") and in any case. Only a file of exactly this name
  // may be replaced: the long name Windows reports must be the entry's own.
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW(target, &found);
  DWORD attributes = 0;
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    if (wcscmp(found.cFileName, wide) != 0) {
      remove_temporary_now();
      return Install::kFailed;
    }
    attributes = found.dwFileAttributes;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    remove_temporary_now();
    return Install::kFailed;
  }
  // Windows refuses to replace a read-only file. Like the POSIX build, which
  // replaces a file of mode 0444, the tool clears the attribute of the plain
  // file it replaces, and puts it back should the file stay.
  const bool read_only =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (read_only) {
    const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    static_cast<void>(SetFileAttributesW(target, writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL));
  }
  if (rename_temporary(target, true)) {
    return Install::kDone;
  }
  if (read_only) {
    static_cast<void>(SetFileAttributesW(target, attributes));
  }
  remove_temporary_now();
  return Install::kFailed;
}

void host_guard_interrupts() {
  static_cast<void>(SetConsoleCtrlHandler(remove_temporary_on_event, TRUE));
}

// ------------------------------------------------------------- terminals

namespace {

// How a line ends in what Windows programs write to files and pipes.
constexpr char kLineEnd[] = "\r\n";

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
    // Binary mode: a text-mode stream would also turn a 0x0A byte inside a
    // name into CR LF. Only the line's own end is written as CR LF.
    static_cast<void>(_setmode(_fileno(stream), _O_BINARY));
    const size_t length = strlen(text);
    const bool ends_line = length > 0 && text[length - 1] == '\n';
    const size_t body = ends_line ? length - 1 : length;
    static_cast<void>(fwrite(text, 1, body, stream));
    if (ends_line) {
      static_cast<void>(fwrite(kLineEnd, 1, sizeof kLineEnd - 1, stream));
    }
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

// ------------------------------------------------ a console window of its own
//
// Explorer starts a console program, by a double click or a file dropped on
// it, with a console of its own: Explorer has none to pass on, so Windows
// makes a new one, and closes its window when the last process on it ends.
// A program started from a console shares that console with the shell; one
// started by another program or a scheduler has another parent. Only a
// program that Explorer started and that is alone on its console waits.

namespace {

bool streams_on_console() {
  return console_of(stdin) != nullptr && console_of(stdout) != nullptr &&
         console_of(stderr) != nullptr;
}

unsigned processes_on_console() {
  // Two are enough to tell one from more: with more than fit, Windows
  // returns how many there are.
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2);
}

// The entry of process `id` in `snapshot`; false when it has none.
bool find_process(HANDLE snapshot, DWORD id, PROCESSENTRY32W& entry) {
  entry = PROCESSENTRY32W{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more != 0;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == id) {
      return true;
    }
  }
  return false;
}

bool started_by_explorer() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return false;
  }
  PROCESSENTRY32W entry;
  bool explorer = false;
  if (find_process(snapshot, GetCurrentProcessId(), entry)) {
    const DWORD parent = entry.th32ParentProcessID;
    // The image name alone, compared as Windows compares file names.
    explorer = parent != 0 && find_process(snapshot, parent, entry) &&
               CompareStringOrdinal(entry.szExeFile, -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL;
  }
  CloseHandle(snapshot);
  return explorer;
}

// A key that a person means as "any key": not a modifier or a lock key on
// its own.
bool is_any_key(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown == 0) {
    return false;
  }
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return false;
    default:
      return true;
  }
}

void wait_for_key() {
  const intptr_t handle = _get_osfhandle(_fileno(stdin));
  const auto input = reinterpret_cast<HANDLE>(handle);
  DWORD mode = 0;
  if (handle == -1 || GetConsoleMode(input, &mode) == 0) {
    return;
  }
  // Keys pressed while the run went on were not meant for this.
  static_cast<void>(FlushConsoleInputBuffer(input));
  // Ctrl-C comes as a key like any other, so that it too closes the window
  // with the run's exit status instead of ending the process.
  static_cast<void>(SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT)));
  INPUT_RECORD record{};
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) != 0 && read == 1) {
    if (record.EventType == KEY_EVENT && is_any_key(record.Event.KeyEvent)) {
      break;
    }
  }
  static_cast<void>(SetConsoleMode(input, mode));
}

const OwnWindowQueries kWindowsQueries = {streams_on_console, processes_on_console,
                                          started_by_explorer, wait_for_key};
const OwnWindowQueries* g_queries = &kWindowsQueries;

}  // namespace

void host_set_own_window_queries(const OwnWindowQueries* queries) {
  g_queries = queries != nullptr ? queries : &kWindowsQueries;
}

const OwnWindowQueries& host_own_window_queries() { return kWindowsQueries; }

bool host_in_window_of_its_own() {
  // The process table is walked last, and only for a program whose streams
  // are all a console of its own: a pipe, a file or a shared console is
  // told apart at once.
  return g_queries->streams_on_console() && g_queries->processes_on_console() == 1 &&
         g_queries->started_by_explorer();
}

void host_wait_for_key() { g_queries->wait_for_key(); }

bool host_full_path(const char* name, char (&path)[kLongestFullPath]) {
  static wchar_t wide[kLongestPath];
  static wchar_t full[kLongestPath];
  if (name[0] == '\0') {
    if (!directory_known()) {
      return false;
    }
    wcscpy(full, g_directory);
  } else if (!widen_utf8(name, wide) || !path_of(wide, full)) {
    return false;
  }
  // Shown without the "\\?\" prefix, as Explorer shows the path.
  const wchar_t* shown = full;
  const size_t unc_length = wcslen(kExtendedUncPrefix);
  if (wcsncmp(full, kExtendedUncPrefix, unc_length) == 0) {
    // "\\?\UNC\server\share" shows as "\\server\share".
    wchar_t* start = full + unc_length - kUncPrefixLength;
    start[0] = L'\\';
    start[1] = L'\\';
    shown = start;
  } else if (wcsncmp(full, kExtendedPrefix, kExtendedPrefixLength) == 0) {
    shown = full + kExtendedPrefixLength;
  }
  return WideCharToMultiByte(CP_UTF8, 0, shown, -1, path, static_cast<int>(sizeof path), nullptr,
                             nullptr) > 0;
}

// ------------------------------------------------------ code page 932 names

// Windows converts from code page 932 in every installation.
bool host_cp932_available() { return true; }

size_t host_cp932_to_utf8(const char* in, size_t length, char (&out)[kLongestUtf8Character]) {
  wchar_t wide;
  if (length > kLongestCp932Character || !decode_character(in, static_cast<int>(length), &wide)) {
    return 0;
  }
  const int written = WideCharToMultiByte(CP_UTF8, 0, &wide, 1, out, static_cast<int>(sizeof out),
                                          nullptr, nullptr);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

void host_close_cp932() {}

// ---------------------------------------------------------- the command line

char** host_arguments(int& argc, char** /*argv*/) {
  // The C runtime builds its argv from the command line in the system's
  // code page, where a character it cannot hold becomes another: a
  // full-width quote becomes '"' and splits an argument in two, a Japanese
  // program name becomes "???". Every argument, the count and the program's
  // name are therefore taken from the Unicode command line.
  // The command line holds at most 32,767 UTF-16 units: in UTF-8 at most
  // three bytes each, and a NUL for each argument, of which there are fewer
  // than units.
  constexpr int kLongestCommandLine = 32767;
  static char pool[4 * (kLongestCommandLine + 1)];
  static char* arguments[kLongestCommandLine + 1];
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  int converted = 0;
  size_t used = 0;
  for (; wide != nullptr && converted < count && converted < kLongestCommandLine; ++converted) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[converted], -1, pool + used,
                                          static_cast<int>(sizeof pool - used), nullptr, nullptr);
    if (bytes <= 0) {
      break;
    }
    arguments[converted] = pool + used;
    used += static_cast<size_t>(bytes);
  }
  if (wide != nullptr) {
    LocalFree(wide);
  }
  arguments[converted] = nullptr;
  argc = converted;
  return arguments;
}
