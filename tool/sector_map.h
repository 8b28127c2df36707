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

// Why the tool could not write an entry's file.
enum class Failure : uint8_t {
  kSectorMissing = 1,   // a sector of its run is missing or short
  kLargerThanDisk = 2,  // its size is more than a whole disk holds
  kName = 3,            // the run reads whole: the name cannot be a file
};

// Slot owners besides the entries, which own slots as entry number + 1.
inline constexpr uint8_t kUnclaimed = 0;
inline constexpr uint8_t kDirectoryOwner = 0xFF;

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
