// Tests of the browser edition's disk survey: the records of every track,
// the layout most tracks share, the answer for the tool's layout, a damaged
// directory and other layouts, the MS-DOS boot sector check; what a dropped
// file is, and the D88 image of a raw one.
#include "disk_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "extract.h"
#include "file_builder.h"
#include "file_kind.h"
#include "host.h"
#include "raw_image.h"

namespace {

// A 1.44 MB disk (80 cylinders, 2 sides, 18 sectors of 512 bytes) whose
// boot sector says `per_track` sectors a track.
DiskImage dos_disk(int per_track) {
  return formatted_disk(80, 2, 18, 2, 0x20, std::nullopt, fat12_boot_sector(per_track, 2, 2880));
}

FsDisk tool_disk() {
  FsDisk disk;
  disk.add_file("A", "TXT", pattern(3 * 512, 1));
  return disk;
}

Bytes one(const DiskImage& image) {
  D88File f;
  return f.add_image(image).bytes();
}

// Sectors R 1 to 15 of 512 bytes of track `t`, as the tool lays them out.
std::vector<Sector> tool_track(int t) {
  std::vector<Sector> out;
  for (int r = 1; r <= 15; ++r) {
    Sector s;
    s.c = t >> 1;
    s.h = t & 1;
    s.r = r;
    s.data = filled(512, 0xE5);
    out.push_back(s);
  }
  return out;
}

// 154 tracks: track 0 as the tool lays out a disk without files (the end
// mark first, so the directory is no evidence), then changed by `track0`
// when given, the others as `track` makes them from the tool's own.
Bytes tracks_disk(const std::function<void(int, std::vector<Sector>&)>& track,
                  const std::function<void(std::vector<Sector>&)>& track0 = nullptr) {
  DiskImage image;
  for (int t = 0; t < 154; ++t) {
    std::vector<Sector> records = tool_track(t);
    if (t == 0) {
      records[4].data = filled(512, 0xFF);
      if (track0) {
        track0(records);
      }
    } else {
      track(t, records);
    }
    for (const Sector& s : records) {
      image.add_record(t, s);
    }
  }
  return one(image);
}

// Tracks of 16 sectors of 256 bytes, from track `first` on.
void other_shape_from(int first, int t, std::vector<Sector>& records) {
  if (t < first) {
    return;
  }
  records.clear();
  for (int r = 1; r <= 16; ++r) {
    Sector s;
    s.c = t >> 1;
    s.h = t & 1;
    s.r = r;
    s.n = 1;
    s.data = filled(256, 0xE5);
    records.push_back(s);
  }
}

// The tool's disk of `tracks` tracks, `entries` as its directory, on
// crafted tracks: every track holds a 16th record, so none has the tool's
// shape; sector `drop` of track 0, when given, is left out.
DiskImage crafted_image(const std::vector<Bytes>& entries, int drop = 0, int tracks = 154) {
  FsDisk disk(tracks);
  for (size_t i = 0; i < entries.size(); ++i) {
    disk.set_entry(static_cast<int>(i), entries[i]);
  }
  if (drop != 0) {
    disk.drop_sector(0, drop);
  }
  DiskImage image = disk.image();
  for (int t = 0; t < tracks; ++t) {
    image.add_sector(t >> 1, t & 1, 16, 2, filled(512, 0x4E));
  }
  return image;
}

Bytes crafted_disk(const std::vector<Bytes>& entries, int drop = 0, int tracks = 154) {
  return one(crafted_image(entries, drop, tracks));
}

Bytes entry(const char* name, int track, int sector, int units) {
  return FsDisk::entry(name, "BIN", track, sector, units);
}

// `count` entries of a track each, from track 2 on.
std::vector<Bytes> whole_tracks_entries(int count) {
  std::vector<Bytes> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    entries.push_back(entry("F", 2 + i, 1, 15));
  }
  return entries;
}

// 40 tracks: 20 of 16 x 256, then 20 of 9 x 512.
DiskImage tied_shapes_disk() {
  DiskImage image;
  for (int t = 0; t < 40; ++t) {
    const int n = t < 20 ? 1 : 2;
    for (int r = 1; r <= (t < 20 ? 16 : 9); ++r) {
      image.add_sector(t >> 1, t & 1, r, n, filled(size_t{128} << n, 0xE5));
    }
  }
  return image;
}

// 18 sectors of 512 bytes and one of 256 a track, under a boot sector that
// says 19 a track.
DiskImage mixed_sizes_dos_disk() {
  DiskImage image =
      formatted_disk(80, 2, 18, 2, 0x20, std::nullopt, fat12_boot_sector(19, 2, 3040));
  for (int t = 0; t < 160; ++t) {
    image.add_sector(t >> 1, t & 1, 19, 1, filled(256, 0xE5));
  }
  return image;
}

struct Expected {
  DiskAnswer answer;
  int tracks, cylinders, sides, empty;
  // The common shape: its record count and first group's length.
  int common_count, common_length;
  int directory_bytes;
  bool fat12;
};

struct Case {
  const char* what;
  std::function<Bytes()> disk;
  Expected want;
};

class DiskSurveyTest : public ::testing::Test {
 protected:
  void open(const Bytes& bytes) {
    dir_ = make_temp_dir("d88survey");
    ASSERT_FALSE(dir_.empty());
    const std::string path = dir_ + "/disk.d88";
    D88File f;
    f.append(bytes);
    ASSERT_TRUE(f.write(path));
    ASSERT_TRUE(g_image.open(path.c_str()));
    ASSERT_TRUE(g_image.select(0));
  }
  void TearDown() override {
    g_image.open(nullptr);
    if (!dir_.empty()) {
      remove_tree(dir_);
    }
  }
  std::string dir_;
  DiskSurvey survey_;
  DiskSurvey tracks_only_;
};

