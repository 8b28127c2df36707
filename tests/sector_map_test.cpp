// Tests of the sector map, the failure reasons and the reading of an entry's
// sectors for the browser edition's view, run in-process after the tool's own
// run on a built image.
#include "sector_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "disk_survey.h"
#include "entry_sectors.h"
#include "host.h"

namespace {

// Runs the tool on `disk` in a fresh directory, so that g_image and the
// directory hold what the map is built from.
class SectorMapTest : public ::testing::Test {
 protected:
  void run_on(const FsDisk& disk) { run_on(disk.file()); }
  void run_on(const D88File& file) {
    dir_ = make_temp_dir("d88map");
    ASSERT_FALSE(dir_.empty());
    const std::string image = dir_ + "/disk.d88";
    ASSERT_TRUE(file.write(image));
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::string path = image;
    char program[] = "d88extract";
    char* argv[] = {program, path.data(), nullptr};
    // The listing is of no interest here; it goes to the test's output.
    EXPECT_EQ(run_d88extract(2, argv), 0);
    static_cast<void>(fflush(stdout));
    std::filesystem::current_path(here);
  }
  void TearDown() override {
    if (!dir_.empty()) {
      remove_tree(dir_);
    }
  }
  static DirectoryEntry entry(int index) {
    DirectoryEntry e;
    EXPECT_TRUE(directory_entry(index, e));
    return e;
  }

  std::string dir_;
  SectorMap map_;
};

TEST_F(SectorMapTest, StatesAndOwnersOfEverySlot) {
  FsDisk disk(158);
  disk.add_file("A", "", pattern(3 * 512, 1));   // track 2, R 1..3
  disk.add_file("B", "", pattern(14 * 512, 2));  // track 2 R 4 .. track 3 R 2
  // An entry over the end of the system area and the first directory
  // sectors: the directory keeps its own slots.
  disk.set_entry(2, FsDisk::entry("C", "", 0, 1, 6));
  // A file past the 154 tracks of a standard disk still owns its slots.
  disk.set_entry(3, FsDisk::entry("D", "", 156, 14, 3));
  disk.drop_sector(2, 15);
  disk.sector(3, 1).resize(100);
  disk.drop_sector(157, 15);
  disk.set_status(2, 3, 0xB0);
  disk.set_status(156, 14, 0x40);
  run_on(disk);
  // The page builds every disk's map into the same one: no owner of an
  // earlier disk's may stay.
  memset(map_.owner, 7, sizeof map_.owner);
  build_sector_map(map_);

  EXPECT_EQ(map_.tracks, 158);
  const auto state = [this](int t, int r) {
    return static_cast<SlotState>(map_.state[SectorMap::slot(t, r)]);
  };
  const auto owner = [this](int t, int r) { return map_.owner[SectorMap::slot(t, r)]; };
  EXPECT_EQ(state(2, 15), SlotState::kMissing);
  EXPECT_EQ(state(3, 1), SlotState::kShort);
  EXPECT_EQ(state(157, 15), SlotState::kMissing);
  EXPECT_EQ(state(2, 14), SlotState::kFull);
  EXPECT_EQ(state(157, 14), SlotState::kFull);

  for (int r = 5; r <= 15; ++r) {
    EXPECT_EQ(owner(0, r), kDirectoryOwner) << "R " << r;
  }
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(owner(0, r), 3) << "R " << r;
  }
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(owner(2, r), 1) << "R " << r;
  }
  // A missing or short sector still belongs to the run that reads it.
  EXPECT_EQ(owner(2, 15), 2);
  EXPECT_EQ(owner(3, 1), 2);
  EXPECT_EQ(owner(3, 2), 2);
  EXPECT_EQ(owner(3, 3), kUnclaimed);
  EXPECT_EQ(owner(1, 1), kUnclaimed);
  EXPECT_EQ(owner(156, 13), kUnclaimed);
  EXPECT_EQ(owner(156, 14), 4);
  EXPECT_EQ(owner(156, 15), 4);
  EXPECT_EQ(owner(157, 1), 4);
  EXPECT_EQ(owner(157, 2), kUnclaimed);

  // Each slot keeps the status its sector was read with, and only its own.
  for (int t = 0; t < map_.tracks; ++t) {
    for (int r = 1; r <= 15; ++r) {
      const uint8_t want = t == 2 && r == 3 ? 0xB0 : t == 156 && r == 14 ? 0x40 : 0;
      EXPECT_EQ(map_.status[SectorMap::slot(t, r)], want) << "track " << t << " R " << r;
    }
  }
}

