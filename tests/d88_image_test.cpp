// Reader tests: container index, image selection and sector reads, on
// containers from the test-image builder.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "d88_builder.h"
#include "d88_image.h"
#include "host.h"

namespace {

Bytes name16(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("d88image_test");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/disk.d88";
  }
  // The container is closed first: Windows removes no file that is open.
  void TearDown() override {
    image_.open(nullptr);
    ASSERT_TRUE(remove_tree(dir_));
  }

  // Writes `file` and opens it with `image`.
  void open(const D88File& file) {
    ASSERT_TRUE(file.write(path_));
    ASSERT_TRUE(image_.open(path_.c_str()));
  }
  // Writes `file`, opens it and selects its first image.
  void open_first(const D88File& file) {
    open(file);
    ASSERT_TRUE(image_.select(0));
    image_.set_sector_range(1, 15);
  }

  std::string dir_;
  std::string path_;
  D88Image image_;
};

// ---------------------------------------------------------------- byte order

TEST(ByteOrderTest, BuildsValuesFirstByteLow) {
  const unsigned char b[] = {0x34, 0x12, 0xFF, 0x7F, 0x00, 0x00,
                             0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(read_le16(b), 0x1234);
  EXPECT_EQ(read_le16(b + 8), 65535);
  EXPECT_EQ(read_le32(b), 0x7FFF1234);
  EXPECT_EQ(read_le32(b + 4), INT32_MIN);
  EXPECT_EQ(read_le32(b + 8), -1);
}

// ------------------------------------------------------------ construction

TEST(ReaderStateTest, StartsWithNothingSelected) {
  D88Image image;
  EXPECT_FALSE(image.is_open());
  EXPECT_EQ(image.current_index(), -1);
  EXPECT_EQ(image.image_count(), 0);
  EXPECT_EQ(image.first_sector(), 1);
  EXPECT_EQ(image.last_sector(), 16);
  EXPECT_EQ(image.media_type(), -1);
  EXPECT_STREQ(image.disk_name(), "");
  EXPECT_FALSE(image.select(0));
  unsigned char buf[512];
  EXPECT_EQ(image.read_sector(0, 0, 0, 1, 2, buf, 512), 0);
  EXPECT_EQ(image.read_sectors(0, 0, 0, 1, 2, buf, 512), 0);
  EXPECT_EQ(image.read_track_ids(0, buf, 512), 0);
}

TEST(ReaderStateTest, CloseWithoutFileResetsOnlyTheIndexFields) {
  D88Image image;
  image.set_sector_range(3, 9);
  EXPECT_TRUE(image.open(nullptr));
  EXPECT_FALSE(image.is_open());
  EXPECT_EQ(image.image_count(), 0);
  EXPECT_EQ(image.current_index(), -1);
  EXPECT_EQ(image.media_type(), -1);
  EXPECT_EQ(image.first_sector(), 3);
  EXPECT_EQ(image.last_sector(), 9);
}

TEST_F(ReaderTest, MissingFileAndDirectoryCannotBeOpened) {
  D88Image image;
  EXPECT_FALSE(image.open((dir_ + "/missing/disk.d88").c_str()));
  EXPECT_FALSE(image.is_open());
  // fopen accepts a directory on some hosts; the reader must not.
  EXPECT_FALSE(image.open(dir_.c_str()));
  EXPECT_FALSE(image.is_open());
}

// ----------------------------------------------------------- container index

TEST_F(ReaderTest, OneImageFillingTheFile) {
  D88File f;
  f.add_image(DiskImage());
  open(f);
  EXPECT_EQ(image_.image_count(), 1);
  EXPECT_EQ(image_.image_offset(0), 0);
}

TEST_F(ReaderTest, TwoImagesBackToBack) {
  DiskImage first;
  first.set_name(name16("FIRST")).add_sector(0, 0, 1, 2, filled(512, 1));
  DiskImage second;
  second.set_name(name16("SECOND")).set_media_type(0x10).add_sector(0, 0, 1, 2, filled(256, 2));
  D88File f;
  f.add_image(first).add_image(second);
  open(f);
  ASSERT_EQ(image_.image_count(), 2);
  EXPECT_EQ(image_.image_offset(1), static_cast<int32_t>(first.bytes().size()));
  ASSERT_TRUE(image_.select(1));
  EXPECT_STREQ(image_.disk_name(), "SECOND");
  EXPECT_EQ(image_.media_type(), 0x10);
  EXPECT_EQ(image_.image_base(), image_.image_offset(1));
  EXPECT_EQ(image_.disk_size(), static_cast<int32_t>(second.bytes().size()));
  unsigned char buf[512];
  EXPECT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 256);
  EXPECT_EQ(buf[0], 2);
}

TEST_F(ReaderTest, IndexesAtMost64Images) {
  D88File f;
  for (int i = 0; i < 70; ++i) {
    f.add_image(DiskImage());
  }
  open(f);
  EXPECT_EQ(image_.image_count(), 64);
  EXPECT_EQ(image_.image_offset(63), 63 * DiskImage::kHeaderSize);
  // No image lies outside the table.
  EXPECT_EQ(image_.image_offset(64), 0);
  EXPECT_EQ(image_.image_offset(-1), 0);
}

TEST_F(ReaderTest, TrailingBytesShorterThanAHeaderAreIgnored) {
  D88File f;
  f.add_image(DiskImage()).append(filled(687, 0x55));
  open(f);
  EXPECT_EQ(image_.image_count(), 1);
}

TEST_F(ReaderTest, ContainerWithoutAFullHeaderHasNoImages) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{687}}) {
    D88File f;
    f.add_image(DiskImage()).truncate_to(length);
    open(f);
    EXPECT_EQ(image_.image_count(), 0) << length;
    EXPECT_FALSE(image_.select(0)) << length;
  }
}

