// What differs between the hosts the program runs on: opening the container,
// the output directory and files, what a standard stream goes to, writing
// text to a terminal, a console window of the program's own, and the code
// page 932 converter. host/posix.cpp serves Linux, the other POSIX systems
// and the browser build; host/windows.cpp serves Windows. The reader and the
// tool ask the host only through these functions, so they read the same on
// every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ------------------------------------------------------------------ files

// Opens the container at `path` for binary reading. The path is the
// command-line argument as host_arguments gives it: bytes on POSIX hosts,
// UTF-8 on Windows, where it is opened by its Unicode name. A directory
// counts as a file that cannot be opened (some hosts open one and fail only
// the reads). Null when it cannot be opened.
FILE* host_open_container(const char* path);

// Absolute seek with a 64-bit position; 0 on success, as fseek.
int host_seek(FILE* stream, int64_t position);

// The length in bytes of the regular file open as `stream`; -1 when the
// host cannot tell, or the stream is no regular file.
int64_t host_file_size(FILE* stream);

// Creates directory `name` in the working directory, and says what came of
// it, so that a caller can tell a name already taken from one that could
// not be made.
enum class MakeDirectory {
  kMade,    // the directory is made
  kTaken,   // something already has the name: a directory, a file or a link
  kFailed,  // nothing has the name, and it could not be made
};
MakeDirectory host_make_directory(const char* name);

// Makes `name` the working directory; true when it now is.
bool host_change_directory(const char* name);

// Whether the entry name `name` (its stored code page 932 bytes) names a
// file directly inside the working directory: false for a name the host
// would read as a path, a drive, a stream or a device.
bool host_is_plain_file_name(const char* name);

// ---------------------------------------------------- an entry's new file
//
// An entry's file is written whole under a temporary name and only then
// renamed onto the entry's name, so that the name holds either what it held
// before or the whole new file, never a part of it.

// What the host tells files apart by, whatever name leads to them: the
// device and inode number, or the volume serial number and file index.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
};

// Creates the run's temporary file in the working directory and opens it for
// binary writing: always a new regular file, never through a link, under a
// name that starts with a dot and is longer than any entry name, so no entry
// can have it. Null when it cannot be created; nothing is removed then.
// From here until host_install_temporary or host_remove_temporary, an
// interrupt removes it (host_guard_interrupts).
FILE* host_create_temporary();

// Removes the temporary file; for a write or a close that failed.
void host_remove_temporary();

// What name `name` (stored bytes, as above) finds in the working directory,
// a link itself and never its target.
enum class NameLookup {
  kNothing,  // nothing has the name
  kFound,    // `identity` is set
  kFailed,   // the host cannot tell
};
NameLookup host_identity_of_name(const char* name, FileIdentity& identity);

// Whether `name` in the working directory already is the file the run would
// make of the `length` bytes at `data`, so that it can be left as it is, time
// stamp and all: a file of its own (a regular file of one link, never
// reached through a link), with those very bytes, as a new file of the run
// would be made (POSIX: its mode, owner and group; Windows: no read-only or
// other attribute, and the container's download mark or none), and no other
// program holds it open for writing. Each byte of it is read at most once,
// and nothing is written. False whenever the host cannot tell; `identity` is
// set when true.
bool host_file_unchanged(const char* name, const unsigned char* data, size_t length,
                         FileIdentity& identity);

// Renames the closed temporary file onto `name`. With `replace`, whatever has
// the name goes: a file, a link (never its target), one name of a hard link,
// a FIFO, a socket or a device node; a directory stays and fails it.
// Without, only a free name is taken.
enum class Install {
  kDone,
  kTaken,   // without `replace`: something may have the name; nothing changed
  kFailed,  // the temporary file is removed; the name holds what it held
};
Install host_install_temporary(const char* name, bool replace);

// From now on an interrupt (Ctrl-C, a closed terminal, termination, a
// closed pipe on POSIX; Ctrl-C, Ctrl-Break or a closed console on Windows)
// removes the temporary file being written, then ends the process as the
// interrupt would have. A signal the program was started with ignored stays
// ignored.
void host_guard_interrupts();

// -------------------------------------------------------------- terminals

// What a stream goes to, by the encoding the terminal expects.
enum class Terminal {
  kNone,      // a pipe, a file or another device: no terminal
  kUtf8,      // a terminal that takes UTF-8 text
  kShiftJis,  // a terminal that expects Shift_JIS (code page 932)
  kOther,     // any other terminal: only printable ASCII is sure to show as itself
};

// POSIX: a stream that is a terminal expects the codeset of the user's
// locale (LC_ALL, else LC_CTYPE, else LANG); the program's own locale is
// left as it is. Windows: every console is kUtf8, since host_write_text
// hands it the text as UTF-16 whatever its code page.
Terminal host_terminal_of(FILE* stream);

// Writes the NUL-terminated `text` to `stream`, which goes to `terminal`.
// The bytes go out as they are, except on a Windows console, which gets the
// UTF-8 text as UTF-16 characters, and on Windows a final "\n", which ends
// the line, goes out as CR LF: a 0x0A byte inside a name stays one byte.
void host_write_text(FILE* stream, Terminal terminal, const char* text);

// ------------------------------------------------ a console window of its own
//
// Explorer starts a console program, by a double click or by a file dropped
// on it, in a console window of its own, which closes the moment the program
// ends: whatever it printed is gone before anyone has read it.

// Whether the program runs in such a window: Explorer started it, and the
// console it writes to and reads keys from serves it alone. Asked only once
// the standard streams are all found to be that console, so a program whose
// streams go to a pipe or a file, or that shares its console with a shell,
// is never made to wait. POSIX hosts: false.
bool host_in_window_of_its_own();

// Waits until a key is pressed in that window.
void host_wait_for_key();

// The longest full path the hosts give, in UTF-8, with its NUL: Windows'
// 32,767 UTF-16 units, each at most three bytes.
inline constexpr size_t kLongestFullPath = 3 * 32767 + 1;

// The full path, in UTF-8 as host_write_text takes it, of `name` in the
// working directory, or of the working directory itself when `name` is
// empty; false when the host cannot tell it.
bool host_full_path(const char* name, char (&path)[kLongestFullPath]);

// ------------------------------------------------------ code page 932 names

// A code page 932 character is one or two bytes, and every one of them is
// in Unicode's basic plane: at most three bytes in UTF-8.
inline constexpr size_t kLongestCp932Character = 2;
inline constexpr size_t kLongestUtf8Character = 3;

// Whether the host can convert from code page 932; asked before the first
// host_cp932_to_utf8.
bool host_cp932_available();

// The UTF-8 bytes of the `length` bytes at `in` when they are exactly one
// code page 932 character; their count, 0 when they are not one character.
size_t host_cp932_to_utf8(const char* in, size_t length, char (&out)[kLongestUtf8Character]);

// Lets go of the converter; the next use opens it again.
void host_close_cp932();

// ---------------------------------------------------------- the command line

// The arguments as the program works with them, `argc` set to their count:
// on POSIX hosts `argv` as it is; on Windows every argument, the program's
// name included, in UTF-8, taken from the Unicode command line, so that any
// path a console or Explorer passes can be opened.
char** host_arguments(int& argc, char** argv);
