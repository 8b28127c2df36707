// The sector map and the failure reasons, from the tool's reader and
// directory.
#include "sector_map.h"

#include <cstring>

namespace {

using disk_layout::kDirectorySector;
using disk_layout::kDirectoryTrack;
using disk_layout::kFirstSector;
using disk_layout::kLastSector;
using disk_layout::kMaxEntries;
using disk_layout::kRunBufferSize;
using disk_layout::kSectorSize;
using disk_layout::kSizeCode;

// A 77-cylinder two-sided disk; images may have tracks beyond.
constexpr int kStandardTracks = 77 * 2;
// R is one byte: a run that has stepped past it reads nothing more.
constexpr int kLargestR = 255;

// Room for the longest run the tool reads, to read it again the same way.
unsigned char g_run_copy[kRunBufferSize];

}  // namespace

void build_sector_map(SectorMap& map) {
  map.tracks = kStandardTracks;
  for (int track = D88Image::kTrackCount - 1; track >= kStandardTracks; --track) {
    if (g_image.track_offset(track) != 0) {
      map.tracks = track + 1;
      break;
    }
  }
  memset(map.state, 0, sizeof map.state);
  memset(map.status, 0, sizeof map.status);
  memset(map.owner, kUnclaimed, sizeof map.owner);
  unsigned char data[kSectorSize];
  for (int track = 0; track < map.tracks; ++track) {
    for (int r = kFirstSector; r <= kLastSector; ++r) {
      const int got = g_image.read_sector(track, track >> 1, track & 1, r, kSizeCode, data,
                                          kSectorSize, &map.status[SectorMap::slot(track, r)]);
      map.state[SectorMap::slot(track, r)] =
          static_cast<uint8_t>(got == kSectorSize ? SlotState::kFull
                               : got > 0          ? SlotState::kShort
                                                  : SlotState::kMissing);
    }
  }
  for (int r = kDirectorySector; r <= kLastSector; ++r) {
    map.owner[SectorMap::slot(kDirectoryTrack, r)] = kDirectoryOwner;
  }
  static uint8_t run[SectorMap::kMaxSlots];
  DirectoryEntry entry;
  for (int i = 0; i < kMaxEntries && directory_entry(i, entry); ++i) {
    mark_run(entry, run);
    for (int s = 0; s < map.tracks * SectorMap::kSlotsPerTrack; ++s) {
      if (run[s] != 0 && map.owner[s] == kUnclaimed) {
        map.owner[s] = static_cast<uint8_t>(i + 1);
      }
    }
  }
}

int mark_run(const DirectoryEntry& entry, uint8_t* slots) {
  memset(slots, 0, SectorMap::kMaxSlots);
  int marked = 0;
  int track = entry.track;
  int r = entry.sector;
  for (int left = entry.size / kSectorSize;
       left > 0 && track < D88Image::kTrackCount && r <= kLargestR; --left) {
    if (r >= kFirstSector && r <= kLastSector) {
      slots[SectorMap::slot(track, r)] = 1;
      ++marked;
    }
    if (r == kLastSector) {
      ++track;
      r = kFirstSector;
    } else {
      ++r;
    }
  }
  return marked;
}

Failure failure_of(const DirectoryEntry& entry) {
  if (entry.size > kRunBufferSize) {
    return Failure::kLargerThanDisk;
  }
  const int track = entry.track;
  if (g_image.read_sectors(track, track >> 1, track & 1, entry.sector, kSizeCode, g_run_copy,
                           entry.size) != entry.size) {
    return Failure::kSectorMissing;
  }
  return Failure::kName;
}