TEST_F(ReaderTest, DiskSizeZeroIndexesTheSamePositionEveryTime) {
  DiskImage img;
  img.set_disk_size(0);
  D88File f;
  f.add_image(img);
  open(f);
  EXPECT_EQ(image_.image_count(), 64);
  EXPECT_EQ(image_.image_offset(63), 0);
}

// A negative disk size steps the scan back before the file start: that seek
// cannot be made, so the scan ends there rather than read from anywhere.
TEST_F(ReaderTest, ScanEndsAtAPositionThatCannotBeSought) {
  DiskImage img;
  img.set_disk_size(-100);
  D88File f;
  f.add_image(img);
  open(f);
  EXPECT_EQ(image_.image_count(), 1);
}

// Positions wrap around as 32-bit values, without signed overflow: a size of
// 0xFFFFFD50 (-688) after a header at 688 leads back to 0, and a size of
// 0x7FFFFFFF carries the position past the largest int into the negative.
TEST_F(ReaderTest, ScanPositionWrapsAroundIn32Bits) {
  struct Case {
    int32_t second_size;
    int expected_count;
    int32_t third_offset;
  };
  const Case cases[] = {
      {-688, 64, 0},
      {INT32_MAX, 2, static_cast<int32_t>(0x800002AFU)},
  };
  for (const Case& c : cases) {
    DiskImage second;
    second.set_disk_size(c.second_size);
    D88File f;
    f.add_image(DiskImage()).add_image(second);
    open(f);
    EXPECT_EQ(image_.image_count(), c.expected_count) << c.second_size;
    EXPECT_EQ(image_.image_offset(2), c.third_offset) << c.second_size;
  }
}

// The descriptors this process holds, or -1 where the host does not list
// them.
int open_descriptors() {
#ifdef _WIN32
  // Under Wine, /proc/self/fd lists the emulator's descriptors, not the
  // program's handles.
  return -1;
#endif
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) {
    return -1;
  }
  int count = 0;
  while (readdir(d) != nullptr) {
    ++count;
  }
  closedir(d);
  return count;
}

// Positions beyond 2 GiB, which a 32-bit long (as on Windows) cannot seek
// to: the second image starts just below 2 GiB and its track lies 128 KiB
// further on, beyond the stretch of the file the reader keeps after reading
// the header, so that reaching it takes a seek past 2 GiB.
TEST_F(ReaderTest, ReadsSectorsBeyondTwoGiB) {
  constexpr int32_t kSecondImage = 0x7FFFFF00;
  constexpr int32_t kTrackOffset = 0x20000;
  DiskImage first;
  first.set_disk_size(kSecondImage);
  DiskImage second;
  second.add_sector(0, 0, 1, 2, pattern(512, 9));
  const Bytes laid_out = second.bytes();
  const std::string track(laid_out.begin() + second.laid_out_offset(0), laid_out.end());
  second.set_track_offset(0, kTrackOffset)
      .set_disk_size(kTrackOffset + static_cast<int32_t>(track.size()));
  const Bytes a = first.bytes();
  const Bytes b = second.bytes();
  ASSERT_TRUE(write_pieces(path_, {{0, std::string(a.begin(), a.end())},
                                   {kSecondImage, std::string(b.begin(), b.end())},
                                   {int64_t{kSecondImage} + kTrackOffset, track}}));
  ASSERT_TRUE(image_.open(path_.c_str()));
  // The scan's next position lies past 2 GiB, wraps negative and ends it.
  EXPECT_EQ(image_.image_count(), 2);
  ASSERT_TRUE(image_.select(1));
  unsigned char buf[512] = {};
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  EXPECT_TRUE(Bytes(buf, buf + 512) == pattern(512, 9));
}

// A second open closes the container of the first, also when it fails.
TEST_F(ReaderTest, OpeningAgainReplacesTheEarlierContainer) {
  const int before = open_descriptors();
  if (before < 0) {
    GTEST_SKIP() << "this host does not list open descriptors";
  }
  D88File two;
  two.add_image(DiskImage()).add_image(DiskImage());
  open(two);
  EXPECT_EQ(image_.image_count(), 2);
  D88File one;
  one.add_image(DiskImage());
  open(one);
  EXPECT_EQ(image_.image_count(), 1);
  EXPECT_EQ(open_descriptors(), before + 1);
  EXPECT_FALSE(image_.open("/nonexistent/disk.d88"));
  EXPECT_EQ(open_descriptors(), before);
}

// Closing leaves the selection as it was; only the index fields change.
TEST_F(ReaderTest, CloseKeepsTheSelection) {
  DiskImage img;
  img.set_name(name16("KEPT")).add_sector(0, 0, 1, 2, filled(512, 0));
  D88File f;
  f.add_image(img);
  open_first(f);
  const int32_t size = image_.disk_size();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(image_.open(nullptr));
    EXPECT_FALSE(image_.is_open());
    // With no container there is nothing to select, and nothing changes.
    EXPECT_FALSE(image_.select(0));
    EXPECT_EQ(image_.image_count(), 0);
    EXPECT_EQ(image_.media_type(), -1);
    EXPECT_EQ(image_.current_index(), -1);
    EXPECT_STREQ(image_.disk_name(), "KEPT");
    EXPECT_EQ(image_.disk_size(), size);
    EXPECT_EQ(image_.image_base(), 0);
    EXPECT_EQ(image_.track_offset(0), img.laid_out_offset(0));
  }
}

// ------------------------------------------------------------------ selection

TEST_F(ReaderTest, SelectionOutOfRangeClearsTheSelection) {
  DiskImage img;
  img.set_name(name16("DISK")).add_sector(0, 0, 1, 2, filled(512, 0));
  D88File f;
  f.add_image(img);
  open(f);
  for (int index : {1, -1}) {
    ASSERT_TRUE(image_.select(0));
    EXPECT_FALSE(image_.select(index));
    EXPECT_EQ(image_.disk_size(), 0);
    EXPECT_EQ(image_.image_base(), -1);
    EXPECT_EQ(image_.media_type(), -1);
    EXPECT_EQ(image_.current_index(), -1);
    EXPECT_STREQ(image_.disk_name(), "");
    // The track table stays, but no lookup can pass the zero disk size.
    EXPECT_NE(image_.track_offset(0), 0);
    unsigned char buf[512];
    EXPECT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 0);
  }
}