TEST_F(DiskSurveyTest, AnswersAndLayouts) {
  using A = DiskAnswer;
  const Case cases[] = {
      {"the tool's layout",
       [] { return tool_disk().file().bytes(); },
       {A::kToolLayout, 154, 77, 2, 0, 15, 512, 5632, false}},
      {"sector 5 of track 0 missing",
       [] { return tool_disk().drop_sector(0, 5).file().bytes(); },
       {A::kDirectoryMissing, 154, 77, 2, 0, 15, 512, 0, false}},
      {"sector 6 of track 0 missing",
       [] { return tool_disk().drop_sector(0, 6).file().bytes(); },
       {A::kDirectoryMissing, 154, 77, 2, 0, 15, 512, 512, false}},
      {"sector 9 of track 0 short",
       [] {
         DiskImage image = tool_disk().drop_sector(0, 9).image();
         image.add_sector(0, 0, 9, 2, filled(100, 0));
         D88File f;
         return f.add_image(image).bytes();
       },
       {A::kDirectoryMissing, 154, 77, 2, 0, 15, 512, 2048, false}},
      {"sectors 1 to 4 of track 0 missing: the directory is whole",
       [] {
         FsDisk d = tool_disk();
         for (int r = 1; r <= 4; ++r) {
           d.drop_sector(0, r);
         }
         return d.file().bytes();
       },
       {A::kToolLayout, 154, 77, 2, 0, 15, 512, 5632, false}},
      {"an odd 8 KiB sector on track 9",
       [] {
         DiskImage image = tool_disk().image();
         image.add_sector(4, 1, 16, 6, pattern(8192, 3));
         D88File f;
         return f.add_image(image).bytes();
       },
       {A::kToolLayout, 154, 77, 2, 0, 15, 512, 5632, false}},
      {"2D, 16 sectors of 256 bytes",
       [] {
         D88File f;
         return f.add_image(formatted_disk(40, 2, 16, 1, 0x00)).bytes();
       },
       {A::kOtherLayout, 80, 40, 2, 0, 16, 256, 0, false}},
      {"2HD, 8 sectors of 1,024 bytes",
       [] {
         D88File f;
         return f.add_image(formatted_disk(77, 2, 8, 3, 0x20)).bytes();
       },
       {A::kOtherLayout, 154, 77, 2, 0, 8, 1024, 0, false}},
      {"26 sectors of 256 bytes, track 0 of 128",
       [] {
         D88File f;
         return f.add_image(formatted_disk(77, 2, 26, 1, 0x20, 0)).bytes();
       },
       {A::kOtherLayout, 154, 77, 2, 0, 26, 256, 0, false}},
      {"18 sectors of 512 bytes, an MS-DOS boot sector",
       [] {
         D88File f;
         return f.add_image(dos_disk(18)).bytes();
       },
       {A::kOtherLayout, 160, 80, 2, 0, 18, 512, 5632, true}},
      {"18 sectors of 512 bytes, a boot sector that says 9",
       [] {
         D88File f;
         return f.add_image(dos_disk(9)).bytes();
       },
       {A::kOtherLayout, 160, 80, 2, 0, 18, 512, 5632, false}},
      {"track 0 of the tool's layout, every other track of 16 x 256",
       [] {
         DiskImage out;
         for (int r = 1; r <= 15; ++r) {
           out.add_sector(0, 0, r, 2, pattern(512, static_cast<uint8_t>(r)));
         }
         for (int t = 1; t < 80; ++t) {
           for (int r = 1; r <= 16; ++r) {
             out.add_sector(t >> 1, t & 1, r, 1, pattern(256, static_cast<uint8_t>(r)));
           }
         }
         D88File f;
         return f.add_image(out).bytes();
       },
       {A::kOtherLayout, 80, 40, 2, 0, 16, 256, 5632, false}},
      {"one side, two empty tracks",
       [] {
         DiskImage image;
         for (int c = 0; c < 40; ++c) {
           for (int r = 1; c != 10 && c != 11 && r <= 16; ++r) {
             image.add_sector(c, 0, r, 1, pattern(256, static_cast<uint8_t>(r)));
           }
         }
         D88File f;
         return f.add_image(image).bytes();
       },
       {A::kOtherLayout, 79, 40, 1, 2, 16, 256, 0, false}},
      {"2DD, 8 sectors of 512 bytes",
       [] { return one(formatted_disk(80, 2, 8, 2, 0x10)); },
       {A::kOtherLayout, 160, 80, 2, 0, 8, 512, 2048, false}},
      {"2DD, 9 sectors of 512 bytes",
       [] { return one(formatted_disk(80, 2, 9, 2, 0x10)); },
       {A::kOtherLayout, 160, 80, 2, 0, 9, 512, 2560, false}},
      {"2DD, 8 sectors of 512 bytes, MS-DOS with a file",
       [] { return one(fat12_2dd_disk(8, 0xFB)); },
       {A::kOtherLayout, 160, 80, 2, 0, 8, 512, 2048, true}},
      {"2DD, 9 sectors of 512 bytes, MS-DOS with a file",
       [] { return one(fat12_2dd_disk(9, 0xF9)); },
       {A::kOtherLayout, 160, 80, 2, 0, 9, 512, 2560, true}},
      {"80 x 2 x 15 x 512, an MS-DOS boot sector: the tool's tracks, but MS-DOS",
       [] {
         return one(
             formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400)));
       },
       {A::kOtherLayout, 160, 80, 2, 0, 15, 512, 5632, true}},
      {"18 sectors of 512 bytes and one of 256, a boot sector that says 19",
       [] { return one(mixed_sizes_dos_disk()); },
       {A::kOtherLayout, 160, 80, 2, 0, 19, 512, 5632, false}},
      {"two shapes tied: the earlier is the common one",
       [] { return one(tied_shapes_disk()); },
       {A::kOtherLayout, 40, 20, 2, 0, 16, 256, 0, false}},
      {"two sides, an absent track and an odd one at exactly the disk size",
       [] {
         DiskImage image = formatted_disk(40, 2, 16, 1, 0x00);
         const Bytes bytes = image.bytes();
         image.set_track_offset(81, static_cast<int32_t>(bytes.size()));
         return one(image);
       },
       {A::kOtherLayout, 82, 41, 2, 2, 16, 256, 0, false}},
      {"a track one byte past the disk size is absent",
       [] {
         DiskImage image = formatted_disk(40, 2, 16, 1, 0x00);
         const Bytes bytes = image.bytes();
         image.set_track_offset(81, static_cast<int32_t>(bytes.size() + 1));
         return one(image);
       },
       {A::kOtherLayout, 80, 40, 2, 0, 16, 256, 0, false}},
      {"a header that says 0 bytes",
       [] {
         DiskImage image = tool_disk().image();
         image.set_disk_size(0);
         D88File f;
         return f.add_image(image).bytes();
       },
       {A::kOtherLayout, 0, 0, 1, 0, -1, -1, 0, false}},
  };
  for (const Case& c : cases) {
    open(c.disk());
    survey_disk(survey_);
    const Expected& w = c.want;
    EXPECT_EQ(survey_.answer, w.answer) << c.what;
    EXPECT_EQ(survey_.tracks, w.tracks) << c.what;
    EXPECT_EQ(survey_.cylinders, w.cylinders) << c.what;
    EXPECT_EQ(survey_.sides, w.sides) << c.what;
    EXPECT_EQ(survey_.empty_tracks, w.empty) << c.what;
    EXPECT_EQ(survey_.directory_bytes, w.directory_bytes) << c.what;
    EXPECT_EQ(survey_.fat12, w.fat12) << c.what;
    const int common = survey_.common_track;
    if (w.common_count < 0) {
      EXPECT_EQ(common, -1) << c.what;
    } else if (common < 0) {
      ADD_FAILURE() << c.what << ": no common shape";
    } else {
      EXPECT_EQ(survey_.count[common], w.common_count) << c.what;
      EXPECT_EQ(survey_.group_length[common][0], static_cast<uint32_t>(w.common_length)) << c.what;
    }
    // The tracks alone give the same tracks, and no answer: the list of a
    // container's images names each layout from them.
    tracks_only_.answer = DiskAnswer::kToolLayout;
    tracks_only_.directory_bytes = -1;
    tracks_only_.fat12 = true;
    survey_tracks(tracks_only_);
    EXPECT_EQ(tracks_only_.answer, DiskAnswer::kOtherLayout) << c.what;
    EXPECT_EQ(tracks_only_.directory_bytes, 0) << c.what;
    EXPECT_FALSE(tracks_only_.fat12) << c.what;
    EXPECT_EQ(tracks_only_.tracks, survey_.tracks) << c.what;
    EXPECT_EQ(tracks_only_.cylinders, survey_.cylinders) << c.what;
    EXPECT_EQ(tracks_only_.sides, survey_.sides) << c.what;
    EXPECT_EQ(tracks_only_.empty_tracks, survey_.empty_tracks) << c.what;
    EXPECT_EQ(tracks_only_.common_track, survey_.common_track) << c.what;
    EXPECT_EQ(memcmp(tracks_only_.count, survey_.count, sizeof survey_.count), 0) << c.what;
    EXPECT_EQ(memcmp(tracks_only_.shape, survey_.shape, sizeof survey_.shape), 0) << c.what;
    TearDown();
    dir_.clear();
  }
}

