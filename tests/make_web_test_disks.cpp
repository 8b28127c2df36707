// make_web_test_disks DIR: writes the browser test's images into DIR and
// prints, as JSON, the sectors each image lacks or holds short, which the
// page's map must show in red:
// - sample.d88, the sample disk;
// - japanese.d88, a container of two images whose first disk has names in
//   full- and half-width characters (one with a 0x5C trail byte), a control
//   byte, a name that is a path, two entries of one name, a file with a
//   missing sector, one with a short sector, an entry larger than a disk,
//   a missing sector that no file uses, and four tracks past the 154th;
// - full.d88, a full disk of 64 files of one to ten sectors;
// - not-d88.bin, a file shorter than an image header;
// - slow.d88, a disk that keeps the tool busy for a while (every sector
//   lookup walks 65,520 records), for stopping a run;
// - disks of other layouts: 2d.d88 (40 x 2 x 16 x 256, media 0x00),
//   2dd.d88 (80 x 2 x 16 x 256, 0x10), 2hd-8.d88 (77 x 2 x 8 x 1,024),
//   2hd-26.d88 (77 x 2 x 26 x 256, track 0 of 26 x 128) and dos.d88 (80 x 2
//   x 18 x 512 with an MS-DOS boot sector), 2dd-8.d88 and 2dd-9.d88 (80 x 2
//   x 8 or 9 x 512, 0x10), and dos-2dd-8.d88 and dos-2dd-9.d88, the same
//   with an MS-DOS boot sector and a FAT that holds a file;
// - extra-record.d88, the tool's layout with a record more on track 0, as
//   copy-protected disks have; crafted.d88, the tool's directory and files
//   on tracks that each hold a 16th record, which the tool never reads;
// - odd-8k.d88, the tool's layout with an 8 KiB sector more on track 9;
// - no-sector5.d88 and no-sector6.d88, the tool's layout without sector 5
//   of track 0, and without sector 6 under a directory of 40 entries;
// - two-images.d88, a 2D disk followed by the sample disk;
// - errors.d88, the tool's layout with the read errors a dump records: a
//   data CRC error in directory sector 5 and in a file, another error code
//   on a file's last sector, a sector without data in a file, a deleted data
//   mark, and a sector without data before a good record of the same ID;
//   2d-errors.d88, a 2D disk with a data CRC error, a sector without data
//   and a deleted data mark;
// - long-track.d88, the sample disk with a track of 65,535 records;
//   images-64.d88, 64 small disks; zero-size.d88, the sample disk with a
//   header that gives its size as 0 bytes;
// - view.d88, the files of the page's view: a Shift_JIS text of every kind
//   of line end, a tab, a control byte, bytes that form no character, a
//   user-defined character, a line of more than 80 columns and the 0x1A
//   end mark with bytes after it; a binary file; a text with too many
//   control bytes to read as text; a text with a sector read with an error;
//   a file with a missing sector and one without data; and an entry whose
//   sectors all lie past the track table; largest.d88, the largest file the
//   tool reads.
// Each image's entry gives the tracks its map shows, where it has the
// tool's layout, and the sectors whose cells carry the mark for a read
// error the dump recorded.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"
#include "sample_disk.h"