TEST_F(ReaderTest, DiskNameStopsAtItsFirstNul) {
  struct Case {
    Bytes field;
    std::string expected;
  };
  const Case cases[] = {
      {name16("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP"},
      {{'A', 'B', 'C', 0, 'X', 'Y', 'Z', 'W', 'V', 'U', 'T', 'S', 'R', 'Q', 'P', 'O'}, "ABC"},
      {{0x83, 0x51, 0x81, 0x5B, 0x83, 0x80}, "\x83Q\x81[\x83\x80"},
  };
  for (const Case& c : cases) {
    DiskImage img;
    img.set_name(c.field);
    D88File f;
    f.add_image(img);
    open(f);
    ASSERT_TRUE(image_.select(0));
    EXPECT_EQ(std::string(image_.disk_name()), c.expected);
    // The rest of the 17 bytes is NUL.
    const char* name = image_.disk_name();
    for (size_t i = c.expected.size(); i < 17; ++i) {
      EXPECT_EQ(name[i], '\0') << i;
    }
  }
}

// --------------------------------------------------------------- sector reads

TEST_F(ReaderTest, FindsASectorByItsFullId) {
  DiskImage img;
  img.add_sector(0, 0, 3, 2, filled(512, 3))
      .add_sector(0, 0, 1, 2, filled(512, 1))
      .add_sector(0, 0, 2, 1, filled(256, 2));
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char buf[512] = {};
  EXPECT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  EXPECT_EQ(buf[511], 1);
  EXPECT_EQ(image_.read_sector(0, 0, 0, 2, 1, buf, 512), 256);
  EXPECT_EQ(buf[0], 2);
  // Only the four ID bytes are compared, and all four must match.
  EXPECT_EQ(image_.read_sector(0, 0, 0, 2, 2, buf, 512), 0);
  EXPECT_EQ(image_.read_sector(0, 1, 0, 1, 2, buf, 512), 0);
  EXPECT_EQ(image_.read_sector(0, 0, 0, 4, 2, buf, 512), 0);
  EXPECT_EQ(image_.read_sector(0, 0, 0, 1 + 256, 2, buf, 512), 0);
  // `len` caps the copy.
  EXPECT_EQ(image_.read_sector(0, 0, 0, 3, 2, buf, 100), 100);
}

// A C, H, R or N outside one byte matches no record, also where its bits,
// cut to a byte or carried into the next field, would spell the ID of a
// record on the track: C 256 is not C 0 of head 1, H 256 not N 3, N 256 not
// N 0, and -1 is not 255.
TEST_F(ReaderTest, IdsOutsideOneByteFindNothing) {
  struct Id {
    int c, h, r, n;
  };
  // Records that a cut or carried ID would find.
  const Id on_track[] = {{0, 0, 1, 2},   {0, 1, 1, 2},     {0, 0, 1, 3},      {0, 0, 1, 0},
                         {0, 0, 1, 255}, {0, 255, 1, 255}, {255, 255, 1, 255}};
  DiskImage img;
  uint8_t fill = 1;
  for (const Id& id : on_track) {
    img.add_record(0,
                   Sector{id.c, id.h, id.r, id.n, filled(512, fill++), std::nullopt, std::nullopt});
  }
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char buf[512] = {};
  for (const Id& id : on_track) {
    ASSERT_EQ(image_.read_sector(0, id.c, id.h, id.r, id.n, buf, 512), 512);
  }
  // R picks the entry of a table of the reader's: one far outside a byte
  // would reach memory far from the tables.
  const Id outside[] = {{256, 0, 1, 2},     {0, 256, 1, 2},     {0, 0, 1, 256},
                        {-1, 0, 1, 2},      {0, -1, 1, 2},      {0, 0, 1, -1},
                        {0, 0, INT_MAX, 2}, {0, 0, INT_MIN, 2}, {0, 0, -1, 2}};
  for (const Id& id : outside) {
    EXPECT_EQ(image_.read_sector(0, id.c, id.h, id.r, id.n, buf, 512), 0)
        << "C " << id.c << " H " << id.h << " R " << id.r << " N " << id.n;
  }
}

TEST_F(ReaderTest, FirstOfTwoEqualIdsWins) {
  DiskImage img;
  img.add_sector(0, 0, 1, 2, filled(512, 0xAA)).add_sector(0, 0, 1, 2, filled(512, 0xBB));
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char buf[512];
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  EXPECT_EQ(buf[0], 0xAA);
}

TEST_F(ReaderTest, WalkTrustsEachRecordsSectorCount) {
  struct Case {
    const char* what;
    int count_of_first;  // sector-count field of the first record
    int expected;        // bytes read of the third record
  };
  const Case cases[] = {
      {"count covers the record", 3, 512},
      {"count of 1 ends the walk at the first record", 1, 0},
      {"count of 0 ends the walk at once", 0, 0},
  };
  for (const Case& c : cases) {
    DiskImage img;
    Sector first{0, 0, 1, 2, filled(512, 1), c.count_of_first, std::nullopt};
    img.add_record(0, first)
        .add_sector(0, 0, 2, 2, filled(512, 2))
        .add_sector(0, 0, 3, 2, filled(512, 3));
    D88File f;
    f.add_image(img);
    open_first(f);
    unsigned char buf[512];
    EXPECT_EQ(image_.read_sector(0, 0, 0, 3, 2, buf, 512), c.expected) << c.what;
  }
}

TEST_F(ReaderTest, TrackLookupBounds) {
  DiskImage img;
  img.add_sector(0, 0, 1, 2, filled(512, 7));
  const int32_t offset = img.laid_out_offset(0);
  struct Case {
    const char* what;
    int track;
    int32_t track_offset;
    int32_t disk_size;
    int expected;
  };
  const int32_t length = offset + 16 + 512;
  const Case cases[] = {
      {"laid out", 0, offset, length, 512},
      {"offset 0 marks the track absent", 0, 0, length, 0},
      {"offset equal to the disk size passes", 0, offset, offset, 512},
      {"offset one past the disk size fails", 0, offset, offset - 1, 0},
      {"offset before the file start fails", 0, -1000, length, 0},
      {"track index 164", 164, offset, length, 0},
      {"track index -1", -1, offset, length, 0},
  };
  for (const Case& c : cases) {
    DiskImage probe = img;
    probe.set_disk_size(c.disk_size);
    if (c.track >= 0 && c.track < 164) {
      probe.set_track_offset(c.track, c.track_offset);
    }
    D88File f;
    f.add_image(probe);
    open_first(f);
    unsigned char buf[512] = {};
    const int c_id = c.track >= 0 ? c.track >> 1 : 0;
    EXPECT_EQ(image_.read_sector(c.track, c_id, 0, 1, 2, buf, 512), c.expected) << c.what;
    EXPECT_EQ(image_.read_track_ids(c.track, buf, 4), c.expected == 0 ? 0 : 4) << c.what;
  }
}

// A record of track 0 with ID (0, 0, R, 2), 512 bytes of `fill`, and the
// given sector-count field.
Sector record(int r, uint8_t fill, int count) {
  return Sector{0, 0, r, 2, filled(512, fill), count, std::nullopt};
}

// Lookups in orders where a reader that remembered an earlier walk could
// answer differently from a fresh walk from the track's first record. Each
// case is a disk and a sequence of lookups, each with the count and first
// data byte that the walk gives.
TEST_F(ReaderTest, LookupsAnswerAsAFreshWalkWouldInAnyOrder) {
  struct Lookup {
    int track, c, h, r, n;
    int expected;        // bytes read
    uint8_t first_byte;  // of the data, when any was read
  };
  struct Case {
    const char* what;
    D88File file;
    std::vector<Lookup> lookups;
  };
  const auto disk = [](const std::vector<Sector>& records) {
    DiskImage img;
    for (const Sector& s : records) {
      img.add_record(0, s);
    }
    return img;
  };
  const auto file_of = [](const DiskImage& img, size_t cut = 0) {
    D88File f;
    f.add_image(img);
    return f.truncate_to(f.size() - cut);
  };
  // Track 1 starts at the second record of track 0.
  DiskImage shared = disk({record(1, 1, 3), record(2, 2, 3), record(3, 3, 3), record(4, 4, 3)});
  shared.set_track_offset(1, shared.laid_out_offset(0) + 16 + 512);
  DiskImage mixed;
  mixed.add_sector(0, 0, 1, 2, filled(512, 1))
      .add_sector(0, 0, 1, 3, filled(1024, 2))
      .add_record(0, Sector{1, 0, 1, 2, filled(512, 3), std::nullopt, std::nullopt})
      .add_record(0, Sector{0, 1, 1, 2, filled(512, 4), std::nullopt, std::nullopt})
      .add_sector(0, 0, 2, 2, filled(512, 5));

  const Case cases[] = {
      {"the sector count ends the walk after record count - 1",
       file_of(disk({record(1, 1, 2), record(2, 2, 2), record(3, 3, 2)})),
       {{0, 0, 0, 1, 2, 512, 1}, {0, 0, 0, 3, 2, 0, 0}, {0, 0, 0, 2, 2, 512, 2}}},
      {"a count the walk has already passed does not end it",
       file_of(disk({record(1, 1, 3), record(2, 2, 1), record(3, 3, 3), record(4, 4, 3)})),
       {{0, 0, 0, 3, 2, 512, 3}, {0, 0, 0, 4, 2, 0, 0}, {0, 0, 0, 1, 2, 512, 1}}},
      {"a count of 0 ends the walk before that record's ID counts",
       file_of(disk({record(1, 1, 3), record(2, 2, 0), record(3, 3, 3)})),
       {{0, 0, 0, 1, 2, 512, 1}, {0, 0, 0, 2, 2, 0, 0}, {0, 0, 0, 3, 2, 0, 0}}},
      {"a record header cut short by the end of the file",
       file_of(disk({record(1, 1, 3), record(2, 2, 3), record(3, 3, 3)}), 512 + 8),
       {{0, 0, 0, 3, 2, 0, 0}, {0, 0, 0, 1, 2, 512, 1}, {0, 0, 0, 2, 2, 512, 2}}},
      {"the first of several equal IDs wins",
       file_of(disk({record(1, 0xAA, 3), record(2, 2, 3), record(1, 0xBB, 3)})),
       {{0, 0, 0, 2, 2, 512, 2}, {0, 0, 0, 1, 2, 512, 0xAA}, {0, 0, 0, 1, 2, 512, 0xAA}}},
      {"data cut short by the end of the container stays short",
       file_of(disk({record(1, 1, 2), record(2, 2, 2)}), 12),
       {{0, 0, 0, 2, 2, 500, 2}, {0, 0, 0, 1, 2, 512, 1}, {0, 0, 0, 2, 2, 500, 2}}},
      {"other C, H or N on the same track",
       file_of(mixed),
       {{0, 0, 0, 1, 2, 512, 1},
        {0, 0, 0, 1, 3, 1024, 2},
        {0, 1, 0, 1, 2, 512, 3},
        {0, 0, 1, 1, 2, 512, 4},
        {0, 0, 0, 2, 2, 512, 5},
        {0, 0, 0, 1, 2, 512, 1},
        {0, 0, 0, 2, 3, 0, 0},
        {0, 0, 0, 1, 3, 1024, 2}}},
      {"a track that starts inside another track's records",
       file_of(shared),
       {{0, 0, 0, 4, 2, 0, 0},
        {1, 0, 0, 4, 2, 512, 4},
        {1, 0, 0, 1, 2, 0, 0},
        {0, 0, 0, 1, 2, 512, 1},
        {0, 0, 0, 3, 2, 512, 3},
        {1, 0, 0, 2, 2, 512, 2}}},
  };
  for (const Case& c : cases) {
    open_first(c.file);
    for (size_t i = 0; i < c.lookups.size(); ++i) {
      const Lookup& l = c.lookups[i];
      unsigned char buf[1024] = {};
      const int len = 128 << l.n;
      EXPECT_EQ(image_.read_sector(l.track, l.c, l.h, l.r, l.n, buf, len), l.expected)
          << c.what << ", lookup " << i;
      if (l.expected > 0) {
        EXPECT_EQ(buf[0], l.first_byte) << c.what << ", lookup " << i;
      }
    }
  }
}

// What one image or container holds is never answered for another: the
// same layout with other data, read after a selection or a new open.
TEST_F(ReaderTest, SelectingOrOpeningAgainForgetsEarlierLookups) {
  const auto image_of = [](uint8_t fill) {
    DiskImage img;
    img.add_sector(0, 0, 1, 2, filled(512, fill)).add_sector(0, 0, 2, 2, filled(512, fill));
    return img;
  };
  D88File both;
  both.add_image(image_of(0x11)).add_image(image_of(0x22));
  open_first(both);
  unsigned char buf[512] = {};
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  EXPECT_EQ(buf[0], 0x11);
  ASSERT_TRUE(image_.select(1));
  ASSERT_EQ(image_.read_sector(0, 0, 0, 2, 2, buf, 512), 512);
  EXPECT_EQ(buf[0], 0x22);
  // A failed selection leaves nothing to read.
  EXPECT_FALSE(image_.select(2));
  EXPECT_EQ(image_.read_sector(0, 0, 0, 2, 2, buf, 512), 0);

  // Another container whose first image has its sectors further on.
  DiskImage moved;
  moved.add_sector(0, 0, 9, 2, filled(512, 0x33)).add_sector(0, 0, 1, 2, filled(512, 0x44));
  D88File other;
  other.add_image(moved);
  const std::string other_path = dir_ + "/other.d88";
  ASSERT_TRUE(other.write(other_path));
  ASSERT_TRUE(image_.select(0));
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  ASSERT_TRUE(image_.open(other_path.c_str()));
  ASSERT_TRUE(image_.select(0));
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  EXPECT_EQ(buf[0], 0x44);
}

// Opening a container without selecting afterwards keeps the selection's
// track table (only a selection loads one), but what a lookup found in the
// earlier file is forgotten: the sectors are looked for in the new file.
// Here both files have track 0 at the same place, with their records in
// another order.
TEST_F(ReaderTest, OpeningAnotherContainerForgetsLookupsWithoutASelection) {
  DiskImage first;
  first.add_sector(0, 0, 1, 2, filled(512, 0x11)).add_sector(0, 0, 2, 2, filled(512, 0x12));
  D88File f;
  f.add_image(first);
  open_first(f);
  unsigned char buf[512] = {};
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  ASSERT_EQ(buf[0], 0x11);

  DiskImage second;
  second.add_sector(0, 0, 2, 2, filled(512, 0x22)).add_sector(0, 0, 1, 2, filled(512, 0x21));
  D88File other;
  other.add_image(second);
  const std::string other_path = dir_ + "/other.d88";
  ASSERT_TRUE(other.write(other_path));
  ASSERT_TRUE(image_.open(other_path.c_str()));
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 512);
  EXPECT_EQ(buf[0], 0x21);
}