// The answer at the edge of each rule: the tracks' shape, the directory's
// entries and their runs, and the boot sector that proves an MS-DOS disk.
TEST_F(DiskSurveyTest, AnswerAtEachRuleEdge) {
  using A = DiskAnswer;
  using Records = std::vector<Sector>;
  struct Row {
    const char* what;
    std::function<Bytes()> disk;
    DiskAnswer answer;
  };
  const Row rows[] = {
      {"exactly half the tracks of the tool's shape",
       [] { return tracks_disk([](int t, Records& r) { other_shape_from(77, t, r); }); },
       A::kOtherLayout},
      {"one track more than half",
       [] { return tracks_disk([](int t, Records& r) { other_shape_from(78, t, r); }); },
       A::kToolLayout},
      {"every track but track 0 with the other side's head",
       [] {
         return tracks_disk([](int t, Records& r) {
           for (Sector& s : r) {
             s.h = 1 - (t & 1);
           }
         });
       },
       A::kOtherLayout},
      {"every track but track 0 with the next cylinder",
       [] {
         return tracks_disk([](int t, Records& r) {
           for (Sector& s : r) {
             s.c = (t >> 1) + 1;
           }
         });
       },
       A::kOtherLayout},
      {"every track but track 0 with R 14 twice",
       [] { return tracks_disk([](int, Records& r) { r[14].r = 14; }); }, A::kOtherLayout},
      {"every track but track 0 with a sector of 256 bytes",
       [] { return tracks_disk([](int, Records& r) { r[14].data = filled(256, 0xE5); }); },
       A::kOtherLayout},
      {"every track but track 0 with a sector of size code 1",
       [] { return tracks_disk([](int, Records& r) { r[14].n = 1; }); }, A::kOtherLayout},
      {"the tool's disk with a 16th record on track 0",
       [] {
         DiskImage image = tool_disk().image();
         Sector mark;
         mark.r = 0xF5;
         mark.n = 0;
         mark.data = filled(128, 0);
         image.add_record(0, mark);
         return one(image);
       },
       A::kToolLayout},
      {"crafted tracks, 64 entries whose runs read",
       [] { return crafted_disk(whole_tracks_entries(64)); }, A::kToolLayout},
      {"crafted tracks, an entry of as much as a disk holds",
       [] { return crafted_disk({entry("ALL", 0, 1, 2310)}, 0, 164); }, A::kToolLayout},
      {"crafted tracks, an entry of one sector more",
       [] { return crafted_disk({entry("ALL", 0, 1, 2311)}, 0, 164); }, A::kOtherLayout},
      {"crafted tracks, two entries that read after one of sector 0",
       [] {
         return crafted_disk({entry("A", 2, 0, 1), entry("B", 2, 1, 1), entry("C", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, an entry of no name",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, an entry of a bare extension",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry(" ", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, an odd entry after the end mark",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), filled(16, 0xFF), entry("B", 2, 0, 1)});
       },
       A::kToolLayout},
      {"crafted tracks, the runs of one of two entries read",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 170, 1, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, the runs of one of two entries read, the other's sector missing",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 0, 1, 1)}, 1);
       },
       A::kOtherLayout},
      {"crafted tracks, the runs of one of two entries read, the other's second sector missing",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 0, 1, 2)}, 2);
       },
       A::kOtherLayout},
      {"crafted tracks, the runs of one of two entries read, the other's past the last track",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 153, 15, 2)});
       },
       A::kOtherLayout},
      {"crafted tracks, the runs of two of three entries read",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 170, 1, 1), entry("C", 3, 1, 1)});
       },
       A::kToolLayout},
      {"crafted tracks, an entry of no sectors and one that reads",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 2, 2, 0)});
       },
       A::kOtherLayout},
      {"crafted tracks, an entry on cylinder 250",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 500, 1, 1)});
       },
       A::kOtherLayout},
      // Sector 1 of track 0 as the boot sector of an MS-DOS disk of the
      // tracks' shape, but of 1,024 bytes, as it says: no MS-DOS disk has
      // sectors of two sizes.
      {"the tool's tracks, a boot sector of another size",
       [] {
         return tracks_disk([](int, Records&) {},
                            [](Records& r) {
                              Bytes boot = fat12_boot_sector(15, 2, 77 * 2 * 15);
                              boot[11] = 0x00;  // 1,024 bytes a sector
                              boot[12] = 0x04;
                              boot.resize(1024);
                              r[0].n = 3;
                              r[0].data = boot;
                            });
       },
       A::kToolLayout},
      // A name is the bytes before the padding of each field; a control
      // byte among them is no name, any other byte is.
      {"crafted tracks, a name with 0x1F",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B\x1f", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, a name with 0x7F",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B\x7f", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, a name with 0x00 after its first byte",
       [] {
         return crafted_disk(
             {entry("A", 2, 1, 1), FsDisk::entry(std::string("B\0", 2), "BIN", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, a control byte after the name's padding",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B \x01", 2, 2, 1)});
       },
       A::kToolLayout},
      {"crafted tracks, a control byte in the extension",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), FsDisk::entry("B", "\x01", 2, 2, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, a control byte after the extension's padding",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), FsDisk::entry("B", "X \x01", 2, 2, 1)});
       },
       A::kToolLayout},
      {"crafted tracks, names of half-width katakana, graphic characters and Shift_JIS",
       [] {
         return crafted_disk({entry("\xb6\xde\xd2\xdd", 2, 1, 1),
                              entry("\x80\x9f\xe0\xfd", 2, 2, 1),
                              entry("\x93\xfa\x96\x7b", 2, 3, 1), entry("~!#$%&'(", 2, 4, 1)});
       },
       A::kToolLayout},
      // One 16-byte pattern repeated is filler; a directory of one entry,
      // or of entries that differ in a byte, is not.
      {"crafted tracks, two entries of one pattern",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("A", 2, 1, 1)});
       },
       A::kOtherLayout},
      {"crafted tracks, two entries that differ in their last byte",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("A", 2, 2, 1)});
       },
       A::kToolLayout},
      {"crafted tracks, 64 entries of one pattern",
       [] { return crafted_disk(std::vector<Bytes>(64, entry("A", 2, 1, 1))); }, A::kOtherLayout},
      {"crafted tracks, 63 entries of one pattern and one other",
       [] {
         std::vector<Bytes> entries(63, entry("A", 2, 1, 1));
         entries.push_back(entry("B", 2, 2, 1));
         return crafted_disk(entries);
       },
       A::kToolLayout},
      {"crafted tracks, one entry", [] { return crafted_disk({entry("A", 2, 1, 1)}); },
       A::kToolLayout},
      {"crafted tracks, no entry before the end mark", [] { return crafted_disk({}); },
       A::kOtherLayout},
      {"crafted tracks, sector 7 of track 0 missing",
       [] { return crafted_disk({entry("A", 2, 1, 1)}, 7); }, A::kDirectoryMissing},
      {"crafted tracks, 32 entries and sector 6 missing: those delivered count",
       [] { return crafted_disk(whole_tracks_entries(32), 6); }, A::kDirectoryMissing},
  };
  for (const Row& row : rows) {
    open(row.disk());
    survey_disk(survey_);
    EXPECT_EQ(survey_.answer, row.answer) << row.what;
    TearDown();
    dir_.clear();
  }
}

// Each field of the boot sector at its limit: the sector proves an MS-DOS
// disk only when all of them agree.
TEST(BootSector, FieldsAtTheirLimits) {
  struct Row {
    const char* what;
    int offset;
    Bytes bytes;
    int total;  // the disk's sectors
    bool fat12;
    uint16_t size = 512;  // of the sector the check is given
  };
  constexpr int kTotal = 2880;
  // 224 root entries, 2 FATs of 9 sectors and a reserved sector leave
  // total - 33 clusters of one sector.
  const Row rows[] = {
      {"as written", 0, {}, kTotal, true},
      {"jump EB xx 90", 0, {0xEB, 0x3C, 0x90}, kTotal, true},
      {"jump EB xx 00", 0, {0xEB, 0x3C, 0x00}, kTotal, false},
      {"jump E9 xx xx", 0, {0xE9, 0x00, 0x01}, kTotal, true},
      {"jump E8 xx xx", 0, {0xE8, 0x00, 0x01}, kTotal, false},
      {"1,024 bytes a sector", 11, {0x00, 0x04}, kTotal, false},
      {"17 sectors a track", 24, {17, 0}, kTotal, false},
      {"one head", 26, {1, 0}, kTotal, false},
      {"no FAT", 16, {0}, kTotal, false},
      {"one FAT", 16, {1}, kTotal, true},
      {"three FATs", 16, {3}, kTotal, false},
      {"4,084 clusters", 19, {0x15, 0x10}, 4084 + 33, true},
      {"4,085 clusters", 19, {0x16, 0x10}, 4085 + 33, false},
      {"media EF", 21, {0xEF}, kTotal, false},
      {"media F0", 21, {0xF0}, kTotal, true},
      {"media F7", 21, {0xF7}, kTotal, false},
      {"media F8", 21, {0xF8}, kTotal, true},
      {"media FF", 21, {0xFF}, kTotal, true},
      // The rest of the block would lie past the sector's end.
      {"a sector of 32 bytes that says so", 11, {32, 0}, kTotal, false, 32},
  };
  for (const Row& row : rows) {
    Bytes sector = fat12_boot_sector(18, 2, kTotal);
    std::copy(row.bytes.begin(), row.bytes.end(), sector.begin() + row.offset);
    EXPECT_EQ(is_fat12_boot_sector(sector.data(), row.size, 18, 2, row.total), row.fat12)
        << row.what;
  }
}

