// The sample disk: a few files of a plausible 2HD disk of the tool's file
// system, used by `make run` and as a well-formed case in the tests.
#pragma once

#include "d88_builder.h"

FsDisk sample_disk();
