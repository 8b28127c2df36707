// The survey of a disk's tracks, its layout and the answer the page gives.
#include "disk_survey.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "extract.h"

namespace {

using disk_layout::kDirectorySector;
using disk_layout::kDirectoryTrack;
using disk_layout::kFirstSector;
using disk_layout::kLastSector;
using disk_layout::kRunBufferSize;
using disk_layout::kSectorSize;
using disk_layout::kSizeCode;

// The tool's directory run: sectors 5 to 15 of track 0.
constexpr int kDirectoryBytes = (kLastSector - kDirectorySector + 1) * kSectorSize;
constexpr int kEntrySize = 16;  // a directory entry
// An entry's name fields, as the tool builds its name from them: 8 name
// bytes and 3 extension bytes, each padded with spaces.
constexpr int kNameOffset = 0;
constexpr int kNameLength = 8;
constexpr int kExtensionOffset = 8;
constexpr int kExtensionLength = 3;
constexpr unsigned char kPad = 0x20;
constexpr unsigned char kDelete = 0x7F;  // a control byte above the others
// The first entries of the directory run: only they can hold entries.
constexpr int kEntryBytes = disk_layout::kMaxEntries * kEntrySize;

// D88 image header: the track table's place, 4 bytes an entry.
constexpr int kTrackTableOffset = 32;
constexpr int kTrackEntrySize = 4;

// MS-DOS boot sector: the jump at its start and the BIOS parameter block.
constexpr unsigned char kShortJump = 0xEB;  // EB xx 90
constexpr unsigned char kNop = 0x90;
constexpr unsigned char kNearJump = 0xE9;
constexpr int kBytesPerSectorOffset = 11;
constexpr int kSectorsPerClusterOffset = 13;
constexpr int kReservedSectorsOffset = 14;
constexpr int kFatCountOffset = 16;
constexpr int kRootEntriesOffset = 17;
constexpr int kTotalSectorsOffset = 19;  // 16 bits; 0 when the 32-bit field at 32 holds it
constexpr int kMediaDescriptorOffset = 21;
constexpr int kSectorsPerFatOffset = 22;
constexpr int kSectorsPerTrackOffset = 24;
constexpr int kHeadsOffset = 26;
constexpr int kTotalSectors32Offset = 32;
constexpr int kParameterBlockEnd = 36;
// Media bytes a FAT can begin with: F0, or F8 to FF.
constexpr int kOtherMediaDescriptor = 0xF0;
constexpr int kLowestMediaDescriptor = 0xF8;
constexpr int kDirectoryEntrySize = 32;
constexpr int kMaxFat12Clusters = 4084;
// The largest sector read for the check: boot sectors of 128 to 4,096 bytes.
constexpr int kMaxBootSector = 4096;

// One track's walk, reused for every track: room for the longest walk.
unsigned char g_ids[DiskSurvey::kMaxRecords * 4];
uint16_t g_lengths[DiskSurvey::kMaxRecords];
uint8_t g_statuses[DiskSurvey::kMaxRecords * 2];
unsigned char g_sector[kMaxBootSector];

// Whether each sector of the tool's layout reads whole, found out once a
// survey: R 1 to 15 of every track, asked as the tool asks.
enum SlotRead : uint8_t { kNotAsked = 0, kWhole = 1, kNotWhole = 2 };
constexpr int kSlotsPerTrack = kLastSector - kFirstSector + 1;
uint8_t g_slot_read[DiskSurvey::kTracks][kSlotsPerTrack];

// A track of the table that the reader finds: its offset is not 0 and not
// past the disk size.
bool is_present(const DiskSurvey& s, int track) {
  const int32_t offset = g_image.track_offset(track);
  return track < s.table_entries && offset != 0 && offset <= g_image.disk_size();
}

// Walks `track` and keeps what the survey holds of it.
void walk_track(DiskSurvey& s, int track, int max_records) {
  const int n = g_image.read_track_records(track, g_ids, g_lengths, max_records, g_statuses);
  s.count[track] = n;
  const int kept = n < DiskSurvey::kKeptRecords ? n : DiskSurvey::kKeptRecords;
  memcpy(s.ids[track], g_ids, static_cast<size_t>(kept) * 4);
  memcpy(s.lengths[track], g_lengths, static_cast<size_t>(kept) * sizeof g_lengths[0]);
  memcpy(s.statuses[track], g_statuses, static_cast<size_t>(kept) * 2);
  for (int i = 0; i < n; ++i) {
    switch (D88Image::classify_status(g_statuses[2 * static_cast<size_t>(i)])) {
      case D88Image::ReadStatus::kGood:
        continue;
      case D88Image::ReadStatus::kError:
        ++s.read_error_records;
        break;
      case D88Image::ReadStatus::kNoData:
        ++s.no_data_records;
        break;
    }
    ++s.error_records;
  }
  uint32_t bytes = 0;  // at most 65,536 x 65,535: it fits
  int groups = 0;
  for (int i = 0; i < n; ++i) {
    const uint16_t length = g_lengths[i];
    bytes += length;
    int g = 0;
    while (g < groups && s.group_length[track][g] != length) {
      ++g;
    }
    if (g == groups && groups < DiskSurvey::kGroups) {
      s.group_length[track][groups++] = length;
    }
    if (g < groups) {
      ++s.group_count[track][g];
    } else {
      ++s.other_count[track];
    }
  }
  s.bytes[track] = bytes;
}

bool same_shape(const DiskSurvey& s, int a, int b) {
  if (s.count[a] != s.count[b] || s.other_count[a] != s.other_count[b]) {
    return false;
  }
  for (int g = 0; g < DiskSurvey::kGroups; ++g) {
    if (s.group_length[a][g] != s.group_length[b][g] ||
        s.group_count[a][g] != s.group_count[b][g]) {
      return false;
    }
  }
  return true;
}

// The boot sector, when track 0's first record of R 1 holds a whole one and
// every track has the common shape of one size, is checked against the
// layout: the parameter block must name the same sizes.
bool boot_sector_is_fat12(const DiskSurvey& s) {
  const int common = s.common_track;
  if (common < 0 || s.other_count[common] != 0 || s.group_count[common][1] != 0) {
    return false;
  }
  const int kept = s.count[0] < DiskSurvey::kKeptRecords ? s.count[0] : DiskSurvey::kKeptRecords;
  for (int i = 0; i < kept; ++i) {
    const uint8_t* id = s.ids[0] + 4 * static_cast<ptrdiff_t>(i);
    if (id[2] != 1) {
      continue;
    }
    const int n = id[3];
    if (n > 5 || (128 << n) != static_cast<int>(s.group_length[common][0])) {
      return false;
    }
    const int size = 128 << n;
    if (g_image.read_sector(0, id[0], id[1], 1, n, g_sector, size) != size) {
      return false;
    }
    return is_fat12_boot_sector(g_sector, size, s.count[common], s.sides,
                                s.cylinders * s.sides * s.count[common]);
  }
  return false;
}

}  // namespace