// The container ends inside the data of the sector read: the count shows the
// bytes that really came from the file, never a full sector of stale bytes.
TEST_F(ReaderTest, SectorCutShortByTheContainerEndReturnsWhatWasRead) {
  DiskImage img;
  img.add_sector(0, 0, 1, 2, filled(512, 0x11));
  D88File f;
  f.add_image(img);
  f.truncate_to(f.size() - 12);
  open_first(f);
  unsigned char buf[512];
  memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, 512), 500);
  EXPECT_EQ(buf[499], 0x11);
  EXPECT_EQ(buf[500], 0xEE);
  EXPECT_EQ(image_.read_sectors(0, 0, 0, 1, 2, buf, 512), 0);
}

// Data of sector R of `track` on the large disks below: the track and sector
// in the first bytes, so that a record read from the wrong place shows.
Bytes large_disk_sector(int track, int r, int size) {
  Bytes data = pattern(static_cast<size_t>(size), static_cast<uint8_t>(track * 15 + r));
  data[0] = static_cast<uint8_t>(track);
  data[1] = static_cast<uint8_t>(r);
  return data;
}

// Images many times larger than the reader's window, read in orders that move
// it forward, backward and back and forth, with tracks short enough to be
// read whole from their start and tracks longer than the window. Every lookup
// must return its own record's bytes, and a track cut short by the container
// end only the records before the cut.
TEST_F(ReaderTest, LookupsThroughImagesLargerThanTheWindow) {
  enum Order { kForward, kBackward, kAcrossTracks };
  struct Case {
    const char* what;
    int tracks, sectors, size_code;
    Order order;
    size_t cut;  // bytes cut off the end of the container
  };
  const Case cases[] = {
      {"2HD disk, forward", 154, 15, 2, kForward, 0},
      {"2HD disk, backward", 154, 15, 2, kBackward, 0},
      {"2HD disk, sector by sector across tracks", 154, 15, 2, kAcrossTracks, 0},
      {"70 KiB tracks, forward", 6, 70, 3, kForward, 0},
      {"70 KiB tracks, backward", 6, 70, 3, kBackward, 0},
      {"2HD disk cut inside its last track", 154, 15, 2, kForward, 3 * (16 + 512) + 100},
      {"70 KiB tracks cut inside the last track", 6, 70, 3, kBackward, 3 * (16 + 1024) + 100},
  };
  for (const Case& c : cases) {
    const int size = 128 << c.size_code;
    DiskImage img;
    for (int t = 0; t < c.tracks; ++t) {
      for (int r = 1; r <= c.sectors; ++r) {
        img.add_sector(t >> 1, t & 1, r, c.size_code, large_disk_sector(t, r, size));
      }
    }
    D88File f;
    f.add_image(img);
    f.truncate_to(f.size() - c.cut);
    open_first(f);
    // Records wholly before the cut; the cut leaves the last ones partial or gone.
    const int cut_records = static_cast<int>((c.cut + 16 + static_cast<size_t>(size) - 1) /
                                             (16 + static_cast<size_t>(size)));
    const int whole = c.tracks * c.sectors - cut_records;
    const int lookups = c.tracks * c.sectors;
    Bytes buf(static_cast<size_t>(size));
    for (int i = 0; i < lookups; ++i) {
      int t = i / c.sectors;
      int r = i % c.sectors + 1;
      if (c.order == kBackward) {
        t = c.tracks - 1 - t;
        r = c.sectors + 1 - r;
      } else if (c.order == kAcrossTracks) {
        t = i % c.tracks;
        r = i / c.tracks + 1;
      }
      const bool readable = t * c.sectors + r <= whole;
      std::fill(buf.begin(), buf.end(), 0xEE);
      const int got = image_.read_sector(t, t >> 1, t & 1, r, c.size_code, buf.data(), size);
      if (readable) {
        ASSERT_EQ(got, size) << c.what << ": track " << t << " R " << r;
        ASSERT_EQ(buf, large_disk_sector(t, r, size)) << c.what << ": track " << t << " R " << r;
      } else {
        ASSERT_LT(got, size) << c.what << ": track " << t << " R " << r;
      }
    }
  }
}

