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
// - errors-outside.d88, the tool's layout with data CRC errors in the
//   sectors just before and just after the directory and in a file;
//   errors-unread.d88, a directory run that stops at its missing sector 6,
//   with a data CRC error in sector 8, which the run never reads;
// - one-side.d88, a one-sided 2D disk whose cylinders 10 and 11 hold no
//   track, then the sample disk;
// - long-track.d88, the sample disk with a track of 65,535 records;
//   images-64.d88, 64 small disks; zero-size.d88, the sample disk with a
//   header that gives its size as 0 bytes; images-48.d88, the sample disk
//   and 47 disks whose every directory entry sends its lookup down a crafted
//   track of 65,535 records (directory_walks_disk);
// - files that are no D88 image: archive.zip (sample.d88 and 2d.d88,
//   stored), archive.lzh (sample.d88), archive.7z and archive.rar (empty),
//   sample.d88.gz, script.txt (a text of 2 KB), picture.png (16 x 16);
// - raw sector images: raw-77.img and raw-80.img, the tool's layout (the
//   sample disk, and an 80-cylinder disk of Japanese names), raw-dos.img
//   (80 x 2 x 15 x 512 with an MS-DOS boot sector), raw-empty-80.img (the
//   tool's geometry, no entry; raw-80-twin.d88 is raw-80.img's disk as a D88
//   image, for the native tool), and raw images of other sizes: raw-2hd.hdm
//   (77 x 2 x 8 x 1,024: 1,261,568 bytes), raw-1440.img (80 x 2 x 18 x
//   512), raw-720.img (80 x 2 x 9 x 512), raw-640.img (80 x 2 x 16 x 256)
//   and raw-320.img (40 x 2 x 16 x 256);
// - dos-1200.d88, the same MS-DOS disk in a D88 image; filled-00.d88,
//   filled-05.d88, filled-20.d88, filled-e5.d88, filled-f6.d88 and
//   filled-ff.d88, 80 x 2 x 18 x 512 disks whose every byte is that value;
//   table-160.d88, the sample disk with a track table of 160 entries (the
//   first track at 0x2A0); truncated.d88, the sample disk cut short inside
//   track 100. two-images.d88 is the container whose second image is the
//   tool's;
// - reused-64.d88, 64 entries as a crafted disk holds them: LONGFILE.DAT
//   nine times with different bytes, a name without an extension twice,
//   two names that save alike, Japanese names, a file with a read error, one
//   with a sector without data, and one with a missing sector;
// - collection/, a folder of 40 images of mixed kinds in subfolders, for
//   the page's collection: the tool's disks small and full, with failed
//   files and read errors, containers (one of 3 images), other layouts, a
//   file with an image's extension that is no image, the same file name in
//   two folders, names that differ only in case, and files that are no
//   images by their names;
// - view.d88, the files of the page's view: a Shift_JIS text of every kind
//   of line end, a tab, a control byte, bytes that form no character, a
//   user-defined character, a line of more than 80 columns and the 0x1A
//   end mark with bytes after it; a binary file; a text with too many
//   control bytes to read as text; a text with a sector read with an error;
//   a file with a missing sector and one without data; and an entry whose
//   sectors all lie past the track table; largest.d88, the largest file the
//   tool reads.
// Each image's entry gives the tracks its map shows, where it has the
// tool's layout, the sectors whose cells carry the mark for a read error
// the dump recorded, and for each entry that a later entry of the same name
// replaces on the command line, its number and a file in DIR holding the
// bytes it stored, which the page saves for it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"
#include "file_builder.h"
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

// An entry's bytes as the tool writes them: its data, then zeros to the end
// of its last sector.
struct Stored {
  int number;
  Bytes bytes;
};

Bytes whole_sectors(Bytes data) {
  data.resize((data.size() + FsDisk::kSectorSize - 1) / FsDisk::kSectorSize * FsDisk::kSectorSize,
              0);
  return data;
}