bool has_tool_shape(const DiskSurvey& s, int track) {
  if (s.count[track] != kSlotsPerTrack) {
    return false;
  }
  uint32_t seen = 0;
  for (int i = 0; i < kSlotsPerTrack; ++i) {
    const uint8_t* id = s.ids[track] + 4 * static_cast<ptrdiff_t>(i);
    const int r = id[2];
    if (id[0] != (track >> 1) || id[1] != (track & 1) || id[3] != kSizeCode || r < kFirstSector ||
        r > kLastSector || (seen & (1U << r)) != 0 || s.lengths[track][i] != kSectorSize) {
      return false;
    }
    seen |= 1U << r;
  }
  return true;
}

bool is_fat12_boot_sector(const unsigned char* sector, int size, int sectors_per_track, int sides,
                          int total_sectors) {
  if (size < kParameterBlockEnd) {
    return false;
  }
  const bool jump = (sector[0] == kShortJump && sector[2] == kNop) || sector[0] == kNearJump;
  const int per_cluster = sector[kSectorsPerClusterOffset];
  const int reserved = read_le16(sector + kReservedSectorsOffset);
  const int fats = sector[kFatCountOffset];
  const int root_entries = read_le16(sector + kRootEntriesOffset);
  int total = read_le16(sector + kTotalSectorsOffset);
  if (total == 0) {
    total = read_le32(sector + kTotalSectors32Offset);
  }
  const int per_fat = read_le16(sector + kSectorsPerFatOffset);
  const int media = sector[kMediaDescriptorOffset];
  if (!jump || read_le16(sector + kBytesPerSectorOffset) != size || per_cluster == 0 ||
      (per_cluster & (per_cluster - 1)) != 0 || reserved < 1 || fats < 1 || fats > 2 ||
      root_entries == 0 || (root_entries * kDirectoryEntrySize) % size != 0 ||
      (media != kOtherMediaDescriptor && media < kLowestMediaDescriptor) || per_fat < 1 ||
      read_le16(sector + kSectorsPerTrackOffset) != sectors_per_track ||
      read_le16(sector + kHeadsOffset) != sides || total != total_sectors) {
    return false;
  }
  const int data = total - reserved - fats * per_fat - root_entries * kDirectoryEntrySize / size;
  return data > 0 && data / per_cluster <= kMaxFat12Clusters;
}

