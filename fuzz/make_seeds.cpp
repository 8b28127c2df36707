// make_fuzz_seeds DIR: writes the fuzz targets' seed corpus into DIR (made
// when missing), one NAME.d88 file a seed, made with the test-image builder. The seeds are kept
// small (under the 64 KiB that `make fuzz` allows an input), so the disks have
// a few tracks only: well-formed disks, several images, odd orders, and the
// kinds of damage that the tests name.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"

namespace {

constexpr int kSectors = FsDisk::kSectorsPerTrack;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Three files on a disk of four tracks: one sector, two sectors, and one of
// 20 sectors that crosses from track 2 to track 3; and an empty file.
FsDisk small_disk() {
  FsDisk disk(4);
  disk.add_file("AUTOEXEC", "BAS", text("10 PRINT \"HELLO\"\r\n\x1a"));
  disk.add_file("README", "TXT", pattern(700, 0x30));
  disk.add_file("GAME", "BIN", pattern(20 * 512 - 100, 0x40));
  disk.add_file("EMPTY", "", Bytes());
  return disk;
}

// The disk's sectors laid out again: `reverse_sectors` writes each track R 15
// down to R 1, `reverse_tracks` lays the tracks out last first (the track
// table still points each track at its own records).
DiskImage relaid(FsDisk& disk, int tracks, bool reverse_sectors, bool reverse_tracks) {
  DiskImage img;
  img.set_name(text("RELAID"));
  for (int slot = 0; slot < tracks; ++slot) {
    const int t = reverse_tracks ? tracks - 1 - slot : slot;
    for (int i = 0; i < kSectors; ++i) {
      const int r = reverse_sectors ? kSectors - i : i + 1;
      Sector s;
      s.c = t >> 1;
      s.h = t & 1;
      s.r = r;
      s.n = 2;
      s.data = disk.sector(t, r);
      img.add_record(slot, s);
    }
  }
  if (reverse_tracks) {
    for (int slot = 0; slot < tracks; ++slot) {
      img.set_track_offset(tracks - 1 - slot, img.laid_out_offset(slot));
    }
  }
  return img;
}

// A track for the reader: records with assorted IDs, size codes, repeated
// IDs, and count and length fields that disagree with the records.
DiskImage odd_records() {
  DiskImage img;
  img.set_name(text("ODD RECORDS"));
  img.add_sector(0, 0, 1, 2, pattern(512, 1));
  img.add_sector(0, 0, 2, 1, pattern(256, 2));
  img.add_sector(0, 0, 3, 0, pattern(128, 3));
  img.add_sector(0, 0, 4, 3, pattern(1024, 4));
  img.add_sector(0, 0, 1, 2, pattern(512, 5));  // the same ID again
  img.add_sector(9, 7, 200, 200, pattern(64, 6));
  img.add_sector(0, 1, 1, 2, pattern(512, 7));
  Sector count_zero{0, 1, 2, 2, pattern(512, 8), 0, std::nullopt};
  img.add_record(1, count_zero);
  Sector count_one{1, 0, 1, 2, pattern(512, 9), 1, std::nullopt};
  img.add_record(2, count_one);
  img.add_sector(1, 0, 2, 2, pattern(512, 10));
  Sector long_length{1, 1, 1, 2, pattern(256, 11), std::nullopt, 512};
  img.add_record(3, long_length);
  Sector short_length{1, 1, 2, 2, pattern(512, 12), std::nullopt, 100};
  img.add_record(3, short_length);
  // A record without data before a good one of the same ID, and the other
  // kinds of status.
  Sector no_data{2, 0, 10, 2, pattern(512, 14), std::nullopt, std::nullopt};
  no_data.status = 0xA0;
  img.add_record(4, no_data);
  for (const int code : {0x00, 0xB0, 0x10, 0xF0, 0x40, 0xC0}) {
    const auto status = static_cast<uint8_t>(code);
    Sector s{2, 0, 10 + code / 0x40, 2, pattern(512, status), std::nullopt, std::nullopt};
    s.status = status;
    s.deleted = status == 0x10 ? 0x10 : 0;
    img.add_record(4, s);
  }
  img.add_sector(2, 0, 1, 2, pattern(512, 13));
  img.set_track_offset(5, 0x7FFFFFFF);                   // past the disk size
  img.set_track_offset(6, -1000);                        // before the file start
  img.set_track_offset(7, img.laid_out_offset(0) + 16);  // inside a record
  return img;
}

// A disk of the tool's file system on three tracks whose directory holds the
// entries that the README singles out.
FsDisk odd_entries() {
  FsDisk disk(3);
  disk.add_file("GOOD", "TXT", pattern(600, 0x21));
  disk.add_file("GOOD", "TXT", pattern(300, 0x22));  // the same name again
  const std::vector<std::pair<std::string, std::string>> names = {
      {"A/B", "TXT"},
      {".", ""},
      {"..", ""},
      {"", ""},
      {std::string("NA\0ME", 5), "BIN"},
      {"\x83t\x83@\x83\x43", "\x83\x8b"},
      {"NA ME", "EXT"},
      {"NAME", " XT"},
      {"FILE", ""}};
  int index = 2;
  for (const auto& [name, ext] : names) {
    disk.set_entry(index++, FsDisk::entry(name, ext, 2, 1, 1));
  }
  disk.set_entry(index++, FsDisk::entry("HUGE", "BIN", 2, 1, 0xFFFF));
  disk.set_entry(index++, FsDisk::entry("FULL", "BIN", 2, 1, 77 * 2 * 15 + 1));
  disk.set_entry(index++, FsDisk::entry("NOTRACK", "", 200, 1, 1));
  disk.set_entry(index++, FsDisk::entry("SECZERO", "", 2, 0, 1));
  Bytes carry = FsDisk::entry("CARRY", "", 2, 1, 1);
  carry[14] = 0;
  carry[15] = 0x21;  // head nibble 2: track 2
  disk.set_entry(index++, carry);
  return disk;
}

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  const auto add = [&out](const std::string& name, const Bytes& bytes) {
    out.push_back({name, bytes});
  };