// A disk whose track 0 holds sectors R 1 to 15 of cylinder 1, R 7 of them
// without data, and whose other tracks are the tool's own.
D88File track0_of_cylinder_1() {
  DiskImage image;
  for (int t = 0; t < 154; ++t) {
    for (int r = 1; r <= 15; ++r) {
      Sector s{t == 0 ? 1 : t >> 1, t & 1,       r, 2, pattern(512, static_cast<uint8_t>(t + r)),
               std::nullopt,        std::nullopt};
      s.status = t == 0 && r == 7 ? 0xF0 : 0;
      image.add_record(t, s);
    }
  }
  D88File f;
  return f.add_image(image);
}

// A slot's status comes from the records the map's own lookup finds there,
// never from what an earlier lookup of the reader left: the survey's look at
// track 0 by its records' own cylinder, which finds R 7 without data; the
// map of an earlier disk, which had the track; a record after the last one,
// whose header the end of the file cuts short (8 bytes of it). Each disk is
// run, surveyed and mapped in turn, as the page does.
TEST_F(SectorMapTest, ASlotShowsOnlyItsOwnRecordsStatus) {
  struct Slot {
    int track, r;
    SlotState state;
    uint8_t status;
  };
  struct Case {
    const char* what;
    std::vector<D88File> disks;
    std::vector<Slot> slots;  // on the last disk's map
  };
  FsDisk with_track5(8);
  with_track5.set_status(5, 3, 0xB0).set_status(5, 4, 0xF0);
  FsDisk cut(154);
  cut.set_status(153, 14, 0xB0);
  D88File cut_file = cut.file();
  cut_file.truncate_to(cut_file.size() - 512 - 8);
  const Case cases[] = {
      {"track 0 of cylinder 1, looked at by its own cylinder first",
       {track0_of_cylinder_1()},
       {{0, 7, SlotState::kMissing, 0}, {0, 1, SlotState::kMissing, 0}}},
      {"a track the second disk lacks",
       {with_track5.file(), FsDisk(4).file()},
       {{5, 3, SlotState::kMissing, 0}, {5, 4, SlotState::kMissing, 0}}},
      {"a record header cut short by the end of the file",
       {cut_file},
       {{153, 15, SlotState::kMissing, 0}, {153, 14, SlotState::kFull, 0xB0}}},
  };
  static DiskSurvey survey;
  for (const Case& c : cases) {
    for (const D88File& disk : c.disks) {
      run_on(disk);
      survey_disk(survey);
      build_sector_map(map_);
      // Windows removes no open file.
      g_image.open(nullptr);
      TearDown();
      dir_.clear();
    }
    for (const Slot& s : c.slots) {
      const int slot = SectorMap::slot(s.track, s.r);
      EXPECT_EQ(static_cast<SlotState>(map_.state[slot]), s.state)
          << c.what << ": track " << s.track << " R " << s.r;
      EXPECT_EQ(map_.status[slot], s.status) << c.what << ": track " << s.track << " R " << s.r;
    }
  }
}

