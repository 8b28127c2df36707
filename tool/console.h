// How an entry name is shown on a terminal. Entry names come from the disk, that is from whoever
// made the image: on a terminal they are shown for reading, and no byte of them may reach the
// terminal as a control. Pipes and files get the stored bytes.
#pragma once

#include <cstddef>

#include "os.h"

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
