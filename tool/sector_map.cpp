// The sector map and the failure reasons, from the tool's reader and
// directory.
#include "sector_map.h"

#include <cstring>

#include "disk_survey.h"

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
constexpr int kEntrySize = 16;
constexpr unsigned char kEndMark = 0xFF;  // in an entry's byte 0: no entries follow
// The directory sectors that hold the 64 entries the tool lists.
constexpr int kEntryBytes = kMaxEntries * kEntrySize;

// Room for the longest run the tool reads, to read it again the same way.
unsigned char g_run_copy[kRunBufferSize];

// Whether the directory run delivers every entry the tool could list: both
// sectors that hold them, or an end mark among those it delivers.
bool entries_known() {
  static unsigned char entries[kEntryBytes];
  g_image.set_sector_range(kFirstSector, kLastSector);
  const int delivered = g_image.read_sectors(kDirectoryTrack, 0, 0, kDirectorySector, kSizeCode,
                                             entries, kEntryBytes);
  if (delivered == kEntryBytes) {
    return true;
  }
  for (int at = 0; at + kEntrySize <= delivered; at += kEntrySize) {
    if (entries[at] == kEndMark) {
      return true;
    }
  }
  return false;
}

// The claims: the owners, with the slots no entry read claims not known to
// be unused where the entries are not all known.
void mark_claims(SectorMap& map) {
  map.entries_known = entries_known();
  for (int s = 0; s < SectorMap::kMaxSlots; ++s) {
    map.claim[s] = map.owner[s] == kUnclaimed && !map.entries_known ? kUnknownOwner : map.owner[s];
  }
}

}  // namespace

void build_sector_map(SectorMap& map) {
  map.tracks = kStandardTracks;
  // Entries past the table are bytes of the first track, not tracks.
  const int table = track_table_entries();
  for (int track = table - 1; track >= kStandardTracks; --track) {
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
  mark_claims(map);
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

FailureDetail failure_detail_of(const DirectoryEntry& entry) {
  FailureDetail detail;
  if (entry.size > kRunBufferSize) {
    detail.reason = Failure::kLargerThanDisk;
    return detail;
  }
  int track = entry.track;
  const int got = g_image.read_sectors(track, track >> 1, track & 1, entry.sector, kSizeCode,
                                       g_run_copy, entry.size);
  if (got == entry.size) {
    detail.reason = Failure::kName;
    return detail;
  }
  // The run stopped at its first sector that does not read whole, after
  // `got` bytes of whole ones; it steps as mark_run does.
  int r = entry.sector;
  for (int step = got / kSectorSize; step > 0; --step) {
    if (r == kLastSector) {
      ++track;
      r = kFirstSector;
    } else {
      ++r;
    }
  }
  detail.track = track;
  detail.r = r;
  unsigned char sector[kSectorSize];
  const int left = g_image.read_sector(track, track >> 1, track & 1, r, kSizeCode, sector,
                                       kSectorSize, &detail.status);
  detail.reason = left > 0 ? Failure::kSectorShort
                  : D88Image::classify_status(detail.status) == D88Image::ReadStatus::kNoData
                      ? Failure::kSectorNoData
                      : Failure::kSectorMissing;
  return detail;
}

Failure failure_of(const DirectoryEntry& entry) {
  const Failure reason = failure_detail_of(entry).reason;
  return reason == Failure::kSectorShort || reason == Failure::kSectorNoData
             ? Failure::kSectorMissing
             : reason;
}