TEST_F(SectorMapTest, TracksShownUpToTheImagesLast) {
  struct Case {
    int image_tracks;
    int shown;
    // A track past the image's own whose table entry has its top bit set:
    // not 0, so the reader looks for the track, and the map shows it.
    int odd_entry = -1;
    // A table of 160 entries: the 4 entries' room past it holds the first
    // record, whose bytes name no track.
    int table_entries = 164;
  };
  // 154 tracks are always shown; an image whose last track is index 154,
  // the first past a standard disk, shows that one too.
  const Case cases[] = {{100, 154}, {154, 154},      {155, 155},          {158, 158},
                        {164, 164}, {154, 160, 159}, {154, 154, -1, 160}, {160, 160, -1, 160}};
  for (const Case& c : cases) {
    FsDisk disk(c.image_tracks);
    disk.add_file("A", "", pattern(512, 1));
    DiskImage image = disk.image();
    image.set_table_entries(c.table_entries);
    if (c.odd_entry >= 0) {
      image.set_track_offset(c.odd_entry, INT32_MIN);
    }
    D88File file;
    run_on(file.add_image(image));
    build_sector_map(map_);
    EXPECT_EQ(map_.tracks, c.shown) << c.image_tracks << " tracks, " << c.odd_entry;
    // No slot of a disk without read errors has a status, not even one the
    // map's lookups could reach past its last track.
    for (int slot = 0; slot < map_.tracks * SectorMap::kSlotsPerTrack; ++slot) {
      ASSERT_EQ(map_.status[slot], 0) << c.image_tracks << " tracks, slot " << slot;
    }
    TearDown();
    dir_.clear();
  }
}

TEST_F(SectorMapTest, ASectorShortByAnyAmountIsShortNotMissing) {
  FsDisk disk;
  disk.add_file("A", "", pattern(4 * 512, 1));  // track 2, R 1..4
  disk.sector(2, 1).resize(1);
  disk.sector(2, 2).resize(511);
  disk.drop_sector(2, 3);
  run_on(disk);
  build_sector_map(map_);
  const auto state = [this](int r) {
    return static_cast<SlotState>(map_.state[SectorMap::slot(2, r)]);
  };
  EXPECT_EQ(state(1), SlotState::kShort) << "1 byte";
  EXPECT_EQ(state(2), SlotState::kShort) << "511 bytes";
  EXPECT_EQ(state(3), SlotState::kMissing);
  EXPECT_EQ(state(4), SlotState::kFull);
}

TEST_F(SectorMapTest, RunsStepAsTheReaderDoes) {
  struct Case {
    const char* what;
    int track, sector, units;
    int marked;
    int first_track, first_r, last_track, last_r;
  };
  const Case cases[] = {
      {"over a track's end", 4, 14, 3, 3, 4, 14, 5, 1},
      {"from R 0, which no slot shows", 4, 0, 3, 2, 4, 1, 4, 2},
      {"past the last track", 163, 15, 4, 1, 163, 15, 163, 15},
      {"of no sectors", 4, 1, 0, 0, -1, -1, -1, -1},
  };
  static uint8_t slots[SectorMap::kMaxSlots];
  for (const Case& c : cases) {
    DirectoryEntry e;
    e.track = c.track;
    e.sector = c.sector;
    e.size = c.units * 512;
    EXPECT_EQ(mark_run(e, slots), c.marked) << c.what;
    if (c.marked > 0) {
      EXPECT_EQ(slots[SectorMap::slot(c.first_track, c.first_r)], 1) << c.what;
      EXPECT_EQ(slots[SectorMap::slot(c.last_track, c.last_r)], 1) << c.what;
    }
  }
}

