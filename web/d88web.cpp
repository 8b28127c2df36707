// The browser edition's entry points: the page writes the image to the
// in-memory file system, runs the tool on it with d88web_run, and asks these
// functions for the header facts, the sector map and the failure reasons.
// Everything is read by the tool's own reader, after the tool's own run; the
// survey of a disk's layout and the list of a container's images too. What
// a dropped file is, and the D88 image of a raw one, come from the tool's
// own code as well.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>

#include "disk_survey.h"
#include "entry_sectors.h"
#include "extract.h"
#include "file_kind.h"
#include "messages.h"
#include "raw_image.h"
#include "saved_entry.h"
#include "sector_map.h"

namespace {

SectorMap g_map;
uint8_t g_run_slots[SectorMap::kMaxSlots];
DiskSurvey g_survey;

// The survey's disk-wide facts, in the order the worker reads them.
enum SummaryField {
  kAnswer,
  kDirectoryBytes,
  kFat12,
  kTracks,
  kCylinders,
  kSides,
  kCommonTrack,
  kEmptyTracks,
  kMediaType,
  kDiskSize,
  kErrorRecords,
  kReadErrorRecords,
  kNoDataRecords,
  // Added after the first thirteen, whose places stay.
  kTableEntries,
  kCutTracks,
  kHoldingTracks,
  kToolShapedTracks,
  kToolTracks,
  kDirectoryVerdict,
  kOtherReason,
  kSummaryFields
};
int32_t g_summary[kSummaryFields];

// The last entry read for the view: its sectors' bytes, and per sector its
// track, R, recorded status and the bytes delivered, in the arrays the
// worker reads.
unsigned char g_entry_data[disk_layout::kRunBufferSize];
RunSector g_entry_sectors[kMaxRunSectors];
uint8_t g_entry_tracks[kMaxRunSectors];
uint8_t g_entry_rs[kMaxRunSectors];
uint8_t g_entry_statuses[kMaxRunSectors];
uint16_t g_entry_got[kMaxRunSectors];

// What d88web_identify found, in the order the page reads it.
enum IdentityField {
  kKind,
  kEvidence,
  kFileSize,  // at most INT32_MAX
  kIdTableEntries,
  kImages,
  kLastImageShort,
  kSizesDiffer,
  kCylinders0,
  kSides0,
  kSectors0,
  kSectorSize0,
  kMedia0,
  kCylinders1,
  kSides1,
  kSectors1,
  kSectorSize1,
  kMedia1,
  kIdFat12,
  kIdDirectory,
  kIdentityFields
};
int32_t g_identity[kIdentityFields];

// Why entry `index` failed, in the order the page reads it.
enum DetailField { kReason, kTrack, kSector, kStatus, kDetailFields };
int32_t g_detail[kDetailFields];

// The D88 image of the last raw image wrapped.
unsigned char g_wrapped[kLongestWrappedImage];

}  // namespace