namespace {

// Walks every track the image holds and gives each its shape.
void walk_tracks(DiskSurvey& s, int max_records) {
  bool two_sides = false;
  s.table_entries = track_table_entries();
  for (int t = 0; t < DiskSurvey::kTracks; ++t) {
    if (!is_present(s, t)) {
      s.shape[t] = kTrackAbsent;
      continue;
    }
    s.tracks = t + 1;
    two_sides = two_sides || (t & 1) != 0;
    walk_track(s, t, max_records);
    s.shape[t] = s.count[t] == 0 ? kTrackEmpty : t;
    for (int u = 0; u < t; ++u) {
      if (s.shape[u] == u && same_shape(s, u, t)) {
        s.shape[t] = u;
        break;
      }
    }
  }
  s.sides = two_sides ? 2 : 1;
  s.cylinders = s.tracks == 0 ? 0 : (s.tracks - 1) / 2 + 1;
}

// Counts the empty tracks and finds the shape most tracks have (the
// earliest wins a tie); true when more than half of the tracks that hold
// records have the tool's shape: the disk is the tool's by its tracks.
bool find_common_shape(DiskSurvey& s) {
  int best = 0;
  int holding = 0;
  int tool_shaped = 0;
  for (int t = 0; t < s.tracks; ++t) {
    if (s.shape[t] < 0) {
      // On a disk of one side, the other side's tracks are not empty: there
      // are none.
      const bool counted = s.sides == 2 || (t & 1) == 0;
      s.empty_tracks += counted ? 1 : 0;
      // A walk from a track's start finds no record only where the file
      // ends there; before the end the disk size gives, the file was cut
      // short.
      const int32_t offset = g_image.track_offset(t);
      if (counted && s.shape[t] == kTrackEmpty && offset > 0 && offset < g_image.disk_size()) {
        ++s.cut_tracks;
      }
      continue;
    }
    ++holding;
    tool_shaped += has_tool_shape(s, t) ? 1 : 0;
    if (s.shape[t] != t) {
      continue;
    }
    int n = 0;
    for (int u = t; u < s.tracks; ++u) {
      n += s.shape[u] == t ? 1 : 0;
    }
    if (n > best) {
      best = n;
      s.common_track = t;
    }
  }
  s.holding_tracks = holding;
  s.tool_shaped_tracks = tool_shaped;
  s.tool_tracks = 2 * tool_shaped > holding;
  return s.tool_tracks;
}

// Whether every sector of `entry`'s run reads whole, stepping as the tool's
// read does: R 1 to 15, then R 1 of the next track, each track asked with
// its own cylinder and head. Each sector is read once a survey.
bool run_reads_whole(const DirectoryEntry& entry) {
  int track = entry.track;
  int r = entry.sector;
  for (int left = entry.size / kSectorSize; left > 0; --left) {
    if (track >= DiskSurvey::kTracks) {
      return false;
    }
    uint8_t& read = g_slot_read[track][r - kFirstSector];
    if (read == kNotAsked) {
      const int got =
          g_image.read_sector(track, track >> 1, track & 1, r, kSizeCode, g_sector, kSectorSize);
      read = got == kSectorSize ? kWhole : kNotWhole;
    }
    if (read != kWhole) {
      return false;
    }
    if (r == kLastSector) {
      ++track;
      r = kFirstSector;
    } else {
      ++r;
    }
  }
  return true;
}

// Whether an entry's name field of `length` bytes holds a name up to its
// padding: no control byte before the first space.
bool field_holds_name(const unsigned char* field, int length) {
  for (int i = 0; i < length && field[i] != kPad; ++i) {
    if (field[i] < kPad || field[i] == kDelete) {
      return false;
    }
  }
  return true;
}

// The verdict on the directory, of which the run delivered `delivered`
// bytes: the entries as judge_entries judges them, then their runs: more
// than half of them must read whole. Garbage on a disk of another layout
// fails at its first odd entry, before any run is read.
DirectoryVerdict judge_directory(const unsigned char* directory, int delivered) {
  int entries = 0;
  const DirectoryVerdict verdict = judge_entries(directory, delivered, entries);
  if (verdict != DirectoryVerdict::kNames) {
    return verdict;
  }
  memset(g_slot_read, kNotAsked, sizeof g_slot_read);
  DirectoryEntry entry;
  int whole = 0;
  for (int i = 0; i < entries && directory_entry_in(directory, i, entry); ++i) {
    whole += entry.size > 0 && run_reads_whole(entry) ? 1 : 0;
  }
  return 2 * whole > entries ? DirectoryVerdict::kNames : DirectoryVerdict::kRunsUnread;
}

// Surveys the tracks as survey_tracks describes; true when the disk is the
// tool's by its tracks.
bool survey_tracks_of(DiskSurvey& s, int max_records) {
  // Cleared in place: a fresh survey is too large for a stack frame.
  memset(s.count, 0, sizeof s.count);
  memset(s.bytes, 0, sizeof s.bytes);
  memset(s.ids, 0, sizeof s.ids);
  memset(s.lengths, 0, sizeof s.lengths);
  memset(s.statuses, 0, sizeof s.statuses);
  s.read_error_records = 0;
  s.no_data_records = 0;
  s.error_records = 0;
  memset(s.group_length, 0, sizeof s.group_length);
  memset(s.group_count, 0, sizeof s.group_count);
  memset(s.other_count, 0, sizeof s.other_count);
  s.tracks = 0;
  s.empty_tracks = 0;
  s.common_track = -1;
  s.directory_bytes = 0;
  s.answer = DiskAnswer::kOtherLayout;
  s.fat12 = false;
  s.table_entries = DiskSurvey::kTracks;
  s.cut_tracks = 0;
  s.holding_tracks = 0;
  s.tool_shaped_tracks = 0;
  s.tool_tracks = false;
  s.directory = DirectoryVerdict::kNotRead;
  s.reason = OtherReason::kNone;
  if (max_records < 1 || max_records > DiskSurvey::kMaxRecords) {
    max_records = DiskSurvey::kMaxRecords;
  }
  walk_tracks(s, max_records);
  return find_common_shape(s);
}

}  // namespace