namespace {

using Slots = std::vector<std::pair<int, int>>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

FsDisk japanese_disk(Slots& red) {
  FsDisk disk(158);
  // "日本語.TXT": full-width characters.
  disk.add_file("\x93\xfa\x96\x7b\x8c\xea", "TXT", text("Nihongo\r\n\x1a"));
  // "ソフト.BAS": the first character's trail byte is 0x5C, a backslash
  // in ASCII.
  disk.add_file("\x83\x5c\x83\x74\x83\x67", "BAS", pattern(1200, 0x21));
  // "ｹﾞｰﾑ.ﾃﾞﾀ": half-width katakana, one byte each.
  disk.add_file("\xb9\xde\xb0\xd1", "\xc3\xde\xc0", pattern(3 * 512, 0x05));
  // A control byte in the name, shown as '?'.
  disk.add_file("CTL\x01\x41", "DAT", pattern(100, 0x70));
  // A name that is a path: the tool refuses it.
  disk.add_file("DIR/FILE", "TXT", text("not written\r\n"));
  // Two entries of one name: the later one's file is the one written.
  disk.add_file("SAME", "TXT", text("first\r\n"));
  disk.add_file("SAME", "TXT", text("second\r\n"));
  // A file with a missing sector in its run, and one with a short sector.
  disk.add_file("BROKEN", "BIN", pattern(20 * 512, 0x33));
  disk.add_file("SHORT", "BIN", pattern(4 * 512, 0x44));
  // "表.TXT": another 0x5C trail byte, after the damaged files.
  disk.add_file("\x95\x5c", "TXT", pattern(600, 0x55));
  // The files before BROKEN take sectors 1 to 11 of track 2, so BROKEN
  // runs from track 2 sector 12 to track 4 sector 1: its sector 5 of track 3
  // goes missing. SHORT follows at track 4 sector 2; its second sector
  // holds 100 bytes.
  disk.drop_sector(3, 5);
  red.emplace_back(3, 5);
  disk.sector(4, 3).resize(100);
  red.emplace_back(4, 3);
  // A missing sector that no file uses, and one on a track past the 154th.
  disk.drop_sector(100, 7);
  red.emplace_back(100, 7);
  disk.drop_sector(156, 2);
  red.emplace_back(156, 2);
  // An entry that claims 65,535 units of 512 bytes from track 10.
  disk.set_entry(10, FsDisk::entry("HUGE", "DAT", 10, 1, 0xFFFF));
  return disk;
}

FsDisk full_disk() {
  FsDisk disk;
  for (int i = 0; i < 64; ++i) {
    char name[9];
    static_cast<void>(snprintf(name, sizeof name, "FILE%02d", i));
    disk.add_file(name, "DAT",
                  pattern(static_cast<size_t>(512 * (1 + i % 10) - i), static_cast<uint8_t>(i)));
  }
  return disk;
}

// Every lookup walks the longest run of records, and 64 entries each claim
// the whole disk from track 0 sector 1, so the tool makes 64 x 2,310 such
// lookups: long enough to cancel.
D88File slow_disk() {
  FsDisk directory(1);
  for (int i = 0; i < 64; ++i) {
    char name[9];
    static_cast<void>(snprintf(name, sizeof name, "SLOW%02d", i));
    directory.set_entry(i, FsDisk::entry(name, "BIN", 0, 1, 154 * FsDisk::kSectorsPerTrack));
  }
  return longest_walks_disk(directory, 0);
}

D88File one(const DiskImage& image) {
  D88File f;
  f.add_image(image);
  return f;
}

// Files of 1 to 3 sectors, `count` of them.
FsDisk disk_of_files(int count) {
  FsDisk disk;
  for (int i = 0; i < count; ++i) {
    char name[9];
    static_cast<void>(snprintf(name, sizeof name, "F%02d", i));
    disk.add_file(name, "BIN",
                  pattern(static_cast<size_t>(512 * (1 + i % 3)), static_cast<uint8_t>(i)));
  }
  return disk;
}

// Disks of the tool's files on tracks of other shapes.
bool odd_track_disks(const std::string& dir) {
  DiskImage extra = disk_of_files(5).image();
  Sector mark;
  mark.r = 0xF5;
  mark.n = 0;
  mark.data = filled(128, 0);
  extra.add_record(0, mark);
  DiskImage crafted = disk_of_files(5).image();
  for (int t = 0; t < 154; ++t) {
    crafted.add_sector(t >> 1, t & 1, 16, 2, filled(512, 0x4E));
  }
  return one(extra).write(dir + "/extra-record.d88") && one(crafted).write(dir + "/crafted.d88");
}

// The tool's layout with read errors; `red` and `marked` get the sectors the
// map shows as missing and as read with an error or without data.
D88File errors_disk(Slots& red, Slots& marked) {
  FsDisk disk;
  disk.add_file("GOOD", "BIN", pattern(512, 0x01));        // track 2 sector 1
  disk.add_file("CRC", "BIN", pattern(3 * 512, 0x02));     // sectors 2 to 4
  disk.add_file("NODATA", "BIN", pattern(2 * 512, 0x03));  // sectors 5 and 6
  disk.add_file("DELETED", "BIN", pattern(512, 0x04));     // sector 7
  disk.add_file("DUP", "BIN", pattern(512, 0x05));         // sector 8
  disk.add_file("LAST", "BIN", pattern(2 * 512, 0x06));    // sectors 9 and 10
  disk.set_status(0, 5, 0xB0).set_status(2, 3, 0xB0).set_status(2, 6, 0xE0);
  disk.set_status(2, 7, 0x10, 0x10).set_status(2, 10, 0x40).set_status(2, 8, 0xC0);
  // The record of sector 8 without data holds a writer's filler; a record
  // of the same ID after the track's sectors holds the file's data.
  disk.sector(2, 8) = filled(512, 0);
  DiskImage image = disk.image();
  Sector good;
  good.c = 1;
  good.r = 8;
  good.data = pattern(512, 0x05);
  image.add_record(2, good);
  red.emplace_back(2, 6);
  for (const auto& slot : Slots{{0, 5}, {2, 3}, {2, 6}, {2, 10}}) {
    marked.push_back(slot);
  }
  return one(image);
}

// A 2D disk, 40 x 2 x 16 x 256, with a data CRC error in track 3 sector 5,
// a sector without data in track 10 sector 1 and a deleted data mark in
// track 0 sector 3.
D88File errors_2d_disk() {
  DiskImage image;
  image.set_media_type(0x00);
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      Sector s;
      s.c = t >> 1;
      s.h = t & 1;
      s.r = r;
      s.n = 1;
      s.data = pattern(256, static_cast<uint8_t>(t + r));
      s.status = t == 3 && r == 5 ? 0xB0 : t == 10 && r == 1 ? 0xF0 : t == 0 && r == 3 ? 0x10 : 0;
      s.deleted = s.status == 0x10 ? 0x10 : 0;
      image.add_record(t, s);
    }
  }
  return one(image);
}