  FsDisk small = small_disk();
  add("fs_small", small.file().bytes());
  add("fs_reversed_sectors", D88File().add_image(relaid(small, 4, true, false)).bytes());
  add("fs_reversed_tracks", D88File().add_image(relaid(small, 4, false, true)).bytes());
  add("fs_reversed_both", D88File().add_image(relaid(small, 4, true, true)).bytes());

  FsDisk three(3);
  three.add_file("ONE", "TXT", pattern(1000, 0x50));
  DiskImage second;
  second.set_name(text("SECOND")).add_sector(0, 0, 5, 2, filled(512, 0xFF));
  add("fs_two_images", D88File().add_image(three.image()).add_image(second).bytes());

  add("fs_odd_entries", odd_entries().file().bytes());

  FsDisk full(3);
  for (int i = 0; i < 70; ++i) {
    full.set_entry(i, FsDisk::entry("F" + std::to_string(i), "", 2, 1 + i % 15, 0));
  }
  add("fs_no_end_mark", full.file().bytes());

  FsDisk zeroed(3);
  zeroed.add_file("Z", "", pattern(100, 1));
  zeroed.set_end_mark(false);
  add("fs_zero_directory", zeroed.file().bytes());

  FsDisk missing = small_disk();
  missing.drop_sector(3, 2).drop_sector(0, 9);
  add("fs_missing_sectors", missing.file().bytes());

  add("fs_truncated", small_disk().file().truncate_to(28000).bytes());

  FsDisk short_sector = small_disk();
  short_sector.sector(2, 5).resize(256);
  add("fs_short_sector", short_sector.file().bytes());

  // What the dump recorded: a data CRC error in a file and in the
  // directory, a deleted data mark, and a sector without data.
  FsDisk statuses = small_disk();
  statuses.set_status(2, 3, 0xB0).set_status(0, 5, 0xB0).set_status(2, 1, 0x10, 0x10);
  statuses.set_status(2, 5, 0xE0).set_status(3, 1, 0x20);
  add("fs_read_statuses", statuses.file().bytes());

  add("reader_odd_records", D88File().add_image(odd_records()).bytes());

  D88File many;
  for (int i = 0; i < 8; ++i) {
    DiskImage img;
    img.set_name(text("DISK " + std::to_string(i))).set_media_type(static_cast<uint8_t>(i * 16));
    img.add_sector(0, 0, 1, static_cast<int>(i % 4), pattern(size_t{128} << (i % 4), 0));
    many.add_image(img);
  }
  add("reader_eight_images", many.bytes());

  DiskImage zero_size;
  zero_size.add_sector(0, 0, 1, 2, pattern(512, 3)).set_disk_size(0);
  add("reader_disk_size_zero", D88File().add_image(zero_size).bytes());

  DiskImage wraps;
  wraps.add_sector(0, 0, 1, 2, pattern(512, 4)).set_disk_size(-700);
  add("reader_disk_size_negative", D88File().add_image(wraps).append(filled(100, 0)).bytes());

  DiskImage beyond;
  beyond.add_sector(0, 0, 1, 2, pattern(512, 4)).set_disk_size(0x7FFFFF00);
  add("reader_disk_size_huge", D88File().add_image(beyond).bytes());

  add("reader_header_only", D88File().add_image(DiskImage()).bytes());
  add("reader_short_header", D88File().add_image(DiskImage()).truncate_to(687).bytes());
  add("empty", Bytes());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(fprintf(stderr, "Usage: %s DIR\n", argv[0]));
    return 1;
  }
  if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
    perror(argv[1]);
    return 1;
  }
  for (const Seed& seed : seeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".d88";
    D88File file;
    file.append(seed.bytes);
    if (!file.write(path)) {
      perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
