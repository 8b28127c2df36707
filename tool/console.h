// What the tool's output streams go to, and how an entry name is shown on a
// terminal. Entry names come from the disk, that is from whoever made the
// image: on a terminal they are shown for reading, and no byte of them may
// reach the terminal as a control. Pipes and files get the stored bytes.
#pragma once

#include <cstddef>
#include <cstdio>

// What a stream goes to, by the encoding the terminal expects.
enum class Terminal {
  kNone,      // a pipe, a file or another device: no terminal
  kUtf8,      // a terminal that expects UTF-8
  kShiftJis,  // a terminal that expects Shift_JIS (code page 932)
  kOther,     // any other terminal: only printable ASCII is sure to show as itself
};

// POSIX: a stream that is a terminal expects the codeset of the user's
// locale (LC_ALL, else LC_CTYPE, else LANG). Windows: a stream that is a
// console expects the console's output code page, 65001 for UTF-8 and 932
// for Shift_JIS. The program's own locale is left as it is, so nothing else
// is formatted differently.
Terminal terminal_of(FILE* stream);

// The longest entry name, "NAME.EXT" with an 8-byte name and 3-byte extension.
inline constexpr size_t kLongestName = 12;
// Room for a shown name: each stored byte becomes at most three bytes (a
// half-width katakana in UTF-8), then the padding to 12 columns, then a NUL.
inline constexpr size_t kShownNameSize = 3 * kLongestName + kLongestName + 1;

// Writes to `shown` the entry name `name` as a terminal of kind `terminal`
// shows it, padded with spaces to 12 columns. The padding is 12 minus the
// stored byte count, since a code page 932 character takes as many columns
// as it has bytes and whatever replaces a byte takes one; the padded name
// then holds at least 12 bytes, so a "%-12s" format adds nothing to it.
// - kUtf8: each code page 932 character in UTF-8;
// - kShiftJis: each code page 932 character as stored;
// - kOther: printable ASCII as stored;
// - kNone: every byte as stored (the tool prints such names unpadded,
//   with "%-12s").
// On a terminal, every byte that forms no such character, and every
// character that is a C0 or C1 control or DEL, shows as '?'. Where the host
// has no converter from code page 932, a name is shown as on a kOther
// terminal.
void show_name(const char* name, Terminal terminal, char (&shown)[kShownNameSize]);

// Lets go of the converter that show_name may have opened; the next call
// opens it again.
void close_name_converter();
