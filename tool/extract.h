// The extraction tool: lists the flat directory of the first disk in a D88
// file and copies every listed file into the directory "FILE".
#pragma once

#include "d88_image.h"

// Where the tool finds files on the disk, and how much of a file it can
// hold, for callers that look at the same sectors as the tool.
namespace disk_layout {
inline constexpr int kSizeCode = 2;  // 512-byte sectors
inline constexpr int kSectorSize = 512;
inline constexpr int kFirstSector = 1;  // R 1 to 15 on every track
inline constexpr int kLastSector = 15;
inline constexpr int kDirectoryTrack = 0;  // sectors 5 to 15 of track 0
inline constexpr int kDirectorySector = 5;
inline constexpr int kMaxEntries = 64;  // only the first 1,024 bytes hold entries
// Files are gathered whole before they are written: room for every sector of
// a 77-cylinder, two-sided disk of 15 sectors of 512 bytes.
inline constexpr int kRunBufferSize = 77 * 2 * 15 * 512;
}  // namespace disk_layout

// The one reader the tool works with; it stays open until the process exits.
extern D88Image g_image;

// One directory entry as the tool reads it: the name it lists and gives the
// host file (the stored bytes, NUL-terminated), the track index and sector R
// where the file starts, and its size in bytes.
struct DirectoryEntry {
  char name[260] = {};
  int track = 0;
  int sector = 0;
  int size = 0;
};

// Entry `index` of the directory that the last run read; false from the end
// mark or the 64th entry on, which the run does not list.
bool directory_entry(int index, DirectoryEntry& entry);
// The same for the directory at `directory` (at least kMaxEntries entries of
// 16 bytes), read as the run reads its own.
bool directory_entry_in(const unsigned char* directory, int index, DirectoryEntry& entry);

// The directory that receives the files, in the working directory.
inline constexpr char kOutputDirectory[] = "FILE";

// Runs the whole job for the command line `argv` and returns the exit status:
// 1 for a wrong command line or a container that cannot be opened, else 0.
int run_d88extract(int argc, char** argv);

// How far the last run got with the output directory.
enum class OutputDirectory {
  kNotTried,    // the command line was wrong, or the container could not be opened
  kEntered,     // the files went into FILE, made by the run or there before
  kNotMade,     // nothing had the name FILE, and the folder could not be made
  kNotEntered,  // FILE was there (a plain file, say), or was made, but could not be entered
};
OutputDirectory output_directory_of_last_run();

// Reads `offset` + `length` bytes as a run of sectors starting at sector
// (c, h, r, n) of `track`, and writes the `length` bytes from `offset` on to
// the host file `name` in the working directory. True when the whole file
// was read and written; nothing is created when the sectors cannot all be
// read or the name is not a plain file name. Unless `errors` is null, it
// receives what the run read says of sectors read with an error.
bool extract_file(const char* name, int track, int c, int h, int r, int n, int offset, int length,
                  D88Image::RunErrors* errors = nullptr);
// Writes `entry`'s file to the host file of its name in the working
// directory, read as the run reads every entry's: true when written whole.
bool extract_entry(const DirectoryEntry& entry, D88Image::RunErrors* errors = nullptr);
