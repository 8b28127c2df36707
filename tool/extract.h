// The extraction tool: lists the flat directory of the first disk in a D88
// file and copies every listed file into the directory "FILE".
#pragma once

#include "d88_image.h"

// The one reader the tool works with; it stays open until the process exits.
extern D88Image g_image;

// Runs the whole job for the command line `argv` and returns the exit status:
// 1 for a wrong command line or a container that cannot be opened, else 0.
int run_d88extract(int argc, char** argv);
