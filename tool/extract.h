// The extraction tool: lists the flat directory of the first disk in a D88
// file and copies every listed file into the directory "FILE".
#pragma once

#include "d88_image.h"

// The one reader the tool works with; it stays open until the process exits.
extern D88Image g_image;

// Runs the whole job for the command line `argv` and returns the exit status:
// 1 for a wrong command line or a container that cannot be opened, else 0.
int run_d88extract(int argc, char** argv);

// Reads `offset` + `length` bytes as a run of sectors starting at sector
// (c, h, r, n) of `track`, and writes the `length` bytes from `offset` on to
// the host file `name` in the working directory. True when the whole file
// was read and written; nothing is created when the sectors cannot all be
// read or the name is not a plain file name.
bool extract_file(const char* name, int track, int c, int h, int r, int n, int offset, int length);