// Disk of two tracks of sectors R 1..15 (512 bytes, data byte = track * 16 +
// R), for the run reads.
DiskImage two_track_disk(int first_track) {
  DiskImage img;
  for (int t = first_track; t < first_track + 2; ++t) {
    for (int r = 1; r <= 15; ++r) {
      img.add_sector(t >> 1, t & 1, r, 2, filled(512, static_cast<uint8_t>(t * 16 + r)));
    }
  }
  return img;
}

TEST_F(ReaderTest, RunsStepAcrossTracks) {
  struct Case {
    const char* what;
    int laid_out;  // first of the two tracks on the disk
    int track, c, h, r;
    int len;
    int expected;
    int last_track, last_r;  // where the last byte of the run came from
  };
  const Case cases[] = {
      {"directory region: R 5..15 of track 0", 0, 0, 0, 0, 5, 5632, 5632, 0, 15},
      {"head 0 to head 1 of the same cylinder", 4, 4, 2, 0, 1, 9216, 9216, 5, 3},
      {"head 1 to head 0 of the next cylinder", 5, 5, 2, 1, 14, 2048, 2048, 6, 2},
      {"last step takes part of a sector", 4, 4, 2, 0, 1, 612, 612, 4, 2},
      {"length 0 reads nothing", 4, 4, 2, 0, 1, 0, 0, -1, -1},
      {"run falls off the laid-out tracks", 4, 5, 2, 1, 15, 3 * 512, 512, 5, 15},
  };
  for (const Case& c : cases) {
    D88File f;
    f.add_image(two_track_disk(c.laid_out));
    open_first(f);
    Bytes buf(static_cast<size_t>(c.len) + 1, 0xEE);
    EXPECT_EQ(image_.read_sectors(c.track, c.c, c.h, c.r, 2, buf.data(), c.len), c.expected)
        << c.what;
    if (c.expected > 0) {
      EXPECT_EQ(buf[static_cast<size_t>(c.expected) - 1], c.last_track * 16 + c.last_r) << c.what;
      EXPECT_EQ(buf[0], c.track * 16 + c.r) << c.what;
    }
    EXPECT_EQ(buf[static_cast<size_t>(c.len)], 0xEE) << c.what << ": wrote past len";
  }
}

