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
// sector proves no MS-DOS disk) or by its directory (its entries are names,
// well formed, and most of their runs read whole); any other disk is another
// layout.
enum class DiskAnswer : uint8_t {
  kToolLayout = 0,        // the tool's disk, its directory read whole
  kDirectoryMissing = 1,  // the tool's disk, with directory sectors missing or short
  kOtherLayout = 2,       // neither by its tracks nor by its directory
};

// What the directory's entries say, judged as the directory rule judges them
// (judge_entries, then the runs): the first verdict that holds, in this
// order.
enum class DirectoryVerdict : uint8_t {
  kNames = 0,       // names, well formed, and most of their runs read whole: the tool's
  kNotRead = 1,     // not judged: the tracks decided, or only the tracks were surveyed
  kNoEntries = 2,   // the end mark, or nothing delivered, before any entry
  kNotNames = 3,    // an entry holds no name, a control byte, sector 0 or more than a disk
  kRepeated = 4,    // two entries or more, all one 16-byte pattern: filler, not entries
  kRunsUnread = 5,  // well formed, but at most half of the runs read whole
};

// Why a disk is of another layout, strongest first: the page says this
// first, and the layout it names never contradicts it.
enum class OtherReason : uint8_t {
  kNone = 0,           // the tool's layout, or the tracks alone were surveyed
  kFat12 = 1,          // the boot sector proves an MS-DOS disk, whatever the tracks' shape
  kNoRecords = 2,      // no track holds a record
  kNotToolTracks = 3,  // at most half the tracks have the tool's shape, and `directory` says why
                       // the directory does not make it the tool's
};

// What the list of a container's images says of an image from the survey of
// its tracks alone and at most its boot sector (answer_by_tracks); its
// directory is never read.
enum class TrackAnswer : uint8_t {
  kToolTracks = 0,   // the tool's by its tracks
  kOtherTracks = 1,  // not by its tracks: its directory, unread, could still make it the tool's
  kFat12 = 2,        // the boot sector proves an MS-DOS disk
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

  // Entries of the image's track table (track_table_entries): 164, or 160
  // where the first track starts at 0x2A0. Tracks past them are absent.
  int32_t table_entries = kTracks;
  // Of the empty tracks, those the disk size says the image holds but that
  // lie past the end of the file: cut off, not empty.
  int32_t cut_tracks = 0;
  // The tracks that hold records, those of the tool's shape among them, and
  // whether they make the disk the tool's by its tracks (more than half).
  int32_t holding_tracks = 0;
  int32_t tool_shaped_tracks = 0;
  bool tool_tracks = false;
  // What the directory rule found, and for another layout why it is one.
  DirectoryVerdict directory = DirectoryVerdict::kNotRead;
  OtherReason reason = OtherReason::kNone;
};

// Surveys the image g_image has selected, walking at most `max_records`
// records a track (1..DiskSurvey::kMaxRecords): a smaller number bounds the
// walks' cost where only the common layout matters.
void survey_disk(DiskSurvey& survey, int max_records = DiskSurvey::kMaxRecords);

// The same survey of the tracks alone: everything survey_disk gives but the
// directory, the boot sector and the answer, which stay as for another
// layout (with no reason and the directory not read). It reads no sector,
// so it costs no more than its walks; the directory's runs can send a
// lookup down a crafted track to the end of the file.
void survey_tracks(DiskSurvey& survey, int max_records = DiskSurvey::kMaxRecords);

// What the list of a container's images says of the image that survey_tracks
// has just surveyed with the same `max_records`: its tracks, and its boot
// sector, which is read only when track 0's walk ended before that limit, so
// that the lookup walks no further than the walk did.
TrackAnswer answer_by_tracks(const DiskSurvey& survey, int max_records);

// True when `track`'s records are the sectors of the tool's layout and no
// more: 15 records of distinct R 1 to 15, N 2 and 512 bytes, with the
// track's own cylinder and head.
bool has_tool_shape(const DiskSurvey& survey, int track);

// True when `sector` (a whole sector, `size` bytes) is an MS-DOS boot sector
// whose parameter block agrees with the given layout in every field that
// the layout fixes.
bool is_fat12_boot_sector(const unsigned char* sector, int size, int sectors_per_track, int sides,
                          int total_sectors);

// The entries of the track table of the image g_image has selected: the
// table ends where the first track starts, since the bytes from there on are
// that track's records. 164 for the usual header of 0x2B0 bytes, 160 for one
// of 0x2A0 bytes; fewer only where a crafted image starts a track earlier.
int track_table_entries();

// Judges the entries the directory run delivered (`delivered` bytes of
// `directory`, which holds at least 64 entries), up to the end mark or the
// 64th, before any run is read: kNoEntries, kNotNames, kRepeated, or kNames
// when the runs are left to judge. `entries` receives how many there are.
// A name is the name field's bytes before their padding, and the
// extension's: a control byte (0x00 to 0x1F, 0x7F) among them is no name;
// every other byte is, as the machines' character sets and code page 932
// have characters there.
DirectoryVerdict judge_entries(const unsigned char* directory, int delivered, int& entries);