// A track's last record ends the walk: bytes after it are no record, even
// where they read as one; nor is a header that the end of the file cuts
// short (8 of its 16 bytes), though the header before it, of a record read
// with an error, would fill the rest of it.
TEST_F(DiskSurveyTest, WhatFollowsTheLastRecordIsNoRecord) {
  struct Ending {
    const char* what;
    std::function<Bytes()> disk;
    int count;  // of track 79's records
    int32_t shape;
    int error_records;
  };
  const Ending cases[] = {
      {"a header after the last record",
       [] {
         DiskImage image = formatted_disk(40, 2, 16, 1, 0x00);
         // A record header of R 17, 16 records a track, and no data.
         image.append({39, 1, 17, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         return one(image);
       },
       16, 0, 0},
      {"the last header cut short by the end of the file",
       [] {
         DiskImage image;
         for (int t = 0; t < 80; ++t) {
           for (int r = 1; r <= 16; ++r) {
             Sector s{t >> 1,       t & 1,       r, 1, pattern(256, static_cast<uint8_t>(r)),
                      std::nullopt, std::nullopt};
             s.status = t == 79 && r == 15 ? 0xB0 : 0;
             image.add_record(t, s);
           }
         }
         Bytes bytes = one(image);
         bytes.resize(bytes.size() - 256 - 8);
         return bytes;
       },
       15, 79, 1},
  };
  for (const Ending& c : cases) {
    open(c.disk());
    survey_disk(survey_);
    EXPECT_EQ(survey_.count[79], c.count) << c.what;
    EXPECT_EQ(survey_.bytes[79], static_cast<uint32_t>(c.count) * 256) << c.what;
    EXPECT_EQ(survey_.shape[79], c.shape) << c.what;
    EXPECT_EQ(survey_.error_records, c.error_records) << c.what;
    TearDown();
    dir_.clear();
  }
}

// Tracks that differ from the common shape keep their own, and name a track
// that shares it; a track of several sizes counts each.
TEST_F(DiskSurveyTest, ShapesOfTracksThatDiffer) {
  DiskImage image = formatted_disk(77, 2, 26, 1, 0x20, 0);
  image.add_sector(4, 1, 27, 6, pattern(8192, 3));
  D88File f;
  open(f.add_image(image).bytes());
  survey_disk(survey_);
  EXPECT_EQ(survey_.shape[0], 0);
  EXPECT_EQ(survey_.shape[1], 1);
  EXPECT_EQ(survey_.shape[100], 1);
  EXPECT_EQ(survey_.shape[9], 9);
  EXPECT_EQ(survey_.count[9], 27);
  EXPECT_EQ(survey_.group_length[9][0], 256U);
  EXPECT_EQ(survey_.group_count[9][0], 26U);
  EXPECT_EQ(survey_.group_length[9][1], 8192U);
  EXPECT_EQ(survey_.group_count[9][1], 1U);
  EXPECT_EQ(survey_.bytes[9], 26U * 256 + 8192);
  EXPECT_EQ(survey_.group_length[0][0], 128U);
  EXPECT_EQ(survey_.shape[154], kTrackAbsent);
}

// A track whose records claim 65,535 of them: all are counted, the first
// 32 kept; a smaller walk stops where it is told to, and one told nothing
// that can be walked walks the most; lengths beyond three sizes are counted
// together.
TEST_F(DiskSurveyTest, ALongTrackStaysBounded) {
  DiskImage image = formatted_disk(1, 1, 15, 2, 0x20);
  for (int i = 0; i < 65535 - 15; ++i) {
    Sector s;
    s.r = i & 0xFF;
    s.n = 0;
    s.data = filled(static_cast<size_t>(i % 5), 0xE5);
    image.add_record(0, s);
  }
  D88File f;
  open(f.add_image(image).bytes());
  survey_disk(survey_);
  EXPECT_EQ(survey_.count[0], 65535);
  EXPECT_EQ(survey_.ids[0][4 * 31 + 2], 31 - 15);
  EXPECT_EQ(survey_.lengths[0][14], 512);
  EXPECT_EQ(survey_.group_count[0][0], 15U);
  EXPECT_EQ(survey_.group_length[0][1], 0U);
  EXPECT_EQ(survey_.group_length[0][2], 1U);
  EXPECT_EQ(survey_.other_count[0], 65520U - 2 * 13104);
  EXPECT_EQ(survey_.answer, DiskAnswer::kOtherLayout);
  // Walks of 1 record, and of out-of-range lengths, which walk the most.
  const struct {
    int max_records, count;
  } walks[] = {{256, 256}, {1, 1}, {0, 65535}, {-1, 65535}, {DiskSurvey::kMaxRecords, 65535}};
  for (const auto& walk : walks) {
    survey_disk(survey_, walk.max_records);
    EXPECT_EQ(survey_.count[0], walk.count) << "walks of " << walk.max_records;
  }
}

// A track whose records all give a count of 0 walks on to its last record;
// a walk asked for more than the survey holds stops where it is full.
TEST_F(DiskSurveyTest, AWalkAskedForMoreStopsAtTheLongest) {
  DiskImage image;
  for (int i = 0; i < DiskSurvey::kMaxRecords + 4; ++i) {
    Sector s;
    s.r = i & 0xFF;
    s.count = 0;
    image.add_record(0, s);
  }
  open(one(image));
  survey_disk(survey_, DiskSurvey::kMaxRecords + 4);
  EXPECT_EQ(survey_.count[0], DiskSurvey::kMaxRecords);
}

// A survey of the tracks alone reads no more than its walks: here the one
// entry's run lies on the longest track a sector count allows (65,535
// records, 1 MB of headers), which a lookup there walks to its end, while a
// walk of 256 records reads a window's worth.
TEST_F(DiskSurveyTest, TheTracksAloneReadOnlyTheirWalks) {
  // Neither track has the tool's shape, so the directory is looked at.
  DiskImage image = crafted_image({entry("F", 1, 1, 1)}, 0, 2);
  for (int i = 0; i < 65535 - 16; ++i) {
    Sector s;
    s.c = 0;
    s.h = 1;
    s.r = 0x80;
    s.count = 0xFFFF;
    image.add_record(1, s);
  }
  open(one(image));
  // The count must see a plain read of the image: under Wine, /proc/self/io
  // is there but misses the reads of Windows programs.
  const int64_t unread = bytes_read_so_far();
  const std::string whole = read_file(dir_ + "/disk.d88");
  if (unread < 0 || bytes_read_so_far() - unread < static_cast<int64_t>(whole.size())) {
    GTEST_SKIP() << "this host does not count the bytes a process reads";
  }
  const int64_t before = bytes_read_so_far();
  survey_tracks(survey_, 256);
  EXPECT_LT(bytes_read_so_far() - before, 512 * 1024);
  EXPECT_EQ(survey_.count[1], 256);
  EXPECT_EQ(survey_.answer, DiskAnswer::kOtherLayout);
  // The whole survey reads the entry's run, so its lookup walks the track.
  const int64_t tracks_read = bytes_read_so_far();
  survey_disk(survey_, 256);
  EXPECT_GT(bytes_read_so_far() - tracks_read, 1000 * 1000);
  EXPECT_EQ(survey_.answer, DiskAnswer::kToolLayout);
}

// The survey counts the records read with an error apart from those with no
// data, as the page names them apart, over every record walked: a record
// past the 32 kept for drawing counts too, and so does one the tool's
// layout never reads. A deleted data mark is no error.
TEST_F(DiskSurveyTest, CountsReadErrorsApartFromRecordsWithoutData) {
  struct StatusCase {
    const char* what;
    std::vector<uint8_t> statuses;  // one record each on track 1, after its 15 sectors
    int read_errors;
    int no_data;
  };
  const StatusCase cases[] = {
      {"no status", {0x00}, 0, 0},
      {"a deleted data mark", {0x10}, 0, 0},
      {"a data CRC error", {0xB0}, 1, 0},
      {"another error code", {0x50}, 1, 0},
      {"each status of no data", {0xA0, 0xC0, 0xE0, 0xF0}, 0, 4},
      {"both kinds, past the records kept",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB0, 0xA0, 0x20},
       2,
       1},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    DiskImage image;
    for (int t = 0; t < 2; ++t) {
      for (const Sector& s : tool_track(t)) {
        image.add_record(t, s);
      }
    }
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      Sector s;
      s.c = 0;
      s.h = 1;
      s.r = static_cast<int>(0x40 + i);
      s.data = filled(128, 0xE5);
      s.status = c.statuses[i];
      image.add_record(1, s);
    }
    open(one(image));
    survey_disk(survey_);
    survey_tracks(tracks_only_);
    for (const DiskSurvey* s : {&survey_, &tracks_only_}) {
      EXPECT_EQ(s->read_error_records, c.read_errors);
      EXPECT_EQ(s->no_data_records, c.no_data);
      EXPECT_EQ(s->error_records, c.read_errors + c.no_data);
    }
    TearDown();
    dir_.clear();
  }
}