TEST_F(SectorMapTest, WhyAnEntryFailed) {
  FsDisk disk;
  disk.add_file("MISSING", "", pattern(4 * 512, 1));  // track 2, R 1..4
  disk.add_file("SHORT", "", pattern(2 * 512, 2));    // track 2, R 5..6
  disk.add_file("A/B", "", pattern(512, 3));
  disk.set_entry(3, FsDisk::entry("HUGE", "", 2, 1, 77 * 2 * 15 + 1));
  disk.drop_sector(2, 3);
  disk.sector(2, 6).resize(511);
  run_on(disk);
  EXPECT_EQ(failure_of(entry(0)), Failure::kSectorMissing);
  EXPECT_EQ(failure_of(entry(1)), Failure::kSectorMissing);
  EXPECT_EQ(failure_of(entry(2)), Failure::kName);
  EXPECT_EQ(failure_of(entry(3)), Failure::kLargerThanDisk);
  DirectoryEntry past_the_end;
  EXPECT_FALSE(directory_entry(4, past_the_end));
}

// The page surveys the disk between the run and asking why entries failed:
// the survey leaves the reader stepping runs as the run did, from R 15 on to
// R 1 of the next track.
TEST_F(SectorMapTest, WhyAnEntryFailedAfterTheSurvey) {
  FsDisk disk;
  disk.add_file("FILL", "", pattern(13 * 512, 1));  // track 2, R 1..13
  disk.add_file("A/B", "", pattern(3 * 512, 2));    // track 2 R 14 .. track 3 R 1
  run_on(disk);
  static DiskSurvey survey;
  survey_disk(survey);
  EXPECT_EQ(failure_of(entry(1)), Failure::kName);
}

// A whole disk's worth of sectors is no more than a disk holds: from track 2
// its run runs off the end, so it fails for the sectors it lacks.
TEST_F(SectorMapTest, AnEntryOfExactlyADisksSizePastTheEndLacksSectors) {
  FsDisk disk;
  disk.set_entry(0, FsDisk::entry("WHOLE", "", 2, 1, 77 * 2 * 15));
  disk.set_entry(1, FsDisk::entry("OVER", "", 2, 1, 77 * 2 * 15 + 1));
  run_on(disk);
  EXPECT_EQ(failure_of(entry(0)), Failure::kSectorMissing);
  EXPECT_EQ(failure_of(entry(1)), Failure::kLargerThanDisk);
}

// Where the run could not deliver every entry the tool lists (sectors 5 and
// 6 of track 0 hold all 64) and found no end mark among those it did, a
// slot no entry read claims is not known to be unused.
TEST_F(SectorMapTest, SlotsNotKnownToBeUnused) {
  struct Case {
    const char* what;
    int files;
    int missing;  // directory sector left out, or 0
    bool short_sector;
    bool known;
  };
  const Case cases[] = {
      {"the whole directory", 40, 0, false, true},
      {"sector 5 missing", 5, 5, false, false},
      {"sector 5 short", 5, 5, true, false},
      {"sector 6 missing, 40 entries", 40, 6, false, false},
      {"sector 6 missing, 5 entries and the end mark in sector 5", 5, 6, false, true},
      {"sector 6 missing, 32 entries and the end mark first in sector 6", 32, 6, false, false},
      {"sector 7 missing, 64 entries and no end mark: all 64 read", 64, 7, false, true},
  };
  for (const Case& c : cases) {
    FsDisk disk;
    for (int i = 0; i < c.files; ++i) {
      disk.add_file("F" + std::to_string(i), "BIN", pattern(512, static_cast<uint8_t>(i)));
    }
    if (c.missing != 0) {
      disk.drop_sector(0, c.missing);
    }
    DiskImage image = disk.image();
    if (c.short_sector) {
      image.add_sector(0, 0, c.missing, 2, filled(100, 0));
    }
    D88File file;
    run_on(file.add_image(image));
    build_sector_map(map_);
    EXPECT_EQ(map_.entries_known, c.known) << c.what;
    // Track 2 R 1 holds the first file, read from sector 5 unless it is missing.
    const uint8_t first = c.missing == 5 ? (c.known ? kUnclaimed : kUnknownOwner) : 1;
    EXPECT_EQ(map_.claim[SectorMap::slot(2, 1)], first) << c.what;
    EXPECT_EQ(map_.claim[SectorMap::slot(100, 7)], c.known ? kUnclaimed : kUnknownOwner) << c.what;
    EXPECT_EQ(map_.claim[SectorMap::slot(0, 1)], c.known ? kUnclaimed : kUnknownOwner) << c.what;
    EXPECT_EQ(map_.claim[SectorMap::slot(0, 15)], kDirectoryOwner) << c.what;
    // The owners stay as they were: the page of today reads them.
    EXPECT_EQ(map_.owner[SectorMap::slot(100, 7)], kUnclaimed) << c.what;
    TearDown();
    dir_.clear();
  }
}

