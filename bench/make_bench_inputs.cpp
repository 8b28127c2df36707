// make_bench_inputs DIR: writes the benchmark's inputs into DIR with the
// test-image builder: a full disk, its files as plain host files (for tar and
// mtools), a container of 64 copies of the disk, a crafted disk on which
// every sector lookup walks the longest record chain a track can have (and a
// copy of it whose directory lists one file of one track, for profiling),
// crafted disks of 1 to 16 MiB on which every track's walk runs to the end of
// the file, a container of the full disk and 47 disks whose directories
// would each send 64 lookups down a track of 65,535 records, for the page's
// list of a container's images, and a disk of the largest file the tool
// reads, for the page's view of a file.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "sample_disk.h"

namespace {

constexpr int kFileCount = 64;
constexpr int kTracks = 77 * 2;  // 77 cylinders, 2 heads

// A track's sector count is a 16-bit field, and a walk never looks past that
// many records: 65,535 records is the longest walk a lookup can make.
constexpr int kLongestChain = 65535;
constexpr int kSectorsPerTrack = FsDisk::kSectorsPerTrack;
constexpr int kSectorSize = FsDisk::kSectorSize;
constexpr size_t kWorstCaseLimit = 4U << 20;  // the crafted disk stays within 4 MiB
constexpr int kRecordHeader = 16;

std::string file_name(int i) {
  char buf[16];
  static_cast<void>(snprintf(buf, sizeof buf, "DATA%02d", i));
  return buf;
}

// File i: 29 to 31 sectors (about 15 KiB) of distinct contents. Sizes are
// whole sectors, as the tool writes them.
Bytes file_data(int i) {
  const size_t units = static_cast<size_t>(29 + i % 3);
  return pattern(units * kSectorSize, static_cast<uint8_t>(i));
}

FsDisk full_disk() {
  FsDisk disk(kTracks);
  for (int i = 0; i < kFileCount; ++i) {
    disk.add_file(file_name(i), "BIN", file_data(i));
  }
  return disk;
}

// The same files as host files, for tar and mtools to pack.
bool write_host_files(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0) {
    perror(dir.c_str());
    return false;
  }
  for (int i = 0; i < kFileCount; ++i) {
    const std::string path = dir + "/" + file_name(i) + ".BIN";
    const Bytes data = file_data(i);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
      perror(path.c_str());
      return false;
    }
    const bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    if (fclose(f) != 0 || !ok) {
      perror(path.c_str());
      return false;
    }
  }
  return true;
}

// The crafted disk: every lookup walks the longest run of records (see
// longest_walks_disk), and the filler records between take as much data as
// the size limit leaves. The 64 directory entries each claim the whole disk
// from track 0 sector 1, the most sectors one file can have, so the tool
// makes 64 x 2,310 lookups. With `files` and `units` smaller, the same disk
// serves to profile a few lookups.
D88File worst_case_disk(int files, int units) {
  constexpr int kTails = kTracks * kSectorsPerTrack;
  constexpr int kFillers = kLongestChain - kSectorsPerTrack;  // 65,520
  constexpr size_t kFixed = static_cast<size_t>(DiskImage::kHeaderSize) +
                            static_cast<size_t>(kTails) * (kRecordHeader + kSectorSize);
  constexpr size_t kFillerData = (kWorstCaseLimit - kFixed) / kFillers - kRecordHeader;

  FsDisk directory(1);
  for (int i = 0; i < files; ++i) {
    directory.set_entry(i, FsDisk::entry(file_name(i), "BIN", 0, 1, units));
  }
  return longest_walks_disk(directory, kFillerData);
}

// Sector R of track `t` on the crafted disks below: the directory's own
// sectors on track 0, distinct data elsewhere. Its sector count is the
// largest there is, a place that no walk reaches among the real records.
Sector crafted_sector(FsDisk& directory, int t, int r) {
  Sector s{t >> 1, t & 1, r, 2, Bytes(), kLongestChain, std::nullopt};
  s.data = t == 0 ? directory.sector(0, r) : pattern(kSectorSize, static_cast<uint8_t>(t + r));
  return s;
}

// `image`, whose records take `used` bytes, filled up to exactly `size`
// bytes with filler records of 16 bytes (the last one takes the remainder
// as data). Their sector count of 1 is the place of a track's first record,
// which no filler is, so no walk ends among them. An empty container when
// `size` leaves no room for a filler.
D88File filled_to(DiskImage image, size_t used, size_t size) {
  if (size < used + kRecordHeader) {
    return D88File();
  }
  const size_t fillers = (size - used) / kRecordHeader;
  Sector filler{0xFF, 0xFF, 0xFF, 0xFF, Bytes(), 1, std::nullopt};
  for (size_t i = 0; i < fillers; ++i) {
    if (i + 1 == fillers) {
      filler.data = filled((size - used) % kRecordHeader, 0xE5);
    }
    image.add_record(0, filler);
  }
  D88File file;
  file.add_image(image);
  return file;
}