// 64 entries of every kind the table shows; `earlier` gets the entries that
// a later one of the same name replaces, `red` and `marked` the sectors
// missing and those with a status recorded.
FsDisk reused_disk(std::vector<Stored>& earlier, Slots& red, Slots& marked) {
  FsDisk disk;
  std::vector<std::pair<int, int>> starts;  // each entry's (track, sector)
  int used = 0;                             // sectors taken from track 2 sector 1 on
  const auto add = [&](const std::string& name, const std::string& ext, const Bytes& data) {
    starts.emplace_back(2 + used / FsDisk::kSectorsPerTrack, used % FsDisk::kSectorsPerTrack + 1);
    used += static_cast<int>((data.size() + FsDisk::kSectorSize - 1) / FsDisk::kSectorSize);
    return disk.add_file(name, ext, data);
  };
  std::vector<std::pair<int, Bytes>> longfiles;
  for (int i = 0; i < 64; ++i) {
    const Bytes data = pattern(400 + 97 * static_cast<size_t>(i), static_cast<uint8_t>(i * 3));
    if (i % 7 == 2) {
      longfiles.emplace_back(add("LONGFILE", "DAT", data), data);
    } else if (i == 5 || i == 40) {
      // A name without an extension, used twice.
      const int n = add("README", "", data);
      if (i == 5) {
        earlier.push_back({n + 1, whole_sectors(data)});
      }
    } else if (i == 10) {
      add("CTL\x01", "DAT", data);  // shown as CTL?.DAT, saved as CTL_.DAT
    } else if (i == 11) {
      add("CTL_", "DAT", data);
    } else if (i == 13) {
      add("\x83\x5c\x83\x74\x83\x67", "BAS", data);  // "ソフト.BAS"
    } else if (i == 14) {
      add("\x93\xfa\x96\x7b\x8c\xea", "TXT", data);  // "日本語.TXT"
    } else {
      char name[9];
      static_cast<void>(snprintf(name, sizeof name, "FILE%02d", i));
      add(name, "BIN", data);
    }
  }
  // LONGFILE.DAT's ninth entry is the one FILE holds.
  for (size_t k = 0; k + 1 < longfiles.size(); ++k) {
    earlier.push_back({longfiles[k].first + 1, whole_sectors(longfiles[k].second)});
  }
  // A read error in entry 4's first sector and in entry 17's (an earlier
  // LONGFILE.DAT), no data in entry 21's first sector, entry 30's first
  // sector missing.
  const auto first = [&](int index) { return starts[static_cast<size_t>(index)]; };
  disk.set_status(first(3).first, first(3).second, 0xB0);
  disk.set_status(first(16).first, first(16).second, 0xB0);
  disk.set_status(first(20).first, first(20).second, 0xE0);
  disk.drop_sector(first(29).first, first(29).second);
  for (const int index : {3, 16, 20}) {
    marked.push_back(first(index));
  }
  // A sector without data is as missing to the tool.
  red.push_back(first(20));
  red.push_back(first(29));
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

// Read errors around the directory but not in it, on the tool's layout, and
// one in a directory sector that the directory run never reaches;
// `outside_marked` gets the first disk's as errors_disk's `marked` does.
bool directory_error_disks(const std::string& dir, Slots& outside_marked) {
  FsDisk outside = disk_of_files(3);
  outside.set_status(0, 4, 0xB0).set_status(1, 1, 0xB0).set_status(2, 1, 0xB0);
  outside_marked = {{0, 4}, {1, 1}, {2, 1}};
  FsDisk unread = disk_of_files(3);
  unread.drop_sector(0, 6).set_status(0, 8, 0xB0);
  return outside.file().write(dir + "/errors-outside.d88") &&
         unread.file().write(dir + "/errors-unread.d88");
}

// A one-sided 2D disk of 40 cylinders, 16 sectors of 256 bytes a track,
// whose cylinders 10 and 11 hold no track; then the sample disk.
D88File one_side_disks() {
  DiskImage image;
  image.set_media_type(0x00);
  for (int c = 0; c < 40; ++c) {
    for (int r = 1; c != 10 && c != 11 && r <= 16; ++r) {
      image.add_sector(c, 0, r, 1, pattern(256, static_cast<uint8_t>(c + r)));
    }
  }
  D88File f;
  return f.add_image(image).add_image(sample_disk().image());
}

// The sample disk, then 47 disks whose directories would each cost 64
// walks of 65,535 records to read.
D88File directory_walks_container() {
  D88File f;
  f.add_image(sample_disk().image());
  const DiskImage crafted = directory_walks_disk();
  for (int i = 1; i < 48; ++i) {
    f.add_image(crafted);
  }
  return f;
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

// A small disk of the tool's layout: `files` files of `seed`'s bytes, on 4 tracks.
FsDisk small_disk(int files, uint8_t seed) {
  FsDisk disk(4);
  for (int i = 0; i < files; ++i) {
    char name[9];
    static_cast<void>(snprintf(name, sizeof name, "F%d", i));
    const size_t size = 300 + 500 * static_cast<size_t>(i);
    disk.add_file(name, "DAT", pattern(size, static_cast<uint8_t>(seed + i)));
  }
  return disk;
}

// The collection's folder: 40 images in subfolders, and files that are no images.
bool write_collection(const std::string& top, const D88File& japanese) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* sub : {"", "/maker-a/title-1", "/maker-a/title-2", "/maker-b/title-1",
                          "/maker-b/deep/er", "/docs"}) {
    fs::create_directories(top + sub, error);
    if (error) {
      return false;
    }
  }
  bool ok = true;
  const auto put = [&ok](const std::string& path, const D88File& file) {
    ok = ok && file.write(path);
  };
  // 30 small disks of the tool's layout, ten a folder, one name in two folders.
  const char* folders[] = {"/maker-a/title-1", "/maker-a/title-2", "/maker-b/title-1"};
  for (int i = 0; i < 30; ++i) {
    FsDisk disk = small_disk(1 + i % 4, static_cast<uint8_t>(i * 11));
    if (i % 7 == 3) {
      disk.drop_sector(2, 2);  // F0's second sector: a failed file
    }
    if (i % 5 == 1) {
      disk.set_status(2, 1, 0xB0);  // a data CRC error in F0
    }
    char name[16];
    static_cast<void>(snprintf(name, sizeof name, i % 10 == 0 ? "/DISK.D88" : "/disk%02d.d88", i));
    put(top + folders[i / 10] + name, disk.file());
  }
  // The tool's full disks, a read-error disk, and a container of 2 and one of 3.
  put(top + "/full.d88", full_disk().file());
  put(top + "/sample.d77", sample_disk().file());
  put(top + "/maker-a/title-2/copy.1dd", sample_disk().file());
  put(top + "/japanese.d88", japanese);
  D88File three;
  three.add_image(small_disk(2, 1).image())
      .add_image(formatted_disk(40, 2, 16, 1, 0x00))
      .add_image(small_disk(3, 2).image());
  put(top + "/maker-b/deep/er/three.88d", three);
  // Other layouts, and names that differ only in case.
  put(top + "/maker-b/2d.d88", one(formatted_disk(40, 2, 16, 1, 0x00)));
  put(top + "/maker-b/Game.D88", small_disk(2, 0x40).file());
  put(top + "/maker-b/GAME.d88", small_disk(3, 0x50).file());
  put(top + "/maker-b/dos.hdm",
      one(formatted_disk(80, 2, 18, 2, 0x20, std::nullopt, fat12_boot_sector(18, 2, 2880))));
  // A file with an image's extension that is none, and files that are no
  // images by their names.
  ok = ok && write(top + "/docs/fake.d88", text("not a disk\n")) &&
       write(top + "/docs/readme.txt", text("a collection\n")) &&
       write(top + "/docs/cover.png", text("\x89PNG\r\n")) &&
       write(top + "/notes", text("notes\n"));
  return ok;
}

