// An entry's run of sectors read one sector at a time, as the tool's run reads
// it: where each sector lies, the status the dump recorded for it and how many
// of its bytes the reader delivered. The browser edition's view of a file
// shows the sectors that read and names the ones that did not, from these.
#pragma once

#include <cstdint>

#include "d88_image.h"
#include "extract.h"

// One sector of a run.
struct RunSector {
  int track = 0;
  int r = 0;
  // The status byte of the record read, or of a record of this ID that holds
  // no data when none was read; else 0.
  uint8_t status = 0;
  // Bytes delivered: disk_layout::kSectorSize when the sector read whole.
  int got = 0;
};

// The most sectors a run the tool reads can have: a file it reads whole
// fills at most its run buffer.
inline constexpr int kMaxRunSectors = disk_layout::kRunBufferSize / disk_layout::kSectorSize;

// Reads `entry`'s run a sector at a time, stepping as the tool's run does (R 1
// to 15, then R 1 of the next track), into `data` (room for
// disk_layout::kRunBufferSize bytes; sector i at i * 512) and `sectors` (room
// for kMaxRunSectors). Returns the sectors stepped through: fewer than the
// entry's size holds when the run leaves the track table, and -1, reading
// nothing, for an entry larger than the tool reads.
int read_entry_sectors(const DirectoryEntry& entry, unsigned char* data, RunSector* sectors);