// The walk takes a sector count of 0 as the track-ID walk does: it goes on
// to the end of the records or the walk's limit.
TEST_F(DiskSurveyTest, RecordsWalkAsTrackIdsDo) {
  DiskImage image;
  for (int r = 1; r <= 5; ++r) {
    Sector s;
    s.r = r;
    s.data = pattern(512, static_cast<uint8_t>(r));
    s.count = r == 3 ? 0 : 5;
    image.add_record(0, s);
  }
  Sector stray;
  stray.r = 9;
  stray.count = 0;
  image.add_record(0, stray);
  D88File f;
  open(f.add_image(image).bytes());
  unsigned char ids[8 * 4];
  unsigned char ids_too[8 * 4];
  uint16_t lengths[8];
  EXPECT_EQ(g_image.read_track_records(0, ids, lengths, 8), 5);
  EXPECT_EQ(g_image.read_track_ids(0, ids_too, 8 * 4), 5 * 4);
  EXPECT_EQ(lengths[4], 512);
  EXPECT_EQ(ids[4 * 4 + 2], 5);
  EXPECT_EQ(g_image.read_track_records(0, ids, lengths, 2), 2);
  EXPECT_EQ(g_image.read_track_records(1, ids, lengths, 8), 0);
}

// ------------------------------------------------------ what a file is

// The tool's disk of `tracks` tracks with three files, as a raw image.
Bytes tool_raw(int tracks) {
  FsDisk disk(tracks);
  disk.add_file("ONE", "TXT", pattern(700, 1));
  disk.add_file("TWO", "BIN", pattern(20 * 512, 2));
  disk.add_file("\xb9\xde\xb0\xd1", "BAS", pattern(3 * 512, 3));
  return disk.image().raw_sectors();
}

// Tracks of `records` records of 256 bytes, `tracks` of them, each record
// changed by `change` (given the track's index), and the track table naming
// them in reverse order, so that only their records can show a D88 image.
Bytes reversed_tracks(int tracks, const std::function<void(int, Sector&)>& change,
                      int records = 16) {
  DiskImage image;
  for (int at = 0; at < tracks; ++at) {
    // The records laid out at place `at` are those of track `t`.
    const int t = tracks - 1 - at;
    for (int r = 1; r <= records; ++r) {
      Sector s;
      s.c = t >> 1;
      s.h = t & 1;
      s.r = r;
      s.n = 1;
      s.data = pattern(256, static_cast<uint8_t>(t + r));
      change(t, s);
      image.add_record(at, s);
    }
  }
  std::vector<int32_t> offsets;
  offsets.reserve(static_cast<size_t>(tracks));
  for (int t = 0; t < tracks; ++t) {
    offsets.push_back(image.laid_out_offset(t));
  }
  for (int t = 0; t < tracks; ++t) {
    image.set_track_offset(t, offsets[static_cast<size_t>(tracks - 1 - t)]);
  }
  return one(image);
}

// A change that makes the records of tracks `first` to `last` parse no
// more: a density byte no writer writes.
std::function<void(int, Sector&)> unparsed_between(int first, int last) {
  return [first, last](int t, Sector& s) { s.density = t >= first && t <= last ? 0x80 : 0; };
}

// A change that makes record R `r` of each track of `records` count one
// more than the others.
std::function<void(int, Sector&)> counts_more_at(int r, int records) {
  return [r, records](int, Sector& s) { s.count = s.r == r ? records + 1 : records; };
}

// `tracks` tracks of one record each, whose density byte and data no
// writer writes, laid out in order after a table of `entries` entries, the
// table naming each `shift` bytes past its start: only the header can show
// a D88 image.
DiskImage unparsed_tracks(int tracks, int entries = 164, int shift = 0) {
  DiskImage image;
  image.set_table_entries(entries);
  for (int t = 0; t < tracks; ++t) {
    Sector s;
    s.c = t >> 1;
    s.h = t & 1;
    s.density = 0x80;
    s.data = filled(256, 0x80);
    image.add_record(t, s);
  }
  for (int t = 0; shift != 0 && t < tracks; ++t) {
    image.set_track_offset(t, image.laid_out_offset(t) + shift);
  }
  return image;
}

struct FileRow {
  const char* what;
  std::function<Bytes()> file;
  FileKind kind;
  D88Evidence evidence = D88Evidence::kNone;
  RawLayout layout = {};
  RawLayout other = {};
  bool fat12 = false;
  DirectoryVerdict directory = DirectoryVerdict::kNotRead;
};

class FileKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("d88kind");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { remove_tree(dir_); }
  std::string write(const Bytes& bytes) {
    std::string path = dir_ + "/file";
    D88File f;
    f.append(bytes);
    EXPECT_TRUE(f.write(path));
    return path;
  }
  std::string dir_;
  FileFacts facts_;
};

void expect_layout(const RawLayout& got, const RawLayout& want, const char* what) {
  EXPECT_EQ(got.cylinders, want.cylinders) << what;
  EXPECT_EQ(got.sides, want.sides) << what;
  EXPECT_EQ(got.sectors, want.sectors) << what;
  EXPECT_EQ(got.sector_size, want.sector_size) << what;
  EXPECT_EQ(got.media, want.media) << what;
}