D88File other_layout_disks_and_damage(const std::string& dir, bool& ok) {
  ok = one(formatted_disk(40, 2, 16, 1, 0x00)).write(dir + "/2d.d88") &&
       one(formatted_disk(80, 2, 16, 1, 0x10)).write(dir + "/2dd.d88") &&
       one(formatted_disk(77, 2, 8, 3, 0x20)).write(dir + "/2hd-8.d88") &&
       one(formatted_disk(77, 2, 26, 1, 0x20, 0)).write(dir + "/2hd-26.d88") &&
       one(formatted_disk(80, 2, 18, 2, 0x20, std::nullopt, fat12_boot_sector(18, 2, 2880)))
           .write(dir + "/dos.d88") &&
       one(formatted_disk(80, 2, 8, 2, 0x10)).write(dir + "/2dd-8.d88") &&
       one(formatted_disk(80, 2, 9, 2, 0x10)).write(dir + "/2dd-9.d88") &&
       one(fat12_2dd_disk(8, 0xFB)).write(dir + "/dos-2dd-8.d88") &&
       one(fat12_2dd_disk(9, 0xF9)).write(dir + "/dos-2dd-9.d88") && odd_track_disks(dir);
  DiskImage odd = disk_of_files(5).image();
  odd.add_sector(4, 1, 16, 6, pattern(8192, 0x3C));
  ok = ok && one(odd).write(dir + "/odd-8k.d88") &&
       disk_of_files(5).drop_sector(0, 5).file().write(dir + "/no-sector5.d88") &&
       disk_of_files(40).drop_sector(0, 6).file().write(dir + "/no-sector6.d88");
  D88File two;
  two.add_image(formatted_disk(40, 2, 16, 1, 0x00)).add_image(sample_disk().image());
  ok = ok && two.write(dir + "/two-images.d88");
  // Track 20 of the sample disk holds 65,535 records; the first 15 are its
  // sectors, the rest records of no data that no lookup asks for.
  DiskImage long_track = sample_disk().image();
  for (int i = 0; i < 65535 - 15; ++i) {
    Sector s;
    s.c = s.h = s.r = s.n = 0xFF;
    long_track.add_record(20, s);
  }
  ok = ok && one(long_track).write(dir + "/long-track.d88");
  D88File many;
  for (int i = 0; i < 64; ++i) {
    FsDisk small(4);
    small.add_file("ONE", "TXT", pattern(700, static_cast<uint8_t>(i)));
    DiskImage image = small.image();
    char name[8];
    static_cast<void>(snprintf(name, sizeof name, "DISK%02d", i + 1));
    image.set_name(Bytes(name, name + 6));
    many.add_image(image);
  }
  ok = ok && many.write(dir + "/images-64.d88");
  DiskImage zero = sample_disk().image();
  zero.set_disk_size(0);
  return one(zero);
}