TEST_F(ReaderTest, RunStopsAtAMissingOrShortSector) {
  struct Case {
    const char* what;
    int missing_r;  // sector left out, or 0
    int short_r;    // sector whose data is 256 bytes, or 0
    int expected;
  };
  const Case cases[] = {
      {"third sector missing", 3, 0, 1024},
      {"third sector holds 256 bytes", 0, 3, 1024},
  };
  for (const Case& c : cases) {
    DiskImage img;
    for (int r = 1; r <= 5; ++r) {
      if (r != c.missing_r) {
        img.add_sector(0, 0, r, 2, filled(r == c.short_r ? 256 : 512, static_cast<uint8_t>(r)));
      }
    }
    D88File f;
    f.add_image(img);
    open_first(f);
    Bytes buf(5 * 512, 0);
    EXPECT_EQ(image_.read_sectors(0, 0, 0, 1, 2, buf.data(), 5 * 512), c.expected) << c.what;
    EXPECT_EQ(buf[1023], 2) << c.what;
  }
}

// What the dump recorded of each sector decides what a run takes: a record
// that holds no data counts as missing (a later record of the same ID is
// taken instead), and the run lists the sectors it took that were read with
// an error. Track 0 holds R 1 to 3, then the extra records; the run reads
// R 1 to 3.
TEST_F(ReaderTest, RecordedStatusDecidesWhatARunTakes) {
  struct Record {
    int r;
    uint8_t status;
    uint8_t deleted;
    uint8_t fill;
  };
  struct Case {
    const char* what;
    std::vector<Record> records;
    int64_t expected;                         // bytes the run reads
    std::vector<std::pair<int, int>> errors;  // R and status of each error listed
    int error_count;                          // errors counted
    int capacity;                             // room for the list
    uint8_t second_fill;                      // data of the second step, when read
    uint8_t second_status;                    // read_sector's status for R 2
  };
  const auto three = [](uint8_t status2, uint8_t status3 = 0) {
    return std::vector<Record>{{1, 0, 0, 1}, {2, status2, 0, 2}, {3, status3, 0, 3}};
  };
  const auto with = [](std::vector<Record> records, const Record& extra) {
    records.push_back(extra);
    return records;
  };
  const Case cases[] = {
      {"read normally", three(0x00), 1536, {}, 0, 4, 2, 0x00},
      {"a deleted data mark alone is no error",
       {{1, 0, 0, 1}, {2, 0x10, 0x10, 2}, {3, 0, 0x10, 3}},
       1536,
       {},
       0,
       4,
       2,
       0x10},
      {"data CRC error inside the run", three(0xB0), 1536, {{2, 0xB0}}, 1, 4, 2, 0xB0},
      {"data CRC error on the last sector", three(0, 0xB0), 1536, {{3, 0xB0}}, 1, 4, 2, 0},
      {"DMA boundary is an error", three(0x20), 1536, {{2, 0x20}}, 1, 4, 2, 0x20},
      {"time-out is an error", three(0x90), 1536, {{2, 0x90}}, 1, 4, 2, 0x90},
      {"bad cylinder is an error", three(0xD0), 1536, {{2, 0xD0}}, 1, 4, 2, 0xD0},
      {"a code no writer uses is an error", three(0x01), 1536, {{2, 0x01}}, 1, 4, 2, 0x01},
      {"ID CRC error: no data", three(0xA0), 512, {}, 0, 4, 0, 0xA0},
      {"no sector: no data", three(0xC0), 512, {}, 0, 4, 0, 0xC0},
      {"no ID address mark: no data", three(0xE0), 512, {}, 0, 4, 0, 0xE0},
      {"no data address mark: no data", three(0xF0), 512, {}, 0, 4, 0, 0xF0},
      {"no data on the last sector", three(0, 0xF0), 1024, {}, 0, 4, 2, 0},
      {"a no-data record before a good duplicate",
       with(three(0xE0), {2, 0, 0, 0x22}),
       1536,
       {},
       0,
       4,
       0x22,
       0},
      {"a no-data record before a duplicate read with an error",
       with(three(0xA0), {2, 0xB0, 0, 0x22}),
       1536,
       {{2, 0xB0}},
       1,
       4,
       0x22,
       0xB0},
      {"of two records with data, the first is taken, error and all",
       with(three(0xB0), {2, 0, 0, 0x22}),
       1536,
       {{2, 0xB0}},
       1,
       4,
       2,
       0xB0},
      {"more errors than the list holds are counted",
       {{1, 0xB0, 0, 1}, {2, 0x40, 0, 2}, {3, 0x50, 0, 3}},
       1536,
       {{1, 0xB0}, {2, 0x40}},
       3,
       2,
       2,
       0x40},
  };
  for (const Case& c : cases) {
    DiskImage img;
    for (const Record& rec : c.records) {
      Sector s{0, 0, rec.r, 2, filled(512, rec.fill), std::nullopt, std::nullopt};
      s.status = rec.status;
      s.deleted = rec.deleted;
      img.add_record(0, s);
    }
    D88File f;
    f.add_image(img);
    open_first(f);
    Bytes buf(3 * 512, 0);
    std::vector<D88Image::SectorError> list(static_cast<size_t>(c.capacity) + 1, {-1, 0, 0});
    D88Image::RunErrors errors{list.data(), c.capacity, -1};
    EXPECT_EQ(image_.read_sectors(0, 0, 0, 1, 2, buf.data(), 3 * 512, &errors), c.expected)
        << c.what;
    EXPECT_EQ(errors.count, c.error_count) << c.what;
    for (size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(list[i].track, 0) << c.what;
      EXPECT_EQ(list[i].r, c.errors[i].first) << c.what;
      EXPECT_EQ(list[i].status, c.errors[i].second) << c.what;
    }
    EXPECT_EQ(list[c.errors.size()].track, -1) << c.what << ": listed past the errors or room";
    if (c.expected > 512) {
      EXPECT_EQ(buf[512], c.second_fill) << c.what;
    }
    // A caller that asks for no list, as the survey and the map do, gets
    // the same run.
    EXPECT_EQ(image_.read_sectors(0, 0, 0, 1, 2, buf.data(), 3 * 512), c.expected)
        << c.what << ", without a list";
    uint8_t status = 0xFF;
    unsigned char one[512];
    image_.read_sector(0, 0, 0, 2, 2, one, 512, &status);
    EXPECT_EQ(status, c.second_status) << c.what;
  }
}