TEST_F(FileKindTest, EachFileNamedForWhatItIs) {
  using K = FileKind;
  using E = D88Evidence;
  using V = DirectoryVerdict;
  const RawLayout tool77 = {77, 2, 15, 512, 0x20};
  const RawLayout tool80 = {80, 2, 15, 512, 0x20};
  const std::string script =
      "import sys, os\nfor name in sys.argv[1:]:\n    print(name, os.path.getsize(name))\n";
  std::string long_text;
  while (long_text.size() < 2000) {
    long_text += script;
  }
  const FileRow rows[] = {
      {"a zip holding two D88 images",
       [] {
         return zip_archive({{"ONE.D88", tool_disk().file().bytes()},
                             {"TWO.D88", one(formatted_disk(40, 2, 16, 1, 0x00))}});
       },
       K::kZip},
      {"an empty zip archive: its end record alone", [] { return zip_archive({}); }, K::kZip},
      {"an LZH archive", [] { return lzh_archive("ONE.D88", tool_disk().file().bytes()); },
       K::kLzh},
      // An LZH method names its kind with a digit or a small letter.
      {"an LZH-like header whose method ends in a capital letter",
       [] {
         Bytes bytes = lzh_archive("ONE.D88", tool_disk().file().bytes());
         bytes[5] = 'A';
         return bytes;
       },
       K::kNotD88},
      {"a 7z archive", [] { return seven_zip_archive(); }, K::kSevenZip},
      {"a RAR archive", [] { return rar_archive(); }, K::kRar},
      {"a gzip file of a D88 image", [] { return gzip_file(tool_disk().file().bytes()); },
       K::kGzip},
      {"a text file", [&] { return text_file(long_text); }, K::kNotD88},
      {"a text file shorter than a header", [&] { return text_file(script); }, K::kTooShort},
      // A header cut short is no header, whatever its first bytes say.
      {"the first 100 bytes of a blank D88 image",
       [] {
         Bytes bytes = one(DiskImage());
         bytes.resize(100);
         return bytes;
       },
       K::kTooShort},
      {"a PNG picture", [] { return png_picture(16, 16); }, K::kNotD88},
      {"an empty file", [] { return Bytes{}; }, K::kEmpty},
      // Raw images of the tool's layout, named by their directory.
      {"raw, the tool's layout, 77 cylinders",
       [] { return tool_raw(154); },
       K::kRawTool,
       E::kNone,
       tool77,
       {},
       false,
       V::kNames},
      {"raw, the tool's layout, 80 cylinders",
       [] { return tool_raw(160); },
       K::kRawTool,
       E::kNone,
       tool80,
       {},
       false,
       V::kNames},
      {"raw, the tool's layout, the files far from the directory",
       [] {
         FsDisk disk(154);
         disk.set_entry(0, FsDisk::entry("A", "BIN", 100, 1, 2));
         disk.set_entry(1, FsDisk::entry("B", "BIN", 150, 3, 4));
         return disk.image().raw_sectors();
       },
       K::kRawTool,
       E::kNone,
       tool77,
       {},
       false,
       V::kNames},
      {"raw, 80 x 2 x 15 x 512, an MS-DOS boot sector",
       [] {
         return formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400))
             .raw_sectors();
       },
       K::kRawOther,
       E::kNone,
       tool80,
       {},
       true},
      {"raw, 80 x 2 x 15 x 512, a directory without entries",
       [] { return FsDisk(160).image().raw_sectors(); },
       K::kRawOther,
       E::kNone,
       tool80,
       {},
       false,
       V::kNoEntries},
      {"raw, 80 x 2 x 15 x 512 of 0x05 filler",
       [] { return filled_disk(80, 2, 15, 2, 0x20, 0x05).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       tool80,
       {},
       false,
       V::kNotNames},
      {"raw, 77 x 2 x 15 x 512, the one file's run past the last track",
       [] {
         FsDisk disk(154);
         disk.set_entry(0, FsDisk::entry("F", "BIN", 153, 15, 2));
         return disk.image().raw_sectors();
       },
       K::kRawOther,
       E::kNone,
       tool77,
       {},
       false,
       V::kRunsUnread},
      // Raw images of other sizes: the layout the size implies.
      {"raw, 1,261,568 bytes",
       [] { return formatted_disk(77, 2, 8, 3, 0x20).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {77, 2, 8, 1024, 0x20}},
      {"raw, 1,474,560 bytes",
       [] { return formatted_disk(80, 2, 18, 2, 0x20).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {80, 2, 18, 512, 0x20}},
      {"raw, 1,474,560 bytes, MS-DOS",
       [] { return dos_disk(18).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {80, 2, 18, 512, 0x20},
       {},
       true},
      {"raw, 737,280 bytes",
       [] { return formatted_disk(80, 2, 9, 2, 0x10).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {80, 2, 9, 512, 0x10}},
      {"raw, 655,360 bytes: two layouts",
       [] { return formatted_disk(80, 2, 16, 1, 0x10).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {80, 2, 16, 256, 0x10},
       {80, 2, 8, 512, 0x10}},
      {"raw, 655,360 bytes, MS-DOS: the layout its boot sector proves first",
       [] { return fat12_2dd_disk(8, 0xFB).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {80, 2, 8, 512, 0x10},
       {80, 2, 16, 256, 0x10},
       true},
      {"raw, 327,680 bytes",
       [] { return formatted_disk(40, 2, 16, 1, 0x00).raw_sectors(); },
       K::kRawOther,
       E::kNone,
       {40, 2, 16, 256, 0x00},
       {40, 2, 8, 512, 0x00}},
      {"a byte more than a raw image of the tool's layout",
       [] {
         Bytes raw = tool_raw(160);
         raw.push_back(0);
         return raw;
       },
       K::kNotD88},
      // D88 images, from any writer, whole or not.
      {"the tool's disk", [] { return tool_disk().file().bytes(); }, K::kD88, E::kRecords},
      {"an MS-DOS 1.2 MB disk",
       [] {
         return one(
             formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400)));
       },
       K::kD88, E::kRecords},
      {"80 x 2 x 18 x 512 of 0x05 filler",
       [] { return one(filled_disk(80, 2, 18, 2, 0x20, 0x05)); }, K::kD88, E::kRecords},
      {"a track table of 160 entries",
       [] { return one(tool_disk().image().set_table_entries(160)); }, K::kD88, E::kRecords},
      {"cut short inside track 100",
       [] {
         D88File f = tool_disk().file();
         return f.truncate_to(688 + 100 * 15 * 528 + 1000).bytes();
       },
       K::kD88, E::kRecords},
      {"cut short after its header", [] { return tool_disk().file().truncate_to(688).bytes(); },
       K::kD88, E::kHeader},
      {"cut short inside its first record's header",
       [] { return tool_disk().file().truncate_to(688 + 15).bytes(); }, K::kD88, E::kHeader},
      {"a disk name of 17 bytes and no NUL",
       [] {
         D88File f = tool_disk().file();
         return f.patch(0, Bytes(17, 'N')).bytes();
       },
       K::kD88, E::kRecords},
      {"a header that says 0 bytes", [] { return one(tool_disk().image().set_disk_size(0)); },
       K::kD88, E::kRecords},
      {"bytes after the image", [] { return tool_disk().file().append(Bytes(100, 0x1A)).bytes(); },
       K::kD88, E::kRecords},
      {"a container whose second image is the tool's",
       [] {
         D88File f;
         return f.add_image(formatted_disk(40, 2, 16, 1, 0x00))
             .add_image(tool_disk().image())
             .bytes();
       },
       K::kD88, E::kRecords},
      {"every lookup's walk the longest",
       [] {
         FsDisk directory(1);
         return longest_walks_disk(directory, 0).bytes();
       },
       K::kD88, E::kRecords},
  };
  for (const FileRow& row : rows) {
    const std::string path = write(row.file());
    EXPECT_EQ(identify_file(path.c_str(), facts_), row.kind) << row.what;
    EXPECT_EQ(facts_.kind, row.kind) << row.what;
    EXPECT_EQ(facts_.evidence, row.evidence) << row.what;
    expect_layout(facts_.layout, row.layout, row.what);
    expect_layout(facts_.other_layout, row.other, row.what);
    EXPECT_EQ(facts_.fat12, row.fat12) << row.what;
    EXPECT_EQ(facts_.directory, row.directory) << row.what;
    if (row.kind != K::kD88) {
      EXPECT_EQ(facts_.table_entries, 0) << row.what;
      EXPECT_EQ(facts_.images, 0) << row.what;
    }
  }
}

// The facts of a D88 image beside its kind: its table, its images, and how
// their sizes meet the end of the file.
TEST_F(FileKindTest, FactsOfAD88Image) {
  struct Row {
    const char* what;
    std::function<Bytes()> file;
    int table_entries, images;
    bool short_last, sizes_differ;
  };
  const Row rows[] = {
      {"the tool's disk", [] { return tool_disk().file().bytes(); }, 164, 1, false, false},
      {"a table of 160 entries", [] { return one(tool_disk().image().set_table_entries(160)); },
       160, 1, false, false},
      {"cut short", [] { return tool_disk().file().truncate_to(100000).bytes(); }, 164, 1, true,
       true},
      {"bytes after it", [] { return tool_disk().file().append(Bytes(100, 0)).bytes(); }, 164, 1,
       false, true},
      // The reader indexes the same header again and again.
      {"a header that says 0 bytes", [] { return one(tool_disk().image().set_disk_size(0)); }, 164,
       64, false, true},
      {"two images, the second cut short",
       [] {
         D88File f;
         f.add_image(formatted_disk(40, 2, 16, 1, 0x00)).add_image(tool_disk().image());
         return f.truncate_to(f.size() - 1).bytes();
       },
       164, 2, true, true},
  };
  for (const Row& row : rows) {
    const std::string path = write(row.file());
    ASSERT_EQ(identify_file(path.c_str(), facts_), FileKind::kD88) << row.what;
    EXPECT_EQ(facts_.table_entries, row.table_entries) << row.what;
    EXPECT_EQ(facts_.images, row.images) << row.what;
    EXPECT_EQ(facts_.last_image_short, row.short_last) << row.what;
    EXPECT_EQ(facts_.sizes_differ, row.sizes_differ) << row.what;
  }
}

// The evidence at the edge of each check: the records of the first four
// tracks in the file (with the table naming the tracks out of order, so
// that the header alone shows nothing), the header's table, and a blank
// disk.
TEST_F(FileKindTest, D88EvidenceAtEachEdge) {
  using E = D88Evidence;
  struct Row {
    const char* what;
    std::function<Bytes()> file;
    D88Evidence evidence;
  };
  const auto each = [](const std::function<void(Sector&)>& change) {
    return [change] { return reversed_tracks(4, [&](int, Sector& s) { change(s); }); };
  };
  const Row rows[] = {
      {"tracks out of order, as written", each([](Sector&) {}), E::kRecords},
      {"deleted data marks", each([](Sector& s) { s.deleted = 0x10; }), E::kRecords},
      {"a deleted flag of 0x01", each([](Sector& s) { s.deleted = 0x01; }), E::kNone},
      {"single density", each([](Sector& s) { s.density = 0x40; }), E::kRecords},
      {"high density", each([](Sector& s) { s.density = 0x01; }), E::kRecords},
      {"a density of 0x80", each([](Sector& s) { s.density = 0x80; }), E::kNone},
      {"the second record of every track counts one more",
       [] { return reversed_tracks(4, counts_more_at(2, 16)); }, E::kNone},
      {"counts of 0", each([](Sector& s) { s.count = 0; }), E::kNone},
      {"tracks of 40 records, the 32nd of each counts one more",
       [] { return reversed_tracks(4, counts_more_at(32, 40), 40); }, E::kNone},
      {"tracks of 40 records, the 33rd of each counts one more, past the records checked",
       [] { return reversed_tracks(4, counts_more_at(33, 40), 40); }, E::kRecords},
      {"only the fourth track in the file parses",
       [] { return reversed_tracks(6, unparsed_between(0, 2)); }, E::kRecords},
      {"only the fifth track in the file parses",
       [] { return reversed_tracks(6, unparsed_between(0, 3)); }, E::kNone},
      {"tracks 0 and 1 past the end of the file, only the fourth track in it parses",
       [] {
         D88File f;
         f.append(reversed_tracks(6, unparsed_between(0, 4)));
         return f.truncate_to(f.size() - 2 * 16 * (16 + 256)).bytes();
       },
       E::kRecords},
      // Track 0 lies last in the file; the others do not parse.
      {"the file cut after two records of the one track that parses",
       [] {
         D88File f;
         f.append(reversed_tracks(4, unparsed_between(1, 3)));
         return f.truncate_to(f.size() - 14 * (16 + 256)).bytes();
       },
       E::kRecords},
      {"the file cut after three records of it",
       [] {
         D88File f;
         f.append(reversed_tracks(4, unparsed_between(1, 3)));
         return f.truncate_to(f.size() - 13 * (16 + 256)).bytes();
       },
       E::kRecords},
      {"the file cut after one record of it",
       [] {
         D88File f;
         f.append(reversed_tracks(4, unparsed_between(1, 3)));
         return f.truncate_to(f.size() - 15 * (16 + 256)).bytes();
       },
       E::kNone},
      {"the file cut inside its first record's header",
       [] {
         D88File f;
         f.append(reversed_tracks(4, unparsed_between(1, 3)));
         return f.truncate_to(f.size() - 16 * (16 + 256) + 15).bytes();
       },
       E::kNone},
      {"in order from 0x2B0, no record parses", [] { return one(unparsed_tracks(4)); }, E::kHeader},
      {"in order from 0x2B1, no record parses",
       [] { return one(unparsed_tracks(4, 164, 1).append({0})); }, E::kNone},
      {"from 0x2B0, two tracks out of order, no record parses",
       [] {
         DiskImage image = unparsed_tracks(4);
         const int32_t second = image.laid_out_offset(1);
         image.set_track_offset(1, image.laid_out_offset(2)).set_track_offset(2, second);
         return one(image);
       },
       E::kNone},
      {"a table of 160 entries, no record parses", [] { return one(unparsed_tracks(1, 160)); },
       E::kHeader},
      {"a table of 159 entries, records that parse",
       [] { return one(formatted_disk(2, 2, 16, 1, 0x00).set_table_entries(159)); }, E::kNone},
      {"no track, a disk size of 0x2B0", [] { return one(DiskImage()); }, E::kBlank},
      {"no track, a disk size of 0x2A0", [] { return one(DiskImage().set_disk_size(0x2A0)); },
       E::kBlank},
      {"no track, a disk size of 0x2B1", [] { return one(DiskImage().set_disk_size(0x2B1)); },
       E::kNone},
  };
  for (const Row& row : rows) {
    const std::string path = write(row.file());
    const FileKind kind = identify_file(path.c_str(), facts_);
    EXPECT_EQ(facts_.evidence, row.evidence) << row.what;
    EXPECT_EQ(kind == FileKind::kD88, row.evidence != E::kNone) << row.what;
  }
}

// A raw image of the tool's layout becomes the very D88 image the builder
// makes of the same disk, without a name: the tool then lists and extracts
// the same files from it.
TEST_F(FileKindTest, ARawImageWrapsAsItsD88Image) {
  static unsigned char out[kLongestWrappedImage];
  for (const int tracks : {154, 160}) {
    FsDisk disk(tracks);
    disk.add_file("ONE", "TXT", pattern(700, 1));
    disk.add_file("TWO", "BIN", pattern(20 * 512, 2));
    const std::string path = write(disk.image().raw_sectors());
    const Bytes want = one(disk.image().set_name({}));
    // The buffer holds whatever came before, as the page's holds the last image.
    std::fill_n(out, kLongestWrappedImage, 0xEE);
    const int length = wrap_raw_image(path.c_str(), out, kLongestWrappedImage);
    ASSERT_EQ(static_cast<size_t>(length), want.size()) << tracks << " tracks";
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out)) << tracks << " tracks";
    EXPECT_EQ(wrap_raw_image(path.c_str(), out, length - 1), 0) << tracks << " tracks, no room";
  }
  Bytes longer = tool_raw(160);
  longer.push_back(0);
  const std::string path = write(longer);
  EXPECT_EQ(wrap_raw_image(path.c_str(), out, kLongestWrappedImage), 0) << "a byte more";
  EXPECT_EQ(wrap_raw_image((dir_ + "/none").c_str(), out, kLongestWrappedImage), 0) << "no file";
}

// ------------------------------------------------- the survey's new facts

// Why a disk is of another layout, strongest reason first, and what its
// directory said.
TEST_F(DiskSurveyTest, WhyAnotherLayout) {
  using A = DiskAnswer;
  using O = OtherReason;
  using V = DirectoryVerdict;
  struct Row {
    const char* what;
    std::function<Bytes()> disk;
    DiskAnswer answer;
    OtherReason reason;
    DirectoryVerdict directory;
  };
  const Row rows[] = {
      {"the tool's layout", [] { return tool_disk().file().bytes(); }, A::kToolLayout, O::kNone,
       V::kNotRead},
      {"crafted tracks, the tool's by its directory",
       [] { return crafted_disk(whole_tracks_entries(3)); }, A::kToolLayout, O::kNone, V::kNames},
      {"MS-DOS 1.2 MB: the tool's tracks, an MS-DOS boot sector",
       [] {
         return one(
             formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400)));
       },
       A::kOtherLayout, O::kFat12, V::kNotNames},
      {"MS-DOS 1.44 MB", [] { return one(dos_disk(18)); }, A::kOtherLayout, O::kFat12,
       V::kNotNames},
      {"2D, 16 x 256", [] { return one(formatted_disk(40, 2, 16, 1, 0x00)); }, A::kOtherLayout,
       O::kNotToolTracks, V::kNoEntries},
      {"a header that says 0 bytes", [] { return one(tool_disk().image().set_disk_size(0)); },
       A::kOtherLayout, O::kNoRecords, V::kNoEntries},
      {"crafted tracks, a name with a control byte",
       [] { return crafted_disk({entry("A\x01", 2, 1, 1)}); }, A::kOtherLayout, O::kNotToolTracks,
       V::kNotNames},
      {"crafted tracks, 64 entries of one pattern",
       [] { return crafted_disk(std::vector<Bytes>(64, entry("A", 2, 1, 1))); }, A::kOtherLayout,
       O::kNotToolTracks, V::kRepeated},
      // A name used again is no filler while another entry lies between.
      {"crafted tracks, an entry, another, and the first again",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 2, 2, 1), entry("A", 2, 1, 1)});
       },
       A::kToolLayout, O::kNone, V::kNames},
      {"crafted tracks, the runs of one of two entries read",
       [] {
         return crafted_disk({entry("A", 2, 1, 1), entry("B", 170, 1, 1)});
       },
       A::kOtherLayout, O::kNotToolTracks, V::kRunsUnread},
  };
  for (const Row& row : rows) {
    open(row.disk());
    survey_disk(survey_);
    EXPECT_EQ(survey_.answer, row.answer) << row.what;
    EXPECT_EQ(survey_.reason, row.reason) << row.what;
    EXPECT_EQ(survey_.directory, row.directory) << row.what;
    TearDown();
    dir_.clear();
  }
}

