// Tests of the browser edition's disk survey: the records of every track,
// the layout most tracks share, the answer for the tool's layout, a damaged
// directory and other layouts, and the MS-DOS boot sector check.
#include "disk_survey.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "d88_builder.h"
#include "extract.h"
#include "host.h"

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
// 32 kept; a smaller walk stops where it is told to; lengths beyond three
// sizes are counted together.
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
  survey_disk(survey_, 256);
  EXPECT_EQ(survey_.count[0], 256);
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

}  // namespace