// The files of the page's view (see the list above).
FsDisk view_disk() {
  FsDisk disk;
  // "読んでね.TXT": line 1 ends in CR LF, 2 in LF, 3 in CR; line 4 holds
  // ESC, a lead byte before a space and a lead byte before a byte that is
  // no trail byte; line 5 the user-defined character F040; line 6 is 90
  // columns long, and line 7 as long only for tabs of 8 columns.
  std::string readme =
      "\x93\xfa\x96{\x8c\xea\x82\xcc\x83"
      "e\x83L\x83X\x83g \xc3\xb7\xbd\xc4\r\n"     // 日本語のテキスト ﾃｷｽﾄ
      "LF\t\x82\xc5\x8fI\x82\xed\x82\xe9\x8ds\n"  // LF<TAB>で終わる行
      "CR \x82\xc5\x8fI\x82\xed\x82\xe9\x8ds\r"   // CR で終わる行
      "ESC\x1b[0m \x82 A\x88\xff!\r\n"
      "\x8aO\x8e\x9a \xf0@\r\n";  // 外字
  std::string digits;
  for (int i = 0; i < 9; ++i) {
    digits += "0123456789";
  }
  readme += digits + "\r\n\t\t\t\t\t\t\t\t\tabcdefghij\r\n\x1aLEFTOVER\r\n";
  disk.add_file("\x93\xc7\x82\xf1\x82\xc5\x82\xcb", "TXT", text(readme));  // 読んでね
  disk.add_file("PROGRAM", "BIN", pattern(2 * 512, 0x00));
  // One ESC in six bytes before the end mark: too many for a text.
  std::string controls;
  for (int i = 0; i < 40; ++i) {
    controls += "\x1b[1mBOLD\x1b[0m";
  }
  disk.add_file("CONTROL", "DAT", text(controls + "\x1a"));
  // Three sectors of text from track 2 sector 5; the second was read with a
  // data CRC error.
  std::string lines;
  for (int i = 0; lines.size() < 3 * 512 - 40; ++i) {
    lines += "Line " + std::to_string(i) + " of a text read with an error.\r\n";
  }
  lines += "\x1a";
  disk.add_file("ERROR", "TXT", text(lines));
  disk.set_status(2, 6, 0xB0);
  // Four sectors from track 2 sector 8: the second is missing, the third
  // holds no data.
  std::string lost;
  for (int i = 0; lost.size() < 4 * 512 - 40; ++i) {
    lost += "Line " + std::to_string(i) + " of a file that failed.\r\n";
  }
  disk.add_file("LOST", "TXT", text(lost));
  disk.drop_sector(2, 9);
  disk.set_status(2, 10, 0xE0);
  disk.set_entry(5, FsDisk::entry("NOWHERE", "BIN", 170, 1, 2));
  return disk;
}

bool write(const std::string& path, const Bytes& bytes) {
  D88File f;
  f.append(bytes);
  if (!f.write(path)) {
    perror(path.c_str());
    return false;
  }
  return true;
}

void print_slots(const Slots& slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    printf("%s[%d, %d]", i == 0 ? "" : ", ", slots[i].first, slots[i].second);
  }
}

void print_disk(const char* file, int tracks, const Slots& red, bool last,
                const Slots& marked = {}) {
  printf("  {\"file\": \"%s\", \"tracks\": %d, \"red\": [", file, tracks);
  print_slots(red);
  printf("], \"marked\": [");
  print_slots(marked);
  printf("]}%s\n", last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(fprintf(stderr, "Usage: %s DIR\n", argv[0]));
    return 1;
  }
  const std::string dir = argv[1];
  Slots red;
  DiskImage first = japanese_disk(red).image();
  // "テスト" as the disk's name.
  first.set_name({0x83, 0x65, 0x83, 0x58, 0x83, 0x67});
  D88File container;
  container.add_image(first).add_image(sample_disk().image());
  const bool ok = sample_disk().file().write(dir + "/sample.d88") &&
                  container.write(dir + "/japanese.d88") &&
                  full_disk().file().write(dir + "/full.d88") &&
                  write(dir + "/not-d88.bin", text("This is a text file, not a disk image.\n")) &&
                  slow_disk().write(dir + "/slow.d88");
  bool others = false;
  const D88File zero = other_layout_disks_and_damage(dir, others);
  Slots error_red;
  Slots marked;
  if (!ok || !others || !zero.write(dir + "/zero-size.d88") ||
      !errors_disk(error_red, marked).write(dir + "/errors.d88") ||
      !errors_2d_disk().write(dir + "/2d-errors.d88") ||
      !view_disk().file().write(dir + "/view.d88") ||
      !largest_file_disk().file().write(dir + "/largest.d88")) {
    return 1;
  }
  printf("[\n");
  print_disk("sample.d88", 154, {}, false);
  print_disk("japanese.d88", 158, red, false);
  print_disk("full.d88", 154, {}, false);
  print_disk("not-d88.bin", 0, {}, false);
  print_disk("slow.d88", 154, {}, false);
  // Sector 5 of track 0 is missing, and 6: the directory's cells show it.
  print_disk("no-sector5.d88", 154, {{0, 5}}, false);
  print_disk("no-sector6.d88", 154, {{0, 6}}, false);
  print_disk("odd-8k.d88", 154, {}, false);
  print_disk("extra-record.d88", 154, {}, false);
  print_disk("crafted.d88", 154, {}, false);
  print_disk("errors.d88", 154, error_red, false, marked);
  // Sector 10 of track 2 holds no data: the map shows it missing.
  print_disk("view.d88", 154, {{2, 9}, {2, 10}}, false, {{2, 6}, {2, 10}});
  print_disk("largest.d88", 156, {}, true);
  printf("]\n");
  return 0;
}