// Files that are no D88 image, raw sector images and the D88 images of
// the same disks, each as a person may drop it.
bool not_d88_files(const std::string& dir) {
  const Bytes sample = sample_disk().file().bytes();
  const Bytes two_d = one(formatted_disk(40, 2, 16, 1, 0x00)).bytes();
  std::string script;
  while (script.size() < 2000) {
    script += "import sys, os\nfor name in sys.argv[1:]:\n    print(name, os.path.getsize(name))\n";
  }
  FsDisk eighty(160);
  eighty.add_file("\x93\xfa\x96\x7b\x8c\xea", "TXT", text("Nihongo\r\n\x1a"));  // 日本語.TXT
  eighty.add_file("\xb9\xde\xb0\xd1", "\xc3\xde\xc0", pattern(3 * 512, 0x05));  // ｹﾞｰﾑ.ﾃﾞﾀ
  eighty.add_file("LAST", "BIN", pattern(20 * 512, 0x33));
  const DiskImage dos =
      formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400));
  bool ok = write(dir + "/archive.zip", zip_archive({{"sample.d88", sample}, {"2d.d88", two_d}})) &&
            write(dir + "/archive.lzh", lzh_archive("sample.d88", sample)) &&
            write(dir + "/archive.7z", seven_zip_archive()) &&
            write(dir + "/archive.rar", rar_archive()) &&
            write(dir + "/sample.d88.gz", gzip_file(sample)) &&
            write(dir + "/script.txt", text(script)) &&
            write(dir + "/picture.png", png_picture(16, 16)) &&
            write(dir + "/raw-77.img", sample_disk().image().raw_sectors()) &&
            write(dir + "/raw-80.img", eighty.image().raw_sectors()) &&
            eighty.file().write(dir + "/raw-80-twin.d88") &&
            write(dir + "/raw-dos.img", dos.raw_sectors()) &&
            write(dir + "/raw-empty-80.img", FsDisk(160).image().raw_sectors()) &&
            write(dir + "/raw-2hd.hdm", formatted_disk(77, 2, 8, 3, 0x20).raw_sectors()) &&
            write(dir + "/raw-1440.img", formatted_disk(80, 2, 18, 2, 0x20).raw_sectors()) &&
            write(dir + "/raw-720.img", formatted_disk(80, 2, 9, 2, 0x10).raw_sectors()) &&
            write(dir + "/raw-640.img", formatted_disk(80, 2, 16, 1, 0x10).raw_sectors()) &&
            write(dir + "/raw-320.img", formatted_disk(40, 2, 16, 1, 0x00).raw_sectors()) &&
            one(dos).write(dir + "/dos-1200.d88");
  for (const int fill : {0x00, 0x05, 0x20, 0xE5, 0xF6, 0xFF}) {
    char name[32];
    static_cast<void>(snprintf(name, sizeof name, "/filled-%02x.d88", fill));
    ok = ok && one(filled_disk(80, 2, 18, 2, 0x20, static_cast<uint8_t>(fill))).write(dir + name);
  }
  DiskImage table = sample_disk().image();
  table.set_table_entries(160);
  D88File truncated = sample_disk().file();
  truncated.truncate_to(688 + 100 * 15 * (16 + 512) + 1000);
  return ok && one(table).write(dir + "/table-160.d88") && truncated.write(dir + "/truncated.d88");
}

