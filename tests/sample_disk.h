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