// No filler of another system's disk reads as the tool's directory: an
// 80-cylinder disk of 18 sectors of 512 bytes, whose sectors R 1 to 15 read
// as the tool's runs do, with its directory sectors filled with each byte
// value, with text and with random bytes.
TEST_F(DiskSurveyTest, FillerNeverReadsAsADirectory) {
  const Bytes disk = one(formatted_disk(80, 2, 18, 2, 0x20));
  // Sectors 5 to 15 of track 0, the track's 5th to 15th records.
  const auto directory_at = [](int r) { return 688 + (r - 1) * (16 + 512) + 16; };
  std::vector<std::pair<std::string, Bytes>> fillers;
  fillers.reserve(256 + 1 + 64);
  for (int b = 0; b < 256; ++b) {
    fillers.emplace_back("the byte " + std::to_string(b),
                         filled(11 * 512, static_cast<uint8_t>(b)));
  }
  std::string basic;
  while (basic.size() < 11 * 512) {
    basic += "10 PRINT \"HELLO, WORLD\"\r\n20 GOTO 10\r\n";
  }
  fillers.emplace_back("text", Bytes(basic.begin(), basic.begin() + 11 * 512));
  uint32_t seed = 1;
  for (int i = 0; i < 64; ++i) {
    Bytes random(11 * 512);
    for (uint8_t& b : random) {
      seed = seed * 1103515245 + 12345;
      b = static_cast<uint8_t>(seed >> 16);
    }
    fillers.emplace_back("random bytes " + std::to_string(i), random);
  }
  for (const auto& [what, filler] : fillers) {
    D88File f;
    f.append(disk);
    for (int r = 5; r <= 15; ++r) {
      const auto from = filler.begin() + (r - 5) * 512;
      f.patch(static_cast<size_t>(directory_at(r)), Bytes(from, from + 512));
    }
    open(f.bytes());
    survey_disk(survey_);
    EXPECT_EQ(survey_.answer, DiskAnswer::kOtherLayout) << what;
    EXPECT_NE(survey_.directory, DirectoryVerdict::kNames) << what;
    TearDown();
    dir_.clear();
  }
}