void print_slots(const Slots& slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    printf("%s[%d, %d]", i == 0 ? "" : ", ", slots[i].first, slots[i].second);
  }
}

// Writes each earlier entry's bytes to DIR/IMAGE-NUMBER.bin; false if one
// cannot be written.
bool write_earlier(const std::string& dir, const std::string& image,
                   const std::vector<Stored>& earlier) {
  return std::all_of(earlier.begin(), earlier.end(), [&](const Stored& e) {
    std::string path = dir;
    path += "/" + image + "-" + std::to_string(e.number) + ".bin";
    return write(path, e.bytes);
  });
}

void print_disk(const char* file, int tracks, const Slots& red, bool last, const Slots& marked = {},
                const std::vector<Stored>& earlier = {}) {
  printf("  {\"file\": \"%s\", \"tracks\": %d, \"red\": [", file, tracks);
  print_slots(red);
  printf("], \"marked\": [");
  print_slots(marked);
  printf("], \"earlier\": [");
  const std::string image = std::string(file).substr(0, std::string(file).rfind('.'));
  for (size_t i = 0; i < earlier.size(); ++i) {
    printf("%s[%d, \"%s-%d.bin\"]", i == 0 ? "" : ", ", earlier[i].number, image.c_str(),
           earlier[i].number);
  }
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
  // The earlier SAME.TXT, entry 6, holds "first".
  const std::vector<Stored> japanese_earlier = {{6, whole_sectors(text("first\r\n"))}};
  std::vector<Stored> reused_earlier;
  Slots reused_red;
  Slots reused_marked;
  const FsDisk reused = reused_disk(reused_earlier, reused_red, reused_marked);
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
  Slots outside_marked;
  if (!ok || !others || !zero.write(dir + "/zero-size.d88") ||
      !write_collection(dir + "/collection", container) ||
      !errors_disk(error_red, marked).write(dir + "/errors.d88") ||
      !errors_2d_disk().write(dir + "/2d-errors.d88") || !not_d88_files(dir) ||
      !reused.file().write(dir + "/reused-64.d88") ||
      !write_earlier(dir, "reused-64", reused_earlier) ||
      !write_earlier(dir, "japanese", japanese_earlier) ||
      !directory_error_disks(dir, outside_marked) ||
      !one_side_disks().write(dir + "/one-side.d88") ||
      !directory_walks_container().write(dir + "/images-48.d88") ||
      !view_disk().file().write(dir + "/view.d88") ||
      !largest_file_disk().file().write(dir + "/largest.d88")) {
    return 1;
  }
  printf("[\n");
  print_disk("sample.d88", 154, {}, false);
  print_disk("japanese.d88", 158, red, false, {}, japanese_earlier);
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
  print_disk("errors-outside.d88", 154, {}, false, outside_marked);
  print_disk("reused-64.d88", 154, reused_red, false, reused_marked, reused_earlier);
  // Sector 10 of track 2 holds no data: the map shows it missing.
  print_disk("view.d88", 154, {{2, 9}, {2, 10}}, false, {{2, 6}, {2, 10}});
  print_disk("largest.d88", 156, {}, true);
  printf("]\n");
  return 0;
}