void survey_tracks(DiskSurvey& s, int max_records) {
  static_cast<void>(survey_tracks_of(s, max_records));
}

TrackAnswer answer_by_tracks(const DiskSurvey& s, int max_records) {
  // A lookup on track 0 stops where its walk stops, or earlier: it never
  // walks past a track's own sector count, nor past a count of 0.
  if (s.count[0] < max_records && boot_sector_is_fat12(s)) {
    return TrackAnswer::kFat12;
  }
  return s.tool_tracks ? TrackAnswer::kToolTracks : TrackAnswer::kOtherTracks;
}

void survey_disk(DiskSurvey& s, int max_records) {
  const bool by_tracks = survey_tracks_of(s, max_records);

  // The tool's directory run, as the tool makes it: it stops at the first
  // sector missing or short, so it is whole only when all eleven are, and
  // what it does not deliver reads as zero.
  static unsigned char directory[kDirectoryBytes];
  memset(directory, 0, sizeof directory);
  g_image.set_sector_range(kFirstSector, kLastSector);
  s.directory_bytes = g_image.read_sectors(kDirectoryTrack, 0, 0, kDirectorySector, kSizeCode,
                                           directory, kDirectoryBytes);

  // The tool's disk by its tracks, unless its boot sector proves an MS-DOS
  // disk of the same shape; or the tool's by its directory, whatever its
  // tracks look like: the page then lists what the tool extracts. Any other
  // disk is another layout, and none of it is called damaged.
  const bool fat12 = boot_sector_is_fat12(s);
  if (!by_tracks || fat12) {
    s.directory = judge_directory(directory, s.directory_bytes);
  }
  if ((!by_tracks || fat12) && s.directory != DirectoryVerdict::kNames) {
    s.answer = DiskAnswer::kOtherLayout;
    s.fat12 = fat12;
    s.reason = fat12                ? OtherReason::kFat12
               : s.common_track < 0 ? OtherReason::kNoRecords
                                    : OtherReason::kNotToolTracks;
    return;
  }
  s.answer = s.directory_bytes == kDirectoryBytes ? DiskAnswer::kToolLayout
                                                  : DiskAnswer::kDirectoryMissing;
}

