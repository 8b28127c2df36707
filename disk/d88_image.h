// D88Image: reader of D88 files, containers of sector-level floppy disk images
// laid end to end. It indexes the images, loads the header of one of them and
// reads its sectors by their cylinder/head/sector/size IDs.
//
// A sector is found by walking its track's records from the first one (see
// read_sector). The walk does not depend on the sector asked for, so the
// first lookup of a C/H/N on a track walks the track once and notes, for
// every R, where the first record with that ID keeps its data; later lookups
// of that C/H/N on the track read the data directly. Each track keeps the
// index of the last C/H/N asked of it, in fixed storage inside the object,
// and selecting an image or opening a container drops every index.
//
// Cost bound: a caller that asks one C/H/N of each track, as the extraction
// tool does, makes the reader read each track's records at most once per
// selection, so a run costs at most 164 walks, each no longer than the
// container (a record takes at least 16 bytes). Each lookup then costs its
// sector's data, plus one read of at most kDataRefill bytes when the data
// lies outside the window. A caller that alternates between C/H/N values on
// one track walks it again at every change. Track IDs (read_track_ids,
// read_track_records) are always walked afresh, and cost up to the records
// asked for.
//
// Read status: every record carries what the floppy controller reported
// when the disk was dumped (byte 8 of its header) and a deleted-data flag
// (byte 7). A record whose status says that no data was read holds only
// its writer's filler, so every lookup passes over it as if it were not
// there, and finds a later record of the same ID when the track has one.
// The index notes each status on the walk it makes anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class D88Image {
 public:
  static constexpr int kMaxImages = 64;         // images indexed in one container
  static constexpr int kTrackCount = 164;       // entries in an image's track table
  static constexpr int kHeaderSize = 688;       // image header, 0x2B0 bytes
  static constexpr int kDiskNameSize = 16;      // name bytes in the header
  static constexpr int kSectorHeaderSize = 16;  // header of one sector record

  // What a record's status byte says of its data.
  enum class ReadStatus : uint8_t {
    kGood = 0,    // read normally, or with a deleted data mark (0x10), which is no error
    kError = 1,   // read with an error (a data CRC error, 0xB0, and every other code)
    kNoData = 2,  // nothing was read (0xA0, 0xC0, 0xE0, 0xF0): the bytes are filler
  };
  static ReadStatus classify_status(uint8_t status);

  // A sector that a run took from a record whose status says it was read
  // with an error: its track index, R and status byte.
  struct SectorError {
    int32_t track;
    uint8_t r;
    uint8_t status;
  };
  // Where a run read reports those sectors: the first `capacity` of them go
  // to `sectors` (which may be null when `capacity` is 0), and `count` says
  // how many the run took in all.
  struct RunErrors {
    SectorError* sectors = nullptr;
    int capacity = 0;
    int count = 0;
  };

  // The window and the index tables are left as they are (see below).
  // cppcheck-suppress uninitMemberVar
  D88Image() noexcept;
  ~D88Image();
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Opens the container at `path` and indexes its images; with a null path it
  // closes the container. False only when the file cannot be opened (or is a
  // directory, which the host may let fopen accept).
  bool open(const char* path);

  // Makes image `index` current by loading its header. False when no file is
  // open or the index is out of range; the selection is cleared either way.
  bool select(int index);

  // Sector numbers R of the first and last sector of a track, used to step a
  // run of sectors from one track to the next. Stored without checks.
  void set_sector_range(int first, int last);

  // Reads the data of sector (c, h, r, n) of track index `track` into `dest`:
  // the number of bytes read, at most `len`, or 0 when there is no such sector.
  int read_sector(int track, int c, int h, int r, int n, unsigned char* dest, int len);
  // The same, and `status` receives the status byte of the record read;
  // when there is none, that of a record of this ID that holds no data, or 0.
  int read_sector(int track, int c, int h, int r, int n, unsigned char* dest, int len,
                  uint8_t* status);

  // Reads `len` bytes from consecutive sectors starting at the given one,
  // moving on to the next track after the last sector of the range. Returns
  // the bytes delivered by whole steps, 0..len; `dest` must hold `len` bytes.
  // Unless `errors` is null, its count is set to the sectors of those steps
  // that were read with an error, and the first of them are listed there.
  int read_sectors(int track, int c, int h, int r, int n, unsigned char* dest, int len,
                   RunErrors* errors = nullptr);

  // Writes the C, H, R, N of the sectors of `track` to `out`, four bytes a
  // sector while fewer than `len` bytes are written; returns the bytes written.
  // `out` must have room for `len` rounded up to a multiple of four.
  int read_track_ids(int track, unsigned char* out, int len);

  // Walks the records of `track`, as read_track_ids does, and stores for each
  // of the first `max` records its C, H, R, N in `ids` (four bytes a record)
  // and, unless `lengths` is null, the length of the data that follows its
  // header, and unless `statuses` is null its status byte and deleted flag
  // (two bytes a record, in that order). Returns the records stored: a walk
  // that stops there may have more to give.
  int read_track_records(int track, unsigned char* ids, uint16_t* lengths, int max,
                         uint8_t* statuses = nullptr);

  int image_count() const { return image_count_; }
  int current_index() const { return current_index_; }
  int media_type() const { return media_type_; }
  const char* disk_name() const { return disk_name_; }

  // Read-only views of the rest of the state, for callers that inspect it.
  bool is_open() const { return fp_ != nullptr; }
  int first_sector() const { return first_sector_; }
  int last_sector() const { return last_sector_; }
  int32_t image_offset(int index) const;
  int32_t disk_size() const { return disk_size_; }
  int32_t image_base() const { return image_base_; }
  int32_t track_offset(int track) const;

 private:
  // Container I/O. Reads go through `window_`, a copy of one stretch of the
  // file, so that walking a track's records by small seeks and reads costs no
  // system call while it stays inside the stretch. `pos_` is the logical file
  // position that the seeks and reads move.
  bool seek_to(int64_t pos);
  bool skip(int64_t count);
  size_t read_bytes(unsigned char* dest, size_t count, size_t refill = kWindowSize);
  size_t refill_and_read(unsigned char* dest, size_t count, size_t refill);
  bool locate_track(int track);
  void index_track(int track, uint32_t key);
  void note_run_error(RunErrors& errors, int track, int r) const;
  void drop_indexes();
  void close_file();

  FILE* fp_ = nullptr;
  int32_t current_index_ = -1;
  int32_t image_count_ = 0;
  int32_t first_sector_ = 1;
  int32_t last_sector_ = 16;
  int32_t image_offsets_[kMaxImages] = {};
  int32_t disk_size_ = 0;
  int32_t image_base_ = 0;
  int32_t track_offsets_[kTrackCount] = {};
  int32_t media_type_ = -1;
  char disk_name_[kDiskNameSize + 1] = {};

  static constexpr size_t kWindowSize = 65536;  // longer than any track of a 2HD disk
  // A sector's data outside the window refills only this much of it: a whole
  // track of 512-byte sectors, so the next sectors of the track come along
  // when they follow it, and little is read in vain when they do not.
  static constexpr size_t kDataRefill = 8192;
  int64_t pos_ = 0;
  int64_t track_start_ = -1;  // first record of the track last sought, or -1
  int64_t window_start_ = 0;
  size_t window_len_ = 0;
  // The window and the index tables are left uninitialized: nothing reads a
  // byte of them before writing it (window_len_ and the found_ bits say what
  // holds data), and an instance with static storage then costs no clearing
  // at start-up and no pages for the parts a run never uses.
  unsigned char window_[kWindowSize];

  // Sector index, one per track: the C/H/N it was built for, packed as
  // kIndexedBit | N << 16 | H << 8 | C (0 when the track is not indexed); a
  // bit per R that says whether the track's walk holds a record with that
  // ID and holds data; and for every R found, the container position of the
  // first such record's data, its data length and its status, with a flag
  // per track that says whether any of them was read with an error. A record that
  // holds no data is passed over, but its status is kept for its R until a
  // record with data takes its place, with a bit that says so. Only the bits
  // are cleared for a new walk, so that indexing a track costs no more than
  // walking it.
  static constexpr int kSectorNumbers = 256;  // R is one byte
  static constexpr int kWordBits = 64;
  static constexpr uint32_t kIndexedBit = 1U << 24;
  uint32_t indexed_key_[kTrackCount] = {};
  // The positions and lengths are kept by R first: the few sector numbers a
  // disk uses then lie together for every track, on a few pages.
  uint64_t found_[kTrackCount][kSectorNumbers / kWordBits];
  uint64_t no_data_[kTrackCount][kSectorNumbers / kWordBits];
  int64_t data_pos_[kSectorNumbers][kTrackCount];
  uint16_t data_len_[kSectorNumbers][kTrackCount];
  uint8_t data_status_[kSectorNumbers][kTrackCount];
  // Whether a record the index found was read with an error.
  bool errors_found_[kTrackCount];
};
