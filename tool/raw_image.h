// A raw sector image of the tool's layout as a D88 image: the tool, its map
// and its survey then read a raw dump of one of its disks exactly as they
// read a D88 image of it.
#pragma once

#include "d88_image.h"
#include "extract.h"

// The D88 image of an 80-cylinder raw image: a header, and 160 tracks of 15
// records of a 16-byte header and 512 bytes.
inline constexpr int kLongestWrappedImage =
    D88Image::kHeaderSize + 80 * 2 * (disk_layout::kLastSector - disk_layout::kFirstSector + 1) *
                                (D88Image::kSectorHeaderSize + disk_layout::kSectorSize);

// Writes to `out`, which has room for `capacity` bytes, the D88 image of the
// raw image at `path`, of the tool's layout by its size (raw_tool_cylinders):
// a 2HD disk without a name, whose tracks hold R 1 to 15 in order with the
// track's own cylinder and head, N 2, read normally. Returns the image's
// length; 0 when the file is of neither size, cannot be read whole, or the
// image does not fit.
int wrap_raw_image(const char* path, unsigned char* out, int capacity);
