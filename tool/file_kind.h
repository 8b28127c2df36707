// What a dropped file is, by the evidence of its own bytes: a D88 image (its
// header and first tracks), an archive (its signature), a raw sector image
// (its size, and for the tool's layout its directory), or none of them. The
// browser edition names a file with it before it runs the tool on one; the
// command line never asks, and takes any file for a D88 image.
#pragma once

#include <cstdint>

#include "disk_survey.h"

enum class FileKind : uint8_t {
  kD88 = 0,          // a D88 image (`evidence` says how it showed), damaged or not
  kEmpty = 1,        // no bytes at all
  kTooShort = 2,     // shorter than a D88 image's header, and no archive
  kNotD88 = 3,       // none of the kinds here
  kZip = 4,          // a zip archive
  kLzh = 5,          // an LZH archive
  kSevenZip = 6,     // a 7z archive
  kRar = 7,          // a RAR archive
  kGzip = 8,         // a gzip file
  kRawTool = 9,      // a raw image of the tool's layout whose directory reads as the tool's
  kRawOther = 10,    // a raw image of the size of `layout` (or `other_layout`), not the tool's
  kUnreadable = 11,  // the file cannot be opened or its size told
};

// How a D88 image showed itself, in the order the checks are made.
enum class D88Evidence : uint8_t {
  kNone = 0,
  kRecords = 1,  // one of the first four tracks in the file holds records that parse
  kHeader = 2,   // the first track starts right after the track table, and the tracks
                 // follow in order, though no track's records parse: cut short, or damaged
  kBlank = 3,    // no track at all, and a disk size of the header alone
};

// A disk layout as a raw image's size implies it; zeros where there is none.
struct RawLayout {
  int32_t cylinders = 0;
  int32_t sides = 0;
  int32_t sectors = 0;      // a track
  int32_t sector_size = 0;  // bytes
  uint8_t media = 0;        // as a D88 header gives it: 0x00 2D, 0x10 2DD, 0x20 2HD, 0x30 1D
};

struct FileFacts {
  FileKind kind = FileKind::kNotD88;
  int64_t size = 0;  // the file's length, -1 when unknown

  // A D88 image: the evidence, the entries of its first image's track table
  // (160 to 164), the images the reader indexes (at most 64), whether the
  // last of them ends past the end of the file, and whether the images'
  // sizes end elsewhere than at the file's end.
  D88Evidence evidence = D88Evidence::kNone;
  int32_t table_entries = 0;
  int32_t images = 0;
  bool last_image_short = false;
  bool sizes_differ = false;

  // A raw image: the layout its size implies, and a second one where that
  // size fits two (655,360 bytes: 16 sectors of 256 bytes or 8 of 512),
  // the first being the one an MS-DOS boot sector proves; whether it does;
  // and for the tool's geometry what its directory says.
  RawLayout layout;
  RawLayout other_layout;
  bool fat12 = false;
  DirectoryVerdict directory = DirectoryVerdict::kNotRead;
};

// Names the file at `path`: fills `facts` and returns its kind. Reads at
// most the first image's header and a few of its tracks' first records (at
// most 4 tracks of 32 records), the image headers the reader indexes, or a
// raw image's boot sector and directory.
FileKind identify_file(const char* path, FileFacts& facts);

// The cylinders of a raw image of the tool's layout (two sides of 15
// sectors of 512 bytes) that is `size` bytes long: 77 or 80, else 0.
int raw_tool_cylinders(int64_t size);