// A lookup reports the status of the record it found, whatever its ID: a
// cylinder past 0, and an R whose bit is the first of its word. A lookup
// refused before it reaches the track's index finds no record, so it has no
// status either, though an earlier lookup of the same ID left that record
// indexed (found by fuzzing). The walk of a track's records gives each
// record's status and deleted flag from their own bytes.
TEST_F(ReaderTest, StatusOfTheRecordALookupFinds) {
  DiskImage img;
  const struct {
    uint8_t c, r, status, deleted;
  } records[] = {{0, 1, 0xB0, 0}, {3, 2, 0x40, 0}, {0, 64, 0xB0, 0}, {0, 3, 0x10, 0x10}};
  for (const auto& rec : records) {
    Sector s{rec.c, 0, rec.r, 2, filled(512, 0x11), std::nullopt, std::nullopt};
    s.status = rec.status;
    s.deleted = rec.deleted;
    img.add_record(0, s);
  }
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char one[512];
  for (const auto& rec : records) {
    uint8_t status = 0;
    EXPECT_EQ(image_.read_sector(0, rec.c, 0, rec.r, 2, one, 512, &status), 512) << int{rec.r};
    EXPECT_EQ(status, rec.status) << "R " << int{rec.r};
  }
  uint8_t status = 0;
  ASSERT_EQ(image_.read_sector(0, 0, 0, 1, 2, one, 512, &status), 512);
  status = 0xFF;
  EXPECT_EQ(image_.read_sector(0, 0, 0, 1, 2, one, -1, &status), 0);
  EXPECT_EQ(status, 0) << "a refused lookup";
  unsigned char ids[4 * 4];
  uint8_t statuses[4 * 2];
  ASSERT_EQ(image_.read_track_records(0, ids, nullptr, 4, statuses), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(statuses[2 * i], records[i].status) << "record " << i;
    EXPECT_EQ(statuses[2 * i + 1], records[i].deleted) << "record " << i;
  }
}