// A failed entry's reason names the sector that stops its run, and the
// status the dump recorded for it.
TEST_F(SectorMapTest, WhyAnEntryFailedInDetail) {
  FsDisk disk(164);
  disk.add_file("MISSING", "", pattern(4 * 512, 1));  // track 2, R 1..4
  disk.add_file("SHORT", "", pattern(2 * 512, 2));    // R 5..6
  disk.add_file("IDCRC", "", pattern(2 * 512, 3));    // R 7..8
  disk.add_file("NOMARK", "", pattern(14 * 512, 4));  // R 9 .. track 3 R 7
  disk.add_file("ERROR", "", pattern(512, 5));        // track 3 R 8
  disk.add_file("A/B", "", pattern(512, 6));          // track 3 R 9
  disk.set_entry(6, FsDisk::entry("HUGE", "", 2, 1, 77 * 2 * 15 + 1));
  disk.set_entry(7, FsDisk::entry("PAST", "", 163, 15, 2));
  disk.drop_sector(2, 3);
  disk.sector(2, 6).resize(511);
  disk.set_status(2, 8, 0xA0);
  disk.set_status(3, 2, 0xF0);
  disk.set_status(3, 8, 0xB0);
  run_on(disk);
  struct Case {
    int index;
    int track, r;
    int status;
    Failure reason;
    Failure coarse;  // as failure_of gives it
  };
  using F = Failure;
  const Case cases[] = {
      {0, 2, 3, 0x00, F::kSectorMissing, F::kSectorMissing},
      {1, 2, 6, 0x00, F::kSectorShort, F::kSectorMissing},
      {2, 2, 8, 0xA0, F::kSectorNoData, F::kSectorMissing},
      {3, 3, 2, 0xF0, F::kSectorNoData, F::kSectorMissing},
      // A sector read with a data CRC error reads whole: were the entry to
      // fail, only its name would be left to blame.
      {4, -1, -1, 0x00, F::kName, F::kName},
      {5, -1, -1, 0x00, F::kName, F::kName},
      {6, -1, -1, 0x00, F::kLargerThanDisk, F::kLargerThanDisk},
      {7, 164, 1, 0x00, F::kSectorMissing, F::kSectorMissing},
  };
  for (const Case& c : cases) {
    const FailureDetail d = failure_detail_of(entry(c.index));
    EXPECT_EQ(d.reason, c.reason) << "entry " << c.index;
    EXPECT_EQ(d.track, c.track) << "entry " << c.index;
    EXPECT_EQ(d.r, c.r) << "entry " << c.index;
    EXPECT_EQ(d.status, c.status) << "entry " << c.index;
    EXPECT_EQ(failure_of(entry(c.index)), c.coarse) << "entry " << c.index;
  }
}

