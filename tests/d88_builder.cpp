// Test-image builder: D88 headers, track tables and sector records in bytes.
#include "d88_builder.h"

#include <algorithm>
#include <cstdio>

namespace {

// Writes in place, low byte first, so `out` must already reach `at` + 2. Bits above the sixteenth
// are dropped: 65,536 is stored as 0.
void put_le16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void put_le32(Bytes& out, size_t at, uint32_t v) {
  put_le16(out, at, v & 0xFFFF);
  put_le16(out, at + 2, v >> 16);
}

// Counts the bytes really held, not a `length` override, just as bytes() lays them out.
size_t record_size(const Sector& s) { return 16 + s.data.size(); }

constexpr int kDirectorySector = 5;
constexpr int kDirectoryBytes = 11 * FsDisk::kSectorSize;

}  // namespace

Bytes filled(size_t count, uint8_t value) { return Bytes(count, value); }

// The step of 7 is odd, so the low byte runs through all 256 values before repeating, and `i >> 8`
// shifts each further 256-byte block by one. With seed 1, byte 0 is 1 and byte 256 is 2, so
// swapped or repeated blocks show up.
Bytes pattern(size_t count, uint8_t seed) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  }
  return out;
}

// Tracks are numbered two to a cylinder even on a one-sided disk: cylinder 3, head 1 is track 7.
DiskImage& DiskImage::add_sector(int c, int h, int r, int n, const Bytes& data) {
  Sector s;
  s.c = c;
  s.h = h;
  s.r = r;
  s.n = n;
  s.data = data;
  return add_record(c * 2 + h, s);
}

// `track` only decides where the record is laid out. It is not checked against the record's own c
// and h, and duplicates are kept in the order added, so a test can build odd tracks.
DiskImage& DiskImage::add_record(int track, const Sector& sector) {
  tracks_[track].push_back(sector);
  return *this;
}

// Changes the table entry alone; the records stay where bytes() lays them.
DiskImage& DiskImage::set_track_offset(int track, int32_t offset) {
  forced_offsets_[track] = offset;
  return *this;
}

// Replaces only the size field in the header; bytes() still emits the whole image.
DiskImage& DiskImage::set_disk_size(int32_t size) {
  disk_size_ = size;
  return *this;
}

// Shorter names are padded with zeros and longer ones cut, so the copy in bytes() stays within the
// first 16 header bytes.
DiskImage& DiskImage::set_name(const Bytes& name16) {
  name_ = name16;
  name_.resize(16, 0);
  return *this;
}

DiskImage& DiskImage::set_media_type(uint8_t type) {
  media_type_ = type;
  return *this;
}

DiskImage& DiskImage::append(const Bytes& bytes) {
  tail_.insert(tail_.end(), bytes.begin(), bytes.end());
  return *this;
}

DiskImage& DiskImage::set_table_entries(int entries) {
  table_entries_ = entries;
  return *this;
}

int32_t DiskImage::laid_out_offset(int track) const {
  size_t at = static_cast<size_t>(header_size());
  for (const auto& [index, sectors] : tracks_) {
    if (index == track) {
      return static_cast<int32_t>(at);
    }
    for (const Sector& s : sectors) {
      at += record_size(s);
    }
  }
  return 0;
}