// The track table ends where the first track starts, and tracks the disk
// size holds but the file does not are cut off, not empty.
TEST_F(DiskSurveyTest, TrackTableAndCutTracks) {
  struct Row {
    const char* what;
    std::function<Bytes()> disk;
    int table_entries, tracks, empty, cut;
    DiskAnswer answer;
  };
  const Row rows[] = {
      {"a table of 164 entries", [] { return tool_disk().file().bytes(); }, 164, 154, 0, 0,
       DiskAnswer::kToolLayout},
      {"a table of 160 entries", [] { return one(tool_disk().image().set_table_entries(160)); },
       160, 154, 0, 0, DiskAnswer::kToolLayout},
      {"a table of 160 entries, 80 cylinders of 16 x 256",
       [] { return one(formatted_disk(80, 2, 16, 1, 0x10).set_table_entries(160)); }, 160, 160, 0,
       0, DiskAnswer::kOtherLayout},
      {"cut short inside track 100",
       [] { return tool_disk().file().truncate_to(688 + 100 * 15 * 528 + 1000).bytes(); }, 164, 154,
       53, 53, DiskAnswer::kToolLayout},
      {"a track at exactly the disk size",
       [] {
         DiskImage image = formatted_disk(40, 2, 16, 1, 0x00);
         image.set_track_offset(80, static_cast<int32_t>(image.bytes().size()));
         return one(image);
       },
       164, 81, 1, 0, DiskAnswer::kOtherLayout},
      {"a track whose offset has its top bit set",
       [] {
         DiskImage image = formatted_disk(40, 2, 16, 1, 0x00);
         image.set_track_offset(80, INT32_MIN);
         return one(image);
       },
       164, 81, 1, 0, DiskAnswer::kOtherLayout},
  };
  for (const Row& row : rows) {
    open(row.disk());
    survey_disk(survey_);
    EXPECT_EQ(survey_.table_entries, row.table_entries) << row.what;
    EXPECT_EQ(survey_.tracks, row.tracks) << row.what;
    EXPECT_EQ(survey_.empty_tracks, row.empty) << row.what;
    EXPECT_EQ(survey_.cut_tracks, row.cut) << row.what;
    EXPECT_EQ(survey_.answer, row.answer) << row.what;
    TearDown();
    dir_.clear();
  }
}

// What the list of a container's images says of each, from its tracks and
// at most its boot sector.
TEST_F(DiskSurveyTest, WhatTheListSaysOfAnImage) {
  using T = TrackAnswer;
  const auto dos_12 = [](int track0_records) {
    DiskImage image =
        formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400));
    for (int i = 15; i < track0_records; ++i) {
      Sector s;
      s.r = 0xF0;
      s.n = 0;
      image.add_record(0, s);
    }
    return one(image);
  };
  struct Row {
    const char* what;
    std::function<Bytes()> disk;
    TrackAnswer answer;
  };
  const Row rows[] = {
      {"the tool's layout", [] { return tool_disk().file().bytes(); }, T::kToolTracks},
      {"2D, 16 x 256", [] { return one(formatted_disk(40, 2, 16, 1, 0x00)); }, T::kOtherTracks},
      {"crafted tracks: the tool's by its directory alone",
       [] { return crafted_disk(whole_tracks_entries(3)); }, T::kOtherTracks},
      {"MS-DOS 1.44 MB", [] { return one(dos_disk(18)); }, T::kFat12},
      {"MS-DOS 1.2 MB", [&] { return dos_12(15); }, T::kFat12},
      {"MS-DOS 1.2 MB, 255 records on track 0", [&] { return dos_12(255); }, T::kFat12},
      {"MS-DOS 1.2 MB, 256 records on track 0: its boot sector is not read",
       [&] { return dos_12(256); }, T::kToolTracks},
  };
  for (const Row& row : rows) {
    open(row.disk());
    survey_tracks(survey_, 256);
    EXPECT_EQ(answer_by_tracks(survey_, 256), row.answer) << row.what;
    TearDown();
    dir_.clear();
  }
}

// The list never walks a long track 0 for its boot sector: here track 0's
// sector R 1 lies before 65,520 records that all claim a count of 65,535,
// which a lookup walks to their end.
TEST_F(DiskSurveyTest, TheListReadsNoLongWalkForTheBootSector) {
  DiskImage image =
      formatted_disk(80, 2, 15, 2, 0x20, std::nullopt, fat12_boot_sector(15, 2, 2400));
  for (int i = 0; i < 65535 - 15; ++i) {
    Sector s;
    s.r = 0xF0;
    s.count = 0xFFFF;
    image.add_record(0, s);
  }
  open(one(image));
  const int64_t unread = bytes_read_so_far();
  const std::string whole = read_file(dir_ + "/disk.d88");
  if (unread < 0 || bytes_read_so_far() - unread < static_cast<int64_t>(whole.size())) {
    GTEST_SKIP() << "this host does not count the bytes a process reads";
  }
  survey_tracks(survey_, 256);
  const int64_t before = bytes_read_so_far();
  EXPECT_EQ(answer_by_tracks(survey_, 256), TrackAnswer::kToolTracks);
  EXPECT_LT(bytes_read_so_far() - before, 64 * 1024);
}

}  // namespace
