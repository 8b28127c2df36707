// The survey of a disk: for every track of the image g_image has selected,
// the records its walk finds (their IDs and data lengths), how its records
// group by size, the layout most tracks share, and whether the disk is laid
// out as the tool reads it. The browser edition names any disk's layout with
// it, and tells a disk of another layout from one whose directory is damaged.
#pragma once

#include <cstdint>

#include "d88_image.h"

// What the tool can make of a disk. A disk is the tool's by its tracks (more
// than half of those that hold records have the tool's shape, and the boot
// sector proves no MS-DOS disk) or by its directory (its entries are well
// formed and most of their runs read whole); any other disk is another
// layout.
enum class DiskAnswer : uint8_t {
  kToolLayout = 0,        // the tool's disk, its directory read whole
  kDirectoryMissing = 1,  // the tool's disk, with directory sectors missing or short
  kOtherLayout = 2,       // neither by its tracks nor by its directory
};

// A track's shape besides the index of a track that shares it.
inline constexpr int32_t kTrackAbsent = -2;  // the track table names no such track
inline constexpr int32_t kTrackEmpty = -1;   // the track is there, without a record

struct DiskSurvey {
  static constexpr int kTracks = D88Image::kTrackCount;
  // Records a walk may take: one past the most a sector count can claim, so
  // that a walk that reaches it is known to have been cut short.
  static constexpr int kMaxRecords = 65536;
  // Records kept for drawing, per track; the rest are only counted.
  static constexpr int kKeptRecords = 32;
  // Distinct data lengths counted per track, in order of first appearance;
  // records of further lengths are counted together.
  static constexpr int kGroups = 3;

  // Per track: the records walked, their data bytes in all, the ID (C, H, R,
  // N) and data length of the first kKeptRecords, the records of each of the
  // first kGroups lengths and of the other lengths, and its shape: the first
  // track with the same record count and groups, or kTrackAbsent, kTrackEmpty.
  int32_t count[kTracks] = {};
  uint32_t bytes[kTracks] = {};
  uint8_t ids[kTracks][kKeptRecords * 4] = {};
  uint16_t lengths[kTracks][kKeptRecords] = {};
  // The status byte and deleted flag of the same records, two bytes each.
  uint8_t statuses[kTracks][kKeptRecords * 2] = {};
  uint32_t group_length[kTracks][kGroups] = {};
  uint32_t group_count[kTracks][kGroups] = {};
  uint32_t other_count[kTracks] = {};
  int32_t shape[kTracks] = {};

  // The disk: tracks up to the last one it holds, the empty tracks among
  // them, cylinders and sides, a track with the shape most tracks have (-1
  // when every track is empty), the bytes the tool's directory read
  // delivers, the records read with an error or without data, the answer,
  // and whether the boot sector is certainly that of an MS-DOS disk of this
  // layout.
  int32_t tracks = 0;
  int32_t empty_tracks = 0;
  int32_t cylinders = 0;
  int32_t sides = 0;
  int32_t common_track = -1;
  int32_t directory_bytes = 0;
  // Records of every track walked whose status says they were read with an
  // error (0xB0 and every other code but 0x00, 0x10 and those of no data),
  // those whose status says they hold no data (0xA0, 0xC0, 0xE0, 0xF0), and
  // both together, which the map marks alike.
  int32_t read_error_records = 0;
  int32_t no_data_records = 0;
  int32_t error_records = 0;
  DiskAnswer answer = DiskAnswer::kOtherLayout;
  bool fat12 = false;
};

// Surveys the image g_image has selected, walking at most `max_records`
// records a track (1..DiskSurvey::kMaxRecords): a smaller number bounds the
// walks' cost where only the common layout matters.
void survey_disk(DiskSurvey& survey, int max_records = DiskSurvey::kMaxRecords);

// The same survey of the tracks alone: everything survey_disk gives but the
// directory, the boot sector and the answer, which stay as for another
// layout. It reads no sector, so it costs no more than its walks; the
// directory's runs can send a lookup down a crafted track to the end of the
// file.
void survey_tracks(DiskSurvey& survey, int max_records = DiskSurvey::kMaxRecords);

// True when `track`'s records are the sectors of the tool's layout and no
// more: 15 records of distinct R 1 to 15, N 2 and 512 bytes, with the
// track's own cylinder and head.
bool has_tool_shape(const DiskSurvey& survey, int track);

// True when `sector` (a whole sector, `size` bytes) is an MS-DOS boot sector
// whose parameter block agrees with the given layout in every field that
// the layout fixes.
bool is_fat12_boot_sector(const unsigned char* sector, int size, int sectors_per_track, int sides,
                          int total_sectors);
