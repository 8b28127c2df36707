// The sector map: for every sector slot of the disk the last run read, what
// the reader finds there and what on the disk claims it (the directory or an
// entry's run of sectors); and why an entry's file could not be written. The
// browser edition draws it; it reads through the tool's own reader and
// directory, so it shows exactly what the tool saw.
#pragma once

#include <cstdint>

#include "d88_image.h"
#include "extract.h"

// What the reader finds in a slot, asked as the tool asks: the track's
// cylinder and head, R, and 512-byte sectors.
enum class SlotState : uint8_t {
  kFull = 0,     // all 512 bytes
  kShort = 1,    // a sector with fewer bytes
  kMissing = 2,  // no such sector, or the track is absent
};

// Why the tool could not write an entry's file. failure_of gives the first
// three; failure_detail_of tells the sector cases apart.
enum class Failure : uint8_t {
  kSectorMissing = 1,   // a sector of its run is missing (failure_of: or short, or without data)
  kLargerThanDisk = 2,  // its size is more than a whole disk holds
  kName = 3,            // the run reads whole: the name cannot be a file
  kSectorShort = 4,     // a sector of its run holds fewer than 512 bytes
  kSectorNoData = 5,    // the dump recorded a sector of its run without data, and why
};

// Why an entry failed, and where: the first sector of its run that does not
// read whole (its track index, which may lie past the table, and R) and the
// status byte the dump recorded for it, 0 when there is no record; -1 for
// the track and R where no sector is to blame.
struct FailureDetail {
  Failure reason = Failure::kName;
  int32_t track = -1;
  int32_t r = -1;
  uint8_t status = 0;
};

// Slot owners besides the entries, which own slots as entry number + 1.
inline constexpr uint8_t kUnclaimed = 0;
inline constexpr uint8_t kDirectoryOwner = 0xFF;
// In the claims only: a slot that no entry read claims, while the entries
// of directory sectors that could not be read may: not known to be unused.
inline constexpr uint8_t kUnknownOwner = 0xFE;

struct SectorMap {
  static constexpr int kSlotsPerTrack = disk_layout::kLastSector - disk_layout::kFirstSector + 1;
  static constexpr int kMaxSlots = D88Image::kTrackCount * kSlotsPerTrack;
  // Slot (track, R) is number track * 15 + R - 1.
  static int slot(int track, int r) {
    return track * kSlotsPerTrack + r - disk_layout::kFirstSector;
  }

  // Tracks shown: the 154 tracks of a 77-cylinder two-sided disk, or up to
  // the last track the image's track table names, when that lies further.
  int tracks = 0;
  uint8_t state[kMaxSlots] = {};
  // The status byte of the record the reader takes for the slot, or of a
  // record of its ID without data when it takes none; else 0.
  uint8_t status[kMaxSlots] = {};
  // The first claim wins: the directory, then the entries in order.
  uint8_t owner[kMaxSlots] = {};
  // The same, with kUnknownOwner instead of kUnclaimed where the entries
  // are not all known: the run delivered fewer than the 64 entries' two
  // sectors, and no end mark among those it delivered.
  uint8_t claim[kMaxSlots] = {};
  bool entries_known = true;
};

// Fills `map` for the image g_image has selected and the directory of the
// last run.
void build_sector_map(SectorMap& map);

// Sets to 1 the bytes of `slots` (SectorMap::kMaxSlots of them, cleared
// first) for the slots that `entry`'s run of sectors reads; returns how many.
// The run steps as the reader's does: R 1 to 15, then R 1 of the next track.
int mark_run(const DirectoryEntry& entry, uint8_t* slots);

// Why the last run could not write `entry`'s file, judged with the reader it
// used: the size, then whether the run reads in full; when it does, only the
// name is left to blame.
Failure failure_of(const DirectoryEntry& entry);

// The same, with the sector that stops the run, told apart: missing, short,
// or recorded without data, with the status the dump gives for it.
FailureDetail failure_detail_of(const DirectoryEntry& entry);