int track_table_entries() {
  // Entry i lies at bytes 32 + 4i to 35 + 4i of the header; the first
  // track seen so far starts at `first`.
  int64_t first = INT64_MAX;
  int entries = 0;
  while (entries < DiskSurvey::kTracks &&
         kTrackTableOffset + kTrackEntrySize * static_cast<int64_t>(entries + 1) <= first) {
    const auto offset = static_cast<uint32_t>(g_image.track_offset(entries));
    if (offset != 0 && offset < first) {
      first = offset;
    }
    ++entries;
  }
  return entries;
}

DirectoryVerdict judge_entries(const unsigned char* directory, int delivered, int& entries) {
  DirectoryEntry entry;
  entries = 0;
  const int available = delivered < kEntryBytes ? delivered / kEntrySize : kEntryBytes / kEntrySize;
  for (; entries < available && directory_entry_in(directory, entries, entry); ++entries) {
    const unsigned char* raw = directory + static_cast<ptrdiff_t>(entries) * kEntrySize;
    // The sector is a nibble: only 0 lies outside R 1 to 15.
    if (!field_holds_name(raw + kNameOffset, kNameLength) ||
        !field_holds_name(raw + kExtensionOffset, kExtensionLength) || entry.name[0] == '\0' ||
        entry.name[0] == '.' || entry.sector < kFirstSector || entry.size > kRunBufferSize) {
      return DirectoryVerdict::kNotNames;
    }
  }
  if (entries == 0) {
    return DirectoryVerdict::kNoEntries;
  }
  // Filler that repeats one 16-byte pattern is no list of files, whatever
  // the pattern holds.
  bool repeated = entries > 1;
  for (int i = 1; repeated && i < entries; ++i) {
    repeated =
        memcmp(directory, directory + static_cast<ptrdiff_t>(i) * kEntrySize, kEntrySize) == 0;
  }
  return repeated ? DirectoryVerdict::kRepeated : DirectoryVerdict::kNames;
}