Bytes DiskImage::bytes() const {
  Bytes out(static_cast<size_t>(header_size()), 0);
  std::copy(name_.begin(), name_.end(), out.begin());
  out[27] = media_type_;
  for (const auto& [track, sectors] : tracks_) {
    if (track >= 0 && track < table_entries_) {
      put_le32(out, 32 + 4 * static_cast<size_t>(track), static_cast<uint32_t>(out.size()));
    }
    for (const Sector& s : sectors) {
      const size_t at = out.size();
      out.resize(at + 16, 0);
      out[at] = static_cast<uint8_t>(s.c);
      out[at + 1] = static_cast<uint8_t>(s.h);
      out[at + 2] = static_cast<uint8_t>(s.r);
      out[at + 3] = static_cast<uint8_t>(s.n);
      put_le16(out, at + 4,
               static_cast<uint32_t>(s.count.value_or(static_cast<int>(sectors.size()))));
      out[at + 6] = s.density;
      out[at + 7] = s.deleted;
      out[at + 8] = s.status;
      put_le16(out, at + 14,
               static_cast<uint32_t>(s.length.value_or(static_cast<int>(s.data.size()))));
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
  }
  for (const auto& [track, offset] : forced_offsets_) {
    if (track < table_entries_) {
      put_le32(out, 32 + 4 * static_cast<size_t>(track), static_cast<uint32_t>(offset));
    }
  }
  out.insert(out.end(), tail_.begin(), tail_.end());
  put_le32(out, 28, static_cast<uint32_t>(disk_size_.value_or(static_cast<int32_t>(out.size()))));
  return out;
}

Bytes DiskImage::raw_sectors() const {
  Bytes out;
  for (const auto& [track, sectors] : tracks_) {
    for (const Sector& s : sectors) {
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
  }
  return out;
}

// Each image is built on its own, so its track offsets count from its own header, not from the
// start of the file.
D88File& D88File::add_image(const DiskImage& image) { return append(image.bytes()); }

D88File& D88File::append(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

D88File& D88File::truncate_to(size_t length) {
  bytes_.resize(std::min(length, bytes_.size()));
  return *this;
}

// Writing past the end grows the file, with zeros in any gap: 4 bytes at offset 12 of a 10-byte
// file make it 16 long, with bytes 10 and 11 zero.
D88File& D88File::patch(size_t offset, const Bytes& bytes) {
  if (bytes_.size() < offset + bytes.size()) {
    bytes_.resize(offset + bytes.size(), 0);
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

bool D88File::write(const std::string& path) const {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered data may fail only then.
  return fclose(f) == 0 && ok;
}

FsDisk::FsDisk(int tracks) : tracks_(tracks) {
  for (int t = 0; t < tracks_; ++t) {
    for (int r = 1; r <= kSectorsPerTrack; ++r) {
      // Directory sectors start out as end marks, data sectors as a fresh
      // format leaves them.
      const bool directory = t == 0 && r >= kDirectorySector;
      // Every sector gets an entry here, which the at() lookups in image() rely on.
      sectors_[{t, r}] = filled(kSectorSize, directory ? 0xFF : 0xE5);
    }
  }
}

// Name and extension are cut to 8 and 3 characters and padded with spaces. The start is split into
// cylinder, then side and sector in one byte: track 5, sector 3 gives 2 and 0x13.
Bytes FsDisk::entry(const std::string& name, const std::string& ext, int track, int sector,
                    int units) {
  Bytes e(16, 0x20);
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), e.begin());
  std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 3), e.begin() + 8);
  e[11] = 0;
  put_le16(e, 12, static_cast<uint32_t>(units));
  e[14] = static_cast<uint8_t>(track >> 1);
  e[15] = static_cast<uint8_t>(((track & 1) << 4) | (sector & 0x0F));
  return e;
}

FsDisk& FsDisk::set_entry(int index, const Bytes& entry) {
  const int at = index * 16;
  const auto to = sector(0, kDirectorySector + at / kSectorSize).begin() + at % kSectorSize;
  std::copy(entry.begin(), entry.end(), to);
  // Rewriting an earlier entry leaves the append point alone; setting one further on moves it past
  // the gap.
  next_entry_ = std::max(next_entry_, index + 1);
  return *this;
}

// Files lie one after another, and sizes round up to whole sectors. An empty file takes no sector,
// so its entry names the same start as the next file's.
int FsDisk::add_file(const std::string& name, const std::string& ext, const Bytes& data) {
  const int units = static_cast<int>((data.size() + kSectorSize - 1) / kSectorSize);
  const int index = next_entry_;
  // Must come before the loop, which moves the next free position on.
  set_entry(index, entry(name, ext, next_track_, next_sector_, units));
  for (int u = 0; u < units; ++u) {
    Bytes& s = sector(next_track_, next_sector_);
    const size_t from = static_cast<size_t>(u) * kSectorSize;
    const size_t take = std::min<size_t>(kSectorSize, data.size() - from);
    // Clears the format fill, so the rest of a partly used last sector is zero.
    std::fill(s.begin(), s.end(), 0);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), take, s.begin());
    if (++next_sector_ > kSectorsPerTrack) {
      next_sector_ = 1;
      ++next_track_;
    }
  }
  return index;
}

// The data stays in `sectors_`; image() skips the record, which also lowers the sector count that
// bytes() gives the track.
FsDisk& FsDisk::drop_sector(int track, int r) {
  dropped_[{track, r}] = true;
  return *this;
}

