// The sample disk: a few files of a plausible 2HD disk of the tool's file
// system, used by `make run` and as a well-formed case in the tests.
#pragma once

#include "d88_builder.h"

FsDisk sample_disk();

// A disk of Japanese names as a person would see them: full- and half-width
// katakana, a kanji and a katakana whose second byte is 0x5C, a name that
// holds ESC and BEL, and one file whose sector is missing, so that the run
// prints a failure line too.
FsDisk japanese_names_disk();

// The largest file the tool reads: one text file that fills every sector
// from track 2 to track 155, 2,310 sectors or 1,182,720 bytes, of numbered
// Shift_JIS lines, on a disk of 156 tracks.
FsDisk largest_file_disk();
// The size of that file.
inline constexpr size_t kLargestFileBytes = 2310 * 512;