TEST_F(ReaderTest, RunFollowsTheSectorRangeNotTheTrack) {
  // Sectors numbered 0..3 on each track: with the range 0..3 the run goes
  // 0, 1, 2, 3 and on to the next track.
  DiskImage img;
  for (int t = 0; t < 2; ++t) {
    for (int r : {3, 1, 0, 2}) {
      img.add_sector(0, t, r, 1, filled(256, static_cast<uint8_t>(t * 16 + r)));
    }
  }
  D88File f;
  f.add_image(img);
  open_first(f);
  image_.set_sector_range(0, 3);
  Bytes buf(8 * 256, 0);
  ASSERT_EQ(image_.read_sectors(0, 0, 0, 0, 1, buf.data(), 8 * 256), 8 * 256);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(buf[static_cast<size_t>(i) * 256], (i / 4) * 16 + i % 4) << i;
  }
}

TEST_F(ReaderTest, RunRejectsNonsenseArguments) {
  DiskImage img = two_track_disk(0);
  img.add_sector(0, 1, 16, 200, filled(512, 0x77)).add_sector(0, 1, 17, 24, filled(512, 0x66));
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char buf[512];
  unsigned char big[1024];
  EXPECT_EQ(image_.read_sectors(0, 0, 0, 1, -1, buf, 512), 0);
  EXPECT_EQ(image_.read_sectors(0, 0, 0, 1, 2, buf, -5), 0);
  EXPECT_EQ(image_.read_sector(0, 0, 0, 1, 2, buf, -5), 0);
  // A size code too large to shift can still serve a short last step.
  EXPECT_EQ(image_.read_sectors(1, 0, 1, 16, 200, buf, 100), 100);
  EXPECT_EQ(buf[99], 0x77);
  EXPECT_EQ(image_.read_sectors(1, 0, 1, 16, 200, big, 1024), 0);
  // So can size code 24, the first whose unit, 2 GiB, no int holds.
  EXPECT_EQ(image_.read_sectors(1, 0, 1, 17, 24, buf, 100), 100);
  EXPECT_EQ(buf[99], 0x66);
  EXPECT_EQ(image_.read_sectors(1, 0, 1, 17, 24, big, 1024), 0);
}

// ------------------------------------------------------------------ track IDs

TEST_F(ReaderTest, TrackIdsInRecordOrder) {
  DiskImage img;
  img.add_sector(1, 0, 3, 2, filled(512, 0))
      .add_sector(1, 0, 1, 1, filled(256, 0))
      .add_sector(1, 0, 2, 3, filled(1024, 0));
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char out[16] = {};
  ASSERT_EQ(image_.read_track_ids(2, out, 16), 12);
  const unsigned char expected[12] = {1, 0, 3, 2, 1, 0, 1, 1, 1, 0, 2, 3};
  EXPECT_EQ(memcmp(out, expected, 12), 0);
  // `len` of 5 takes two records: records are written while 4 * i < len.
  EXPECT_EQ(image_.read_track_ids(2, out, 5), 8);
}

TEST_F(ReaderTest, TrackIdsWithCountZeroRunUntilLenOrTheEnd) {
  DiskImage img;
  for (int r = 1; r <= 3; ++r) {
    Sector s{0, 0, r, 2, filled(512, 0), 0, std::nullopt};
    img.add_record(0, s);
  }
  D88File f;
  f.add_image(img);
  open_first(f);
  unsigned char out[16] = {};
  EXPECT_EQ(image_.read_track_ids(0, out, 8), 8);
  EXPECT_EQ(image_.read_track_ids(0, out, 16), 12);
  EXPECT_EQ(out[10], 3);
}

// A record header cut short by the end of the file (8 of its 16 bytes) is
// no record: the walk of the track's records and its IDs end before it, and
// a lookup of its ID finds nothing and no status, though the bytes of the
// header before it, read with an error, would fill the rest of its own.
TEST_F(ReaderTest, AHeaderCutShortByTheFileEndIsNoRecord) {
  DiskImage img;
  for (int r = 1; r <= 3; ++r) {
    Sector s{0, 0, r, 2, filled(512, static_cast<uint8_t>(r)), std::nullopt, std::nullopt};
    s.status = r == 2 ? 0xB0 : 0;
    img.add_record(0, s);
  }
  D88File f;
  f.add_image(img);
  f.truncate_to(f.size() - 512 - 8);
  open_first(f);
  unsigned char ids[4 * 4] = {};
  uint16_t lengths[4] = {};
  uint8_t statuses[4 * 2] = {};
  EXPECT_EQ(image_.read_track_records(0, ids, lengths, 4, statuses), 2);
  EXPECT_EQ(image_.read_track_ids(0, ids, 4 * 4), 2 * 4);
  uint8_t status = 0xFF;
  unsigned char one[512];
  EXPECT_EQ(image_.read_sector(0, 0, 0, 3, 2, one, 512, &status), 0);
  EXPECT_EQ(status, 0);
}

}  // namespace