extern "C" {

// Runs the tool as `d88extract PATH` in the working directory and returns its
// exit status; the streams are flushed, so the page has every byte.
EMSCRIPTEN_KEEPALIVE int d88web_run(char* path) {
  char program[] = "d88extract";
  char* argv[] = {program, path, nullptr};
  const int status = run_d88extract(2, argv);
  static_cast<void>(fflush(stdout));
  static_cast<void>(fflush(stderr));
  return status;
}

// The container's facts, as the reader holds them after the run.
EMSCRIPTEN_KEEPALIVE int d88web_image_count() { return g_image.image_count(); }
EMSCRIPTEN_KEEPALIVE int d88web_media_type() { return g_image.media_type(); }
EMSCRIPTEN_KEEPALIVE const char* d88web_disk_name() { return g_image.disk_name(); }

// Builds the map and returns its track count; the states and owners lie at
// the addresses the next two functions give, 15 slots a track.
EMSCRIPTEN_KEEPALIVE int d88web_build_map() {
  build_sector_map(g_map);
  return g_map.tracks;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_map_states() { return g_map.state; }
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_map_owners() { return g_map.owner; }
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_map_statuses() { return g_map.status; }
// The owners again, with 0xFE for a slot not known to be unused: no entry
// read claims it, but the entries of directory sectors that could not be
// read may.
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_map_claims() { return g_map.claim; }

// What a status byte says of a record's data (D88Image::ReadStatus): 0 read
// normally, 1 read with an error, 2 no data.
EMSCRIPTEN_KEEPALIVE int d88web_status_class(int status) {
  return static_cast<int>(D88Image::classify_status(static_cast<uint8_t>(status)));
}

// The format of the line that follows a written file's listing line when a
// sector of it was read with an error, as the page receives it (Shift_JIS):
// the page tells that line from the failure line by it.
EMSCRIPTEN_KEEPALIVE const char* d88web_read_error_format() { return kReadErrorFormat.shift_jis; }

// Opens the container at `path` with the tool's reader and returns how many
// images it indexes; their positions follow from d88web_image_offset.
EMSCRIPTEN_KEEPALIVE int d88web_open(const char* path) {
  return g_image.open(path) ? g_image.image_count() : 0;
}
EMSCRIPTEN_KEEPALIVE int d88web_image_offset(int index) { return g_image.image_offset(index); }

// Surveys image `index` of the open container (or, with -1, the image the
// reader has selected), walking at most `max_records` records a track, and
// returns the disk-wide facts; the tracks' arrays lie at the addresses the
// functions after it give, DiskSurvey::kTracks entries each. Without
// `with_directory` only the tracks are surveyed, as the list of a
// container's images needs: a crafted image then costs no more than its
// walks.
EMSCRIPTEN_KEEPALIVE const int32_t* d88web_survey(int index, int max_records, int with_directory) {
  if (index >= 0) {
    static_cast<void>(g_image.select(index));
  }
  if (with_directory != 0) {
    survey_disk(g_survey, max_records);
  } else {
    survey_tracks(g_survey, max_records);
  }
  const DiskSurvey& s = g_survey;
  g_summary[kAnswer] = static_cast<int32_t>(s.answer);
  g_summary[kDirectoryBytes] = s.directory_bytes;
  g_summary[kFat12] = s.fat12 ? 1 : 0;
  g_summary[kTracks] = s.tracks;
  g_summary[kCylinders] = s.cylinders;
  g_summary[kSides] = s.sides;
  g_summary[kCommonTrack] = s.common_track;
  g_summary[kEmptyTracks] = s.empty_tracks;
  g_summary[kMediaType] = g_image.media_type();
  g_summary[kDiskSize] = g_image.disk_size();
  g_summary[kErrorRecords] = s.error_records;
  g_summary[kReadErrorRecords] = s.read_error_records;
  g_summary[kNoDataRecords] = s.no_data_records;
  g_summary[kTableEntries] = s.table_entries;
  g_summary[kCutTracks] = s.cut_tracks;
  g_summary[kHoldingTracks] = s.holding_tracks;
  g_summary[kToolShapedTracks] = s.tool_shaped_tracks;
  g_summary[kToolTracks] = s.tool_tracks ? 1 : 0;
  g_summary[kDirectoryVerdict] = static_cast<int32_t>(s.directory);
  g_summary[kOtherReason] = static_cast<int32_t>(s.reason);
  return g_summary;
}

// What the list of a container's images says of the image that
// d88web_survey has just surveyed without its directory, with the same
// `max_records` (a TrackAnswer): 0 the tool's by its tracks, 1 not by its
// tracks, 2 an MS-DOS disk by its boot sector.
EMSCRIPTEN_KEEPALIVE int d88web_list_answer(int max_records) {
  return static_cast<int>(answer_by_tracks(g_survey, max_records));
}
EMSCRIPTEN_KEEPALIVE const int32_t* d88web_survey_counts() { return g_survey.count; }
EMSCRIPTEN_KEEPALIVE const uint32_t* d88web_survey_bytes() { return g_survey.bytes; }
// DiskSurvey::kKeptRecords records a track: four ID bytes, and a length.
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_survey_ids() { return &g_survey.ids[0][0]; }
EMSCRIPTEN_KEEPALIVE const uint16_t* d88web_survey_lengths() { return &g_survey.lengths[0][0]; }
// The same records' status bytes and deleted flags, two bytes a record.
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_survey_statuses() { return &g_survey.statuses[0][0]; }
// DiskSurvey::kGroups a track.
EMSCRIPTEN_KEEPALIVE const uint32_t* d88web_survey_group_lengths() {
  return &g_survey.group_length[0][0];
}
EMSCRIPTEN_KEEPALIVE const uint32_t* d88web_survey_group_counts() {
  return &g_survey.group_count[0][0];
}
EMSCRIPTEN_KEEPALIVE const uint32_t* d88web_survey_others() { return g_survey.other_count; }
EMSCRIPTEN_KEEPALIVE const int32_t* d88web_survey_shapes() { return g_survey.shape; }

// The slots of entry `index`'s run, one byte each, at the returned address;
// null when there is no such entry.
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_run_slots(int index) {
  DirectoryEntry entry;
  if (!directory_entry(index, entry)) {
    return nullptr;
  }
  mark_run(entry, g_run_slots);
  return g_run_slots;
}

// Why entry `index`, which the run reported as failed, failed (a Failure);
// 0 when there is no such entry.
EMSCRIPTEN_KEEPALIVE int d88web_failure(int index) {
  DirectoryEntry entry;
  return directory_entry(index, entry) ? static_cast<int>(failure_of(entry)) : 0;
}

// Reads entry `index`'s run a sector at a time for the view, and returns the
// sectors stepped through (see read_entry_sectors): -1 for an entry larger
// than the tool reads, -2 when there is no such entry. The bytes and the
// sectors' facts lie at the addresses the functions after it give.
EMSCRIPTEN_KEEPALIVE int d88web_read_entry(int index) {
  DirectoryEntry entry;
  if (!directory_entry(index, entry)) {
    return -2;
  }
  const int count = read_entry_sectors(entry, g_entry_data, g_entry_sectors);
  for (int i = 0; i < count; ++i) {
    // A track index is below D88Image::kTrackCount and R one byte: each fits.
    g_entry_tracks[i] = static_cast<uint8_t>(g_entry_sectors[i].track);
    g_entry_rs[i] = static_cast<uint8_t>(g_entry_sectors[i].r);
    g_entry_statuses[i] = g_entry_sectors[i].status;
    g_entry_got[i] = static_cast<uint16_t>(g_entry_sectors[i].got);
  }
  return count;
}
EMSCRIPTEN_KEEPALIVE const unsigned char* d88web_entry_data() { return g_entry_data; }
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_entry_tracks() { return g_entry_tracks; }
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_entry_rs() { return g_entry_rs; }
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_entry_statuses() { return g_entry_statuses; }
EMSCRIPTEN_KEEPALIVE const uint16_t* d88web_entry_got() { return g_entry_got; }

// The same, told apart (failure_detail_of): the reason (1 missing, 2 larger
// than a disk, 3 the name, 4 short, 5 without data), the track index and R
// of the sector that stops the run (-1 where none does), and the status the
// dump recorded for it; null when there is no such entry.
EMSCRIPTEN_KEEPALIVE const int32_t* d88web_failure_detail(int index) {
  DirectoryEntry entry;
  if (!directory_entry(index, entry)) {
    return nullptr;
  }
  const FailureDetail detail = failure_detail_of(entry);
  g_detail[kReason] = static_cast<int32_t>(detail.reason);
  g_detail[kTrack] = detail.track;
  g_detail[kSector] = detail.r;
  g_detail[kStatus] = detail.status;
  return g_detail;
}

// What the file at `path` is (identify_file): the fields in IdentityField's
// order, the kind first.
EMSCRIPTEN_KEEPALIVE const int32_t* d88web_identify(const char* path) {
  FileFacts f;
  identify_file(path, f);
  g_identity[kKind] = static_cast<int32_t>(f.kind);
  g_identity[kEvidence] = static_cast<int32_t>(f.evidence);
  g_identity[kFileSize] = f.size < INT32_MAX ? static_cast<int32_t>(f.size) : INT32_MAX;
  g_identity[kIdTableEntries] = f.table_entries;
  g_identity[kImages] = f.images;
  g_identity[kLastImageShort] = f.last_image_short ? 1 : 0;
  g_identity[kSizesDiffer] = f.sizes_differ ? 1 : 0;
  const RawLayout* layouts[] = {&f.layout, &f.other_layout};
  for (int i = 0; i < 2; ++i) {
    int32_t* at = g_identity + kCylinders0 + i * (kCylinders1 - kCylinders0);
    at[0] = layouts[i]->cylinders;
    at[1] = layouts[i]->sides;
    at[2] = layouts[i]->sectors;
    at[3] = layouts[i]->sector_size;
    at[4] = layouts[i]->media;
  }
  g_identity[kIdFat12] = f.fat12 ? 1 : 0;
  g_identity[kIdDirectory] = static_cast<int32_t>(f.directory);
  return g_identity;
}

// Wraps the raw image of the tool's layout at `path` in a D88 image, which
// lies at d88web_wrapped(): returns its length, 0 when the file is no raw
// image of the tool's size. The page writes it to the in-memory file system
// and runs the tool on it as on any D88 image.
EMSCRIPTEN_KEEPALIVE int d88web_wrap_raw(const char* path) {
  return wrap_raw_image(path, g_wrapped, kLongestWrappedImage);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_wrapped() { return g_wrapped; }

// Writes entry `index`'s file, as the run read it, under its stored name
// into `directory`, a directory of the working directory: for an entry whose
// file a later entry of the same name replaced in FILE. 1 when written whole.
EMSCRIPTEN_KEEPALIVE int d88web_save_entry(int index, const char* directory) {
  return save_entry_into(index, directory) ? 1 : 0;
}

}  // extern "C"
