// Test-image builder: composes D88 containers in code, well-formed or damaged,
// so that every test shows its disk in a few lines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// `count` bytes of `value`.
Bytes filled(size_t count, uint8_t value);
// `count` bytes counting up from `seed`, so that misplaced data shows.
Bytes pattern(size_t count, uint8_t seed);

// One sector record: its ID, its data, and the header fields that a damaged
// disk may get wrong.
struct Sector {
  int c = 0;
  int h = 0;
  int r = 1;
  int n = 2;
  Bytes data;
  std::optional<int> count;   // sector-count field; default: records in the track
  std::optional<int> length;  // data-length field; default: data.size()
  uint8_t density = 0;        // 0x00 double, 0x40 single, 0x01 high density
  uint8_t deleted = 0;        // deleted-data flag: 0x10 for a deleted data mark
  uint8_t status = 0;         // what the controller reported: 0x00 read normally
};

// One disk image: a header and its tracks, laid out in track-index order
// unless an offset is forced.
class DiskImage {
 public:
  static constexpr int kTrackCount = 164;
  static constexpr int kHeaderSize = 688;

  // Adds a sector to track c * 2 + h, after the sectors already there.
  DiskImage& add_sector(int c, int h, int r, int n, const Bytes& data);
  // Adds a record to any track, whatever its ID says.
  DiskImage& add_record(int track, const Sector& sector);
  // Forces the track-table entry of `track` (0 marks the track absent).
  DiskImage& set_track_offset(int track, int32_t offset);
  // Forces the disk-size field; by default it is the image's length.
  DiskImage& set_disk_size(int32_t size);
  DiskImage& set_name(const Bytes& name16);
  DiskImage& set_media_type(uint8_t type);
  // Appends raw bytes after the last track (counted in the default size).
  DiskImage& append(const Bytes& bytes);
  // Makes the track table `entries` long (160 for a header of 0x2A0
  // bytes): the first track follows it, and no entry past it is written.
  DiskImage& set_table_entries(int entries);

  // Position of `track`'s first record from the image start, as laid out.
  int32_t laid_out_offset(int track) const;
  Bytes bytes() const;
  // The records' data, track after track in index order and each track's
  // records in order: the raw sector image of the disk.
  Bytes raw_sectors() const;

 private:
  int header_size() const { return 32 + 4 * table_entries_; }

  std::map<int, std::vector<Sector>> tracks_;
  int table_entries_ = kTrackCount;
  std::map<int, int32_t> forced_offsets_;
  std::optional<int32_t> disk_size_;
  Bytes name_ = Bytes(16, 0);
  uint8_t media_type_ = 0x20;  // 2HD
  Bytes tail_;
};

// A container: images end to end, then any damage.
class D88File {
 public:
  D88File& add_image(const DiskImage& image);
  D88File& append(const Bytes& bytes);
  // Cuts the container after `length` bytes.
  D88File& truncate_to(size_t length);
  D88File& patch(size_t offset, const Bytes& bytes);

  const Bytes& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  // Writes the container to `path`; false if it cannot be written.
  bool write(const std::string& path) const;

 private:
  Bytes bytes_;
};

// A disk of the tool's file system: 512-byte sectors R 1..15 on every track
// of `tracks`, the directory in sectors 5..15 of track 0, and files laid out
// sector after sector from track index 2 onwards.
class FsDisk {
 public:
  static constexpr int kSectorSize = 512;
  static constexpr int kSectorsPerTrack = 15;

  explicit FsDisk(int tracks = 154);

  // Stores `data` at the next free sector and adds a directory entry for it
  // with the given 8-byte name and 3-byte extension fields (padded with
  // spaces when shorter). Returns the entry's number.
  int add_file(const std::string& name, const std::string& ext, const Bytes& data);
  // Writes a raw 16-byte directory entry at `index`.
  FsDisk& set_entry(int index, const Bytes& entry);
  // An entry for `name`.`ext`, starting at track T and sector R, `units` long.
  static Bytes entry(const std::string& name, const std::string& ext, int track, int sector,
                     int units);
  // Leaves one sector out of the image.
  FsDisk& drop_sector(int track, int r);
  // Gives one sector's record a status byte and a deleted-data flag.
  FsDisk& set_status(int track, int r, uint8_t status, uint8_t deleted = 0);
  // Writes the end mark after the last entry added (on by default).
  FsDisk& set_end_mark(bool on);
  Bytes& sector(int track, int r) { return sectors_[{track, r}]; }

  DiskImage image() const;
  D88File file() const;

 private:
  int tracks_;
  std::map<std::pair<int, int>, Bytes> sectors_;
  std::map<std::pair<int, int>, bool> dropped_;
  std::map<std::pair<int, int>, std::pair<uint8_t, uint8_t>> statuses_;  // status, deleted flag
  int next_entry_ = 0;
  int next_track_ = 2;  // files start after the system tracks 0 and 1
  int next_sector_ = 1;
  bool end_mark_ = true;
};

// A disk laid out as other systems lay theirs out: `cylinders` x `sides`
// tracks, each of `sectors` sectors R 1 onwards of size code `n`, with data
// that differs from sector to sector; track 0's sectors take size code
// `track0_n` instead when it is given, and sector 1 of track 0 holds `boot`
// when it is given.
DiskImage formatted_disk(int cylinders, int sides, int sectors, int n, uint8_t media_type,
                         std::optional<int> track0_n = std::nullopt,
                         const std::optional<Bytes>& boot = std::nullopt);

// The same layout with every sector's data `fill`, as a format leaves it.
DiskImage filled_disk(int cylinders, int sides, int sectors, int n, uint8_t media_type,
                      uint8_t fill);

// An MS-DOS boot sector of 512 bytes whose parameter block describes a
// FAT12 disk of `total` sectors, `per_track` a track, on `sides` sides.
Bytes fat12_boot_sector(int per_track, int sides, int total);

// A 2DD MS-DOS disk: 80 cylinders, 2 sides, `per_track` sectors of 512
// bytes, its boot sector with media byte `media`, and a first FAT that
// holds a file of two clusters; every other byte is zero.
DiskImage fat12_2dd_disk(int per_track, uint8_t media);

// The disk on which every sector lookup walks the longest run of records a
// track can have. All 154 tracks share one run of 65,535 records: track k
// starts at record 15 * k, and its sectors R 1..15 are records
// 65,520 + 15 * k + 0..14, so every lookup passes 65,520 to 65,534 records
// before its match. Track 0's sectors are `directory`'s own, the others hold
// distinct data, and the records in between are filler of `filler_bytes`
// bytes whose ID no lookup asks for.
D88File longest_walks_disk(FsDisk& directory, size_t filler_bytes);

// A disk whose tracks cost a lookup the most and a walk of a few records
// little: its 64 directory entries start on tracks 1 to 64, sector 1, one
// sector each, and tracks 1 to 153 all start at one run of 65,535 records
// of no data whose ID no lookup asks for, so every lookup of an entry's
// sector walks the whole run (1 MiB of headers) in vain. Track 0 holds the
// directory's sectors 5 to 15 alone.
DiskImage directory_walks_disk();