// The view reads an entry's run a sector at a time, as the tool's run steps
// it, and gets for each sector its place, its recorded status and the bytes
// the reader delivered: every sector of a damaged run, not only those up to
// the first that fails.
TEST_F(SectorMapTest, AnEntrysSectorsOneByOne) {
  FsDisk disk(156);
  disk.add_file("CRC", "", pattern(3 * 512, 1));              // track 2, R 1..3
  disk.add_file("HOLES", "", pattern(4 * 512, 2));            // track 2, R 4..7
  disk.add_file("CROSS", "", pattern(9 * 512, 3));            // track 2 R 8 .. track 3 R 1
  disk.set_entry(3, FsDisk::entry("WHOLE", "", 2, 1, 2310));  // every sector from track 2 on
  disk.set_entry(4, FsDisk::entry("OVER", "", 2, 1, 2311));
  disk.set_entry(5, FsDisk::entry("EDGE", "", 163, 15, 3));
  disk.set_entry(6, FsDisk::entry("R0", "", 4, 0, 2));
  disk.set_entry(7, FsDisk::entry("FAR", "", 200, 1, 2));
  disk.set_status(2, 2, 0xB0);
  disk.drop_sector(2, 5);
  disk.sector(2, 6).resize(100);
  disk.set_status(2, 7, 0xE0);
  run_on(disk);

  struct Probe {
    int step, track, r, status, got;
  };
  struct Case {
    const char* what;
    int index;
    int stepped;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"a data CRC error reads whole, with its status",
       0,
       3,
       {{0, 2, 1, 0, 512}, {1, 2, 2, 0xB0, 512}}},
      {"a missing, a short and a no-data sector, and a whole one after them",
       1,
       4,
       {{0, 2, 4, 0, 512}, {1, 2, 5, 0, 0}, {2, 2, 6, 0, 100}, {3, 2, 7, 0xE0, 0}}},
      {"over a track's end", 2, 9, {{7, 2, 15, 0, 512}, {8, 3, 1, 0, 512}}},
      {"a whole disk's sectors from track 2",
       3,
       2310,
       {{0, 2, 1, 0, 512}, {2309, 155, 15, 0, 512}}},
      {"larger than the tool reads", 4, -1, {}},
      {"off the track table", 5, 1, {{0, 163, 15, 0, 0}}},
      {"from R 0", 6, 2, {{0, 4, 0, 0, 0}, {1, 4, 1, 0, 512}}},
      {"from past the track table", 7, 0, {}},
  };
  static unsigned char data[disk_layout::kRunBufferSize];
  static RunSector sectors[kMaxRunSectors];
  for (const Case& c : cases) {
    const int stepped = read_entry_sectors(entry(c.index), data, sectors);
    ASSERT_EQ(stepped, c.stepped) << c.what;
    for (const Probe& p : c.probes) {
      const RunSector& s = sectors[p.step];
      EXPECT_EQ(s.track, p.track) << c.what << ", sector " << p.step;
      EXPECT_EQ(s.r, p.r) << c.what << ", sector " << p.step;
      EXPECT_EQ(s.status, p.status) << c.what << ", sector " << p.step;
      EXPECT_EQ(s.got, p.got) << c.what << ", sector " << p.step;
    }
    // Every sector that read holds the bytes the image stores for it.
    for (int i = 0; i < stepped; ++i) {
      if (sectors[i].got == 512) {
        const Bytes& want = disk.sector(sectors[i].track, sectors[i].r);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), data + static_cast<size_t>(i) * 512))
            << c.what << ", sector " << i;
      }
    }
  }
}

// A file the tool writes is, byte for byte, the view's sectors end to end.
TEST_F(SectorMapTest, AWrittenFileIsItsSectorsEndToEnd) {
  FsDisk disk;
  disk.add_file("FILL", "", pattern(13 * 512, 1));
  disk.add_file("TEXT", "", pattern(5 * 512, 2));  // track 2 R 14 .. track 3 R 3
  disk.set_status(3, 1, 0xB0);
  run_on(disk);
  static unsigned char data[disk_layout::kRunBufferSize];
  static RunSector sectors[kMaxRunSectors];
  ASSERT_EQ(read_entry_sectors(entry(1), data, sectors), 5);
  const std::string written = read_file(dir_ + "/FILE/TEXT");
  ASSERT_EQ(written.size(), 5U * 512);
  EXPECT_EQ(memcmp(written.data(), data, written.size()), 0);
}

}  // namespace