FsDisk& FsDisk::set_status(int track, int r, uint8_t status, uint8_t deleted) {
  statuses_[{track, r}] = {status, deleted};
  return *this;
}

FsDisk& FsDisk::set_end_mark(bool on) {
  end_mark_ = on;
  return *this;
}

DiskImage FsDisk::image() const {
  DiskImage img;
  img.set_name({'S', 'A', 'M', 'P', 'L', 'E'});
  // Without the end mark, the unused part of the directory reads as zero.
  Bytes directory(kDirectoryBytes);
  for (int i = 0; i < 11; ++i) {
    const Bytes& s = sectors_.at(std::make_pair(0, kDirectorySector + i));
    std::copy(s.begin(), s.end(), directory.begin() + i * kSectorSize);
  }
  if (!end_mark_) {
    // With three entries, clearing starts at byte 48. It works on a copy, so the disk itself is
    // unchanged.
    std::fill(directory.begin() + next_entry_ * 16, directory.end(), 0);
  }
  for (int t = 0; t < tracks_; ++t) {
    for (int r = 1; r <= kSectorsPerTrack; ++r) {
      if (dropped_.contains({t, r})) {
        continue;
      }
      Bytes data = sectors_.at({t, r});
      if (t == 0 && r >= kDirectorySector) {
        const auto from = directory.begin() + (r - kDirectorySector) * kSectorSize;
        data.assign(from, from + kSectorSize);
      }
      Sector s;
      s.c = t >> 1;
      s.h = t & 1;
      s.r = r;
      s.data = data;
      if (const auto it = statuses_.find({t, r}); it != statuses_.end()) {
        s.status = it->second.first;
        s.deleted = it->second.second;
      }
      img.add_record(t, s);
    }
  }
  return img;
}

D88File FsDisk::file() const {
  D88File f;
  f.add_image(image());
  return f;
}

// `track0_n` applies to cylinder 0, side 0 only. `boot` replaces the first sector's data as it is,
// whatever its length, while the size code stays.
DiskImage formatted_disk(int cylinders, int sides, int sectors, int n, uint8_t media_type,
                         std::optional<int> track0_n, const std::optional<Bytes>& boot) {
  DiskImage image;
  image.set_media_type(media_type);
  for (int c = 0; c < cylinders; ++c) {
    for (int h = 0; h < sides; ++h) {
      const int code = c == 0 && h == 0 && track0_n ? *track0_n : n;
      for (int r = 1; r <= sectors; ++r) {
        const bool is_boot = c == 0 && h == 0 && r == 1 && boot;
        // Size code 3 gives 1,024 bytes. The seed differs between neighbouring sectors: cylinder
        // 2, side 1, sector 3 has 62 + 7 + 3 = 72.
        image.add_sector(
            c, h, r, code,
            is_boot ? *boot
                    : pattern(size_t{128} << code, static_cast<uint8_t>(c * 31 + h * 7 + r)));
      }
    }
  }
  return image;
}

DiskImage filled_disk(int cylinders, int sides, int sectors, int n, uint8_t media_type,
                      uint8_t fill) {
  DiskImage image;
  image.set_media_type(media_type);
  for (int c = 0; c < cylinders; ++c) {
    for (int h = 0; h < sides; ++h) {
      for (int r = 1; r <= sectors; ++r) {
        image.add_sector(c, h, r, n, filled(size_t{128} << n, fill));
      }
    }
  }
  return image;
}