// A crafted disk of exactly `size` bytes on which the walk of every track
// runs on to the end of the file, while every lookup the tool makes
// succeeds. Tracks 1..153 are split into 64 spans of two or three tracks, one
// file each: the file starts at R 15 of the span's first track, takes all of
// R 1..15 of a middle track and ends with R 1 of its last track, so every
// track is asked for at least one sector. The directory sits in R 5..15 of
// track 0. These records come first, track after track, each track starting
// at its own first record; then filler records of 16 bytes each (no data)
// fill the file. A walk ends early only at the record whose place in the
// walk is its sector count less one: real records say 65,535, which no walk
// reaches among them, and fillers say 1, the place of a track's first record,
// which no filler is.
D88File long_walks_disk(size_t size) {
  constexpr int kSpans = kFileCount;
  constexpr int kLastTrack = kTracks - 1;
  constexpr int kLongSpans = kLastTrack - 2 * kSpans;  // spans of three tracks
  constexpr int kDirectoryFirst = 5;

  std::vector<std::vector<int>> sectors(kTracks);  // R of every record, per track
  for (int r = kDirectoryFirst; r <= kSectorsPerTrack; ++r) {
    sectors[0].push_back(r);
  }
  FsDisk directory(1);
  int track = 1;
  for (int i = 0; i < kSpans; ++i) {
    const int tracks = i < kLongSpans ? 3 : 2;
    const int units = 2 + (tracks - 2) * kSectorsPerTrack;
    const auto first = static_cast<size_t>(track);
    const size_t last = first + static_cast<size_t>(tracks) - 1;
    directory.set_entry(i, FsDisk::entry(file_name(i), "BIN", track, kSectorsPerTrack, units));
    sectors[first].push_back(kSectorsPerTrack);
    for (int r = 1; tracks == 3 && r <= kSectorsPerTrack; ++r) {
      sectors[first + 1].push_back(r);
    }
    sectors[last].push_back(1);
    track += tracks;
  }

  DiskImage image;
  int32_t offset = DiskImage::kHeaderSize;
  for (int t = 0; t < kTracks; ++t) {
    image.set_track_offset(t, offset);
    for (const int r : sectors[static_cast<size_t>(t)]) {
      image.add_record(0, crafted_sector(directory, t, r));
      offset += kRecordHeader + kSectorSize;
    }
  }
  return filled_to(image, static_cast<size_t>(offset), size);
}

// A crafted disk of exactly `size` bytes that combines the two costs the
// track index leaves: every track's walk runs on to the end of the file, and
// no sector's data lies near the one read before it. Its records are laid
// out by sector number: R 1 of every track, then R 2 of every track, and so
// on, so that R and R + 1 of a track lie 154 records (81 KiB) apart, then
// filler records of 16 bytes up to `size`. Each track starts at its R 1.
// Counts are set as in long_walks_disk, so no walk ends before the end of
// the file. The 64 directory entries each claim the whole disk, as in
// worst_case_disk, so the tool reads every sector 64 times, each read far
// from the one before.
D88File scattered_disk(size_t size) {
  FsDisk directory(1);
  for (int i = 0; i < kFileCount; ++i) {
    directory.set_entry(i, FsDisk::entry(file_name(i), "BIN", 0, 1, kTracks * kSectorsPerTrack));
  }
  DiskImage image;
  int32_t offset = DiskImage::kHeaderSize;
  for (int r = 1; r <= kSectorsPerTrack; ++r) {
    for (int t = 0; t < kTracks; ++t) {
      if (r == 1) {
        image.set_track_offset(t, offset);
      }
      image.add_record(0, crafted_sector(directory, t, r));
      offset += kRecordHeader + kSectorSize;
    }
  }
  return filled_to(image, static_cast<size_t>(offset), size);
}

bool write(const D88File& file, const std::string& path) {
  if (!file.write(path)) {
    perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(fprintf(stderr, "Usage: %s OUTPUT_DIR\n", argv[0]));
    return 1;
  }
  const std::string dir = argv[1];
  const FsDisk disk = full_disk();
  const DiskImage image = disk.image();
  D88File many;
  for (int i = 0; i < 64; ++i) {
    many.add_image(image);
  }
  const D88File worst = worst_case_disk(kFileCount, kTracks * kSectorsPerTrack);
  if (worst.size() > kWorstCaseLimit) {
    static_cast<void>(fprintf(stderr, "crafted disk is %zu bytes, over the limit\n", worst.size()));
    return 1;
  }
  const bool ok = write(disk.file(), dir + "/full.d88") && write(many, dir + "/many.d88") &&
                  write(worst, dir + "/worst.d88") &&
                  write(worst_case_disk(1, kSectorsPerTrack), dir + "/worst-one.d88") &&
                  write(largest_file_disk().file(), dir + "/largest.d88") &&
                  write_host_files(dir + "/files");
  D88File listed;
  listed.add_image(image);
  const DiskImage crafted = directory_walks_disk();
  for (int i = 1; i < 48; ++i) {
    listed.add_image(crafted);
  }
  if (!write(listed, dir + "/images-48.d88")) {
    return 1;
  }
  const D88File scattered = scattered_disk(4U << 20);
  if (!ok || scattered.size() != 4U << 20 || !write(scattered, dir + "/scattered-4m.d88")) {
    return 1;
  }
  for (const int mib : {1, 2, 4, 8, 16}) {
    const size_t size = static_cast<size_t>(mib) << 20;
    const D88File walks = long_walks_disk(size);
    if (walks.size() != size) {
      static_cast<void>(
          fprintf(stderr, "long-walk disk of %d MiB came out %zu bytes\n", mib, walks.size()));
      return 1;
    }
    if (!write(walks, dir + "/walks-" + std::to_string(mib) + "m.d88")) {
      return 1;
    }
  }
  return 0;
}