Bytes fat12_boot_sector(int per_track, int sides, int total) {
  Bytes b = filled(512, 0);
  const Bytes head = {0xEB, 0x3C, 0x90, 'M', 'S',  'D',  'O',
                      'S',  '5',  '.',  '0', 0x00, 0x02,  // 512 bytes a sector
                      0x01,                               // a sector a cluster
                      0x01, 0x00,                         // one reserved sector
                      0x02,                               // two FATs
                      0xE0, 0x00,                         // 224 root entries
                      0x00, 0x00,                         // total sectors, below
                      0xF0,                               // media descriptor
                      0x09, 0x00,                         // 9 sectors a FAT
                      0x00, 0x00,                         // sectors a track, below
                      0x00, 0x00};                        // sides, below
  std::copy(head.begin(), head.end(), b.begin());
  put_le16(b, 19, static_cast<uint32_t>(total));
  put_le16(b, 24, static_cast<uint32_t>(per_track));
  put_le16(b, 26, static_cast<uint32_t>(sides));
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

DiskImage fat12_2dd_disk(int per_track, uint8_t media) {
  constexpr int kTracks = 160;
  Bytes boot = fat12_boot_sector(per_track, 2, kTracks * per_track);
  // Replaces the builder's 0xF0, so that the boot sector agrees with the first FAT byte.
  boot[21] = media;  // the media byte
  // Packed 12-bit entries: after the two reserved ones, cluster 2 leads to 3, 3 to 4, and 4 holds
  // 0xFFF, the end of the chain.
  const Bytes fat = {media, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x0F};
  DiskImage image;
  image.set_media_type(0x10);
  for (int t = 0; t < kTracks; ++t) {
    for (int r = 1; r <= per_track; ++r) {
      Bytes data = filled(512, 0);
      if (t == 0 && r == 1) {
        data = boot;
      } else if (t == 0 && r == 2) {
        std::copy(fat.begin(), fat.end(), data.begin());
      }
      image.add_sector(t >> 1, t & 1, r, 2, data);
    }
  }
  return image;
}

// Lays all records in one row on track 0 and points each track's table entry 15 records after the
// last. A walk of 65,535 records from track k starts at record 15k and ends at 65,520 + 15k + 14,
// that track's sector 15, so its real sectors are the last 15 it meets.
D88File longest_walks_disk(FsDisk& directory, size_t filler_bytes) {
  constexpr int kTracks = 77 * 2;
  constexpr int kPerTrack = FsDisk::kSectorsPerTrack;
  constexpr int kLongestChain = 65535;
  constexpr int kFillers = kLongestChain - kPerTrack;  // 65,520
  constexpr int kRecordHeader = 16;
  DiskImage image;
  Sector filler;
  // No real sector has this ID; theirs stop at cylinder 76, side 1, sector 15.
  filler.c = filler.h = filler.r = filler.n = 0xFF;
  filler.data = filled(filler_bytes, 0xE5);
  filler.count = kLongestChain;
  int32_t offset = DiskImage::kHeaderSize;
  for (int j = 0; j < kFillers + kTracks * kPerTrack; ++j) {
    if (j % kPerTrack == 0 && j / kPerTrack < kTracks) {
      // `offset` must match where bytes() will put record j, so it grows by header and data after
      // each record.
      image.set_track_offset(j / kPerTrack, offset);
    }
    // Real sectors start as a copy of the filler to keep its count of 65,535.
    Sector s = filler;
    if (j >= kFillers) {
      const int track = (j - kFillers) / kPerTrack;
      s.c = track >> 1;
      s.h = track & 1;
      s.r = (j - kFillers) % kPerTrack + 1;
      s.n = 2;
      // Read straight from the stored sectors, so drop_sector, set_status and set_end_mark have no
      // effect here.
      s.data = track == 0 ? directory.sector(0, s.r)
                          : pattern(FsDisk::kSectorSize, static_cast<uint8_t>(j));
    }
    image.add_record(0, s);
    offset += static_cast<int32_t>(kRecordHeader + s.data.size());
  }
  D88File file;
  file.add_image(image);
  return file;
}

DiskImage directory_walks_disk() {
  constexpr int kTracks = 77 * 2;
  constexpr int kLongestChain = 65535;
  FsDisk directory(1);
  for (int i = 0; i < 64; ++i) {
    char name[9];
    static_cast<void>(snprintf(name, sizeof name, "F%02d", i));
    directory.set_entry(i, FsDisk::entry(name, "BIN", 1 + i, 1, 1));
  }
  DiskImage image;
  for (int r = kDirectorySector; r <= FsDisk::kSectorsPerTrack; ++r) {
    Sector s;
    s.r = r;
    s.data = directory.sector(0, r);
    image.add_record(0, s);
  }
  const int32_t run = image.laid_out_offset(0) + (FsDisk::kSectorsPerTrack - kDirectorySector + 1) *
                                                     static_cast<int32_t>(16 + FsDisk::kSectorSize);
  Sector filler;
  filler.c = filler.h = filler.r = filler.n = 0xFF;
  filler.count = kLongestChain;
  for (int i = 0; i < kLongestChain; ++i) {
    image.add_record(1, filler);
  }
  for (int t = 2; t < kTracks; ++t) {
    image.set_track_offset(t, run);
  }
  return image;
}
