// End-to-end tests: the built d88extract runs as a user would run it, in a
// fresh working directory, on containers from the test-image builder; its
// standard output, standard error and exit status are compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "expected_output.h"
#include "host.h"
#include "sample_disk.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The tool's output as a text stream of this host carries it.
std::string open_failed() { return text(kOpenFailedShiftJis); }
std::string failed(const std::string& name) { return text(failure_line(name)); }

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("d88extract_test");
    ASSERT_FALSE(root_.empty());
    work_ = root_ + "/work";
    disk_ = root_ + "/disk.d88";
    ASSERT_TRUE(make_dir(work_));
  }
  void TearDown() override { ASSERT_TRUE(remove_tree(root_)); }

  // Runs d88extract with `args` in the working directory; with `merged`,
  // standard error goes to the same file as standard output.
  Result run_args(const std::vector<std::string>& args, bool merged = false) {
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.args = args;
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_path = merged ? launch.out_path : root_ + "/stderr";
    Result r;
    r.status = run_program(launch).status;
    r.out = read_file(launch.out_path);
    r.err = merged ? "" : read_file(launch.err_path);
    return r;
  }

  // Writes `file` and runs d88extract on it. Whatever the disk holds, the
  // run may change nothing but the directory FILE.
  Result run(const D88File& file, bool merged = false) {
    EXPECT_TRUE(file.write(disk_));
    const Snapshot before = snapshot();
    Result r = run_args({disk_}, merged);
    const Snapshot after = snapshot();
    EXPECT_EQ(after.work, before.work) << "the run changed files outside FILE";
    EXPECT_EQ(after.root, before.root) << "the run wrote outside its working directory";
    return r;
  }

  // What the working directory holds besides a directory FILE (names, and
  // the contents of regular files), and the names in the directory above it.
  struct Snapshot {
    std::map<std::string, std::string> work;
    std::vector<std::string> root;
  };
  Snapshot snapshot() {
    Snapshot s;
    for (const std::string& name : list_dir(work_)) {
      const std::string path = work_ + "/" + name;
      const bool directory = is_dir(path);
      if (!(directory && name == "FILE")) {
        s.work[name] = directory ? "<dir>" : read_file(path);
      }
    }
    for (const std::string& name : list_dir(root_)) {
      if (name != "stdout" && name != "stderr") {
        s.root.push_back(name);
      }
    }
    return s;
  }

  std::string out_file(const std::string& name) { return read_file(work_ + "/FILE/" + name); }

  std::string root_;
  std::string work_;
  std::string disk_;
};

// The listing line of an entry.
std::string line(const std::string& name, int track, int sector, unsigned size) {
  return text(listing_line(name, track, sector, size));
}

// -------------------------------------------------------------- command line

TEST_F(ToolTest, WrongNumberOfArgumentsPrintsUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.d88", "b.d88"}}) {
    const Result r = run_args(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, text("Usage: d88extract [d88file]\n"));
    EXPECT_TRUE(list_dir(work_).empty());
  }
}

TEST_F(ToolTest, ContainerThatCannotBeOpened) {
  for (const std::string& path : {root_ + "/missing.d88", root_}) {
    const Result r = run_args({path});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(r.err, open_failed()) << path;
    EXPECT_TRUE(list_dir(work_).empty()) << path;
  }
}

// ------------------------------------------------------------------- listing

TEST_F(ToolTest, ListsTheSampleDisk) {
  const Result r = run(sample_disk().file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text("AUTOEXEC.BAS  trk=2    sec= 1  size=  200\n"
                        "MENU.BAS      trk=2    sec= 2  size=  200\n"
                        "README.TXT    trk=2    sec= 3  size=  200\n"
                        "GAME.BIN      trk=2    sec= 4  size= 2400\n"
                        "TITLE.PIC     trk=3    sec= 7  size=  600\n"));
}

TEST_F(ToolTest, EntryNamesAndFields) {
  struct Case {
    const char* what;
    Bytes entry;
    std::string expected;
  };
  auto raw = [](const std::string& name11, int units, uint8_t cyl, uint8_t head_sector) {
    Bytes e(name11.begin(), name11.end());
    e.resize(16, 0);
    e[12] = static_cast<uint8_t>(units & 0xFF);
    e[13] = static_cast<uint8_t>(units >> 8);
    e[14] = cyl;
    e[15] = head_sector;
    return e;
  };
  const Case cases[] = {
      {"seven letters, no extension", raw("PROGRAM    ", 1, 2, 0x01), line("PROGRAM", 4, 1, 0x200)},
      {"one letter and a one-letter extension", raw("A       B  ", 1, 2, 0x01),
       line("A.B", 4, 1, 0x200)},
      {"no dot when byte 8 is a space", raw("NAME     XY", 1, 2, 0x01), line("NAME", 4, 1, 0x200)},
      {"a space ends the name", raw("AB CD   TXT", 1, 2, 0x01), line("AB.TXT", 4, 1, 0x200)},
      {"a NUL ends the whole name", raw(std::string("AB\0DEFGHTXT", 11), 1, 2, 0x01),
       line("AB", 4, 1, 0x200)},
      {"high bytes pass unchanged", raw("\x83Q\x81[\x83\x80  BIN", 1, 2, 0x01),
       line("\x83Q\x81[\x83\x80.BIN", 4, 1, 0x200)},
      {"head 1 nibble", raw("X       BIN", 1, 3, 0x1A), line("X.BIN", 7, 10, 0x200)},
      {"head nibble 2 carries into the cylinder", raw("X       BIN", 1, 3, 0x25),
       line("X.BIN", 8, 5, 0x200)},
      {"256 units: five hex digits", raw("X       BIN", 256, 2, 0x01),
       line("X.BIN", 4, 1, 0x20000)},
      {"size 0", raw("X       BIN", 0, 2, 0x01), line("X.BIN", 4, 1, 0)},
  };
  for (const Case& c : cases) {
    FsDisk disk(8);
    disk.set_entry(0, c.entry);
    const Result r = run(disk.file());
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.expected) << c.what;
  }
}

TEST_F(ToolTest, ListingFormatIsExact) {
  // An eight-byte name with T 4, R 1 and size 0x2400.
  EXPECT_EQ(line("ABCDEFGH", 4, 1, 0x2400), text("ABCDEFGH      trk=4    sec= 1  size= 2400\n"));
  FsDisk disk(8);
  disk.set_entry(0, FsDisk::entry("ABCDEFGH", "", 4, 1, 18));
  EXPECT_EQ(run(disk.file()).out, text("ABCDEFGH      trk=4    sec= 1  size= 2400\n"));
}

TEST_F(ToolTest, EndMarkInTheFirstEntryListsNothing) {
  FsDisk disk(8);
  const Result r = run(disk.file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(ToolTest, ListsAtMost64Entries) {
  FsDisk disk(8);
  for (int i = 0; i < 70; ++i) {
    disk.set_entry(i, FsDisk::entry("F" + std::to_string(i), "", 2, 1, 0));
  }
  const Result r = run(disk.file());
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    expected += line("F" + std::to_string(i), 2, 1, 0);
  }
  EXPECT_EQ(r.out, expected);
}

// With no complete image header every read fails, the directory stays zero
// and all 64 entries list as empty names.
TEST_F(ToolTest, ContainerWithoutAHeaderListsSixtyFourEmptyEntries) {
  for (size_t length : {size_t{0}, size_t{100}}) {
    D88File f;
    f.add_image(DiskImage()).truncate_to(length);
    const Result r = run(f);
    std::string expected;
    for (int i = 0; i < 64; ++i) {
      expected += line("", 0, 0, 0);
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
  }
}

// The directory read stops at the first sector it cannot read; the entries
// there and after list as empty names.
TEST_F(ToolTest, DirectoryReadInPartListsTheRestAsEmpty) {
  FsDisk disk(8);
  for (int i = 0; i < 40; ++i) {
    disk.set_entry(i, FsDisk::entry("F" + std::to_string(i), "", 2, 1, 0));
  }
  disk.set_end_mark(false).drop_sector(0, 6);  // entries 32.. live in sector 6
  const Result r = run(disk.file());
  std::string expected;
  for (int i = 0; i < 32; ++i) {
    expected += line("F" + std::to_string(i), 2, 1, 0);
  }
  for (int i = 32; i < 64; ++i) {
    expected += line("", 0, 0, 0);
  }
  EXPECT_EQ(r.out, expected);
}

// ---------------------------------------------------------------- extraction

TEST_F(ToolTest, ExtractsTheSampleDisk) {
  const FsDisk disk = sample_disk();
  const Result r = run(disk.file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(work_), std::vector<std::string>{"FILE"});
  EXPECT_EQ(list_dir(work_ + "/FILE"),
            (std::vector<std::string>{"AUTOEXEC.BAS", "GAME.BIN", "MENU.BAS", "README.TXT",
                                      "TITLE.PIC"}));
  // Whole sectors: the file is its 512-byte units, padding included.
  const std::string game = out_file("GAME.BIN");
  ASSERT_EQ(game.size(), 18U * 512);
  EXPECT_TRUE(game == as_string(pattern(18 * 512, 0x40)));
  EXPECT_EQ(out_file("README.TXT").size(), 512U);
}

// Files laid out across a track boundary, read back in run order.
TEST_F(ToolTest, FilesSpanTrackBoundaries) {
  struct Case {
    const char* what;
    int track, sector, units;
  };
  const Case cases[] = {
      {"head 0 to head 1 of the same cylinder", 4, 14, 4},
      {"head 1 to head 0 of the next cylinder", 5, 13, 5},
      {"a whole track and more", 6, 1, 20},
  };
  for (const Case& c : cases) {
    FsDisk disk(10);
    Bytes data;
    int t = c.track;
    int sec = c.sector;
    for (int u = 0; u < c.units; ++u) {
      disk.sector(t, sec) = filled(512, static_cast<uint8_t>(u + 1));
      data.insert(data.end(), 512, static_cast<uint8_t>(u + 1));
      if (++sec > 15) {
        sec = 1;
        ++t;
      }
    }
    disk.set_entry(0, FsDisk::entry("SPAN", "DAT", c.track, c.sector, c.units));
    const Result r = run(disk.file());
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(out_file("SPAN.DAT") == as_string(data)) << c.what;
  }
}

// A file whose sectors cannot all be read is reported, never written: an
// existing host file of that name keeps its contents.
TEST_F(ToolTest, UnreadableFilesAreReportedAndNotWritten) {
  struct Case {
    const char* what;
    int drop_track, drop_sector;  // sector left out of the disk, or -1
    size_t cut;                   // bytes cut off the container's end
  };
  const Case cases[] = {
      {"missing sector in the run", 2, 3, 0},
      {"missing track in the run", 3, -1, 0},
      {"container cut inside the last sector", -1, -1, 100},
  };
  for (const Case& c : cases) {
    // BAD fills the disk to its last sector, T3 R15.
    FsDisk disk(4);
    disk.add_file("GOOD", "BIN", filled(512, 0x11));
    disk.add_file("BAD", "BIN", pattern(512 * 29, 3));
    if (c.drop_sector > 0) {
      disk.drop_sector(c.drop_track, c.drop_sector);
    } else if (c.drop_track > 0) {
      for (int r = 1; r <= 15; ++r) {
        disk.drop_sector(c.drop_track, r);
      }
    }
    D88File f = disk.file();
    if (c.cut > 0) {
      f.truncate_to(f.size() - c.cut);
    }
    ASSERT_TRUE(make_dir(work_ + "/FILE"));
    ASSERT_TRUE(write_file(work_ + "/FILE/BAD.BIN", "kept"));
    const Result r = run(f);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, line("GOOD.BIN", 2, 1, 0x200) + line("BAD.BIN", 2, 2, 0x3a00)) << c.what;
    EXPECT_EQ(r.err, failed("BAD.BIN")) << c.what;
    EXPECT_EQ(out_file("BAD.BIN"), "kept") << c.what;
    EXPECT_EQ(out_file("GOOD.BIN"), std::string(512, '\x11')) << c.what;
    TearDown();
    SetUp();
  }
}

// What the dump recorded of each sector: a file with a sector read with an
// error is written with the bytes the image holds, and a line after its
// listing line says so; a sector with no data fails the file as a missing
// one does; a directory sector read with an error gets a line before the
// first entry's. The listing and the exit status stay as they were.
TEST_F(ToolTest, ReadErrorsTheDumpRecorded) {
  struct Status {
    int track, r;
    uint8_t status, deleted;
    size_t size = 512;  // of its data
  };
  struct Case {
    const char* what;
    std::vector<Status> statuses;
    std::string before;  // on standard error before the first listing line
    std::string after;   // on standard error after DATA.BIN's listing line
    bool written;        // DATA.BIN
  };
  const Case cases[] = {
      {"data CRC error inside a file", {{2, 3, 0xB0, 0}}, "", read_error_line("DATA.BIN"), true},
      {"data CRC error on a file's last sector",
       {{2, 4, 0xB0, 0}},
       "",
       read_error_line("DATA.BIN"),
       true},
      {"another error code", {{2, 2, 0x50, 0}}, "", read_error_line("DATA.BIN"), true},
      {"a deleted data mark is no error", {{2, 3, 0x10, 0x10}}, "", "", true},
      {"ID CRC error: no data", {{2, 3, 0xA0, 0}}, "", failure_line("DATA.BIN"), false},
      {"no data address mark on the last sector",
       {{2, 4, 0xF0, 0}},
       "",
       failure_line("DATA.BIN"),
       false},
      // The file fails, so nothing says it was written with an error.
      {"a sector read with an error before one without data",
       {{2, 2, 0xB0, 0}, {2, 4, 0xF0, 0}},
       "",
       failure_line("DATA.BIN"),
       false},
      {"a directory sector read with an error",
       {{0, 5, 0xB0, 0}},
       directory_error_line({5}),
       "",
       true},
      {"two directory sectors and a file",
       {{0, 5, 0xB0, 0}, {0, 15, 0x20, 0}, {2, 2, 0xB0, 0}},
       directory_error_line({5, 15}),
       read_error_line("DATA.BIN"),
       true},
      {"no data in a directory sector past the entries", {{0, 7, 0xC0, 0}}, "", "", true},
      // The run stops at the short sector, which it never delivers.
      {"a short directory sector read with an error",
       {{0, 5, 0xB0, 0}, {0, 7, 0xB0, 0, 256}},
       directory_error_line({5}),
       "",
       true},
  };
  for (const Case& c : cases) {
    FsDisk disk(4);
    disk.add_file("GOOD", "BIN", filled(512, 0x11));
    disk.add_file("DATA", "BIN", pattern(3 * 512, 0x20));
    // The run goes on after DATA.BIN's line, whatever it says.
    disk.add_file("LAST", "BIN", filled(512, 0x33));
    // A sector of another size is left out of the disk and given a record
    // of its own, after the others of its track.
    std::vector<Sector> odd_sizes;
    for (const Status& s : c.statuses) {
      disk.set_status(s.track, s.r, s.status, s.deleted);
      if (s.size != 512) {
        disk.drop_sector(s.track, s.r);
        Sector odd{s.track >> 1,         s.track & 1,  s.r,         2,
                   filled(s.size, 0xFF), std::nullopt, std::nullopt};
        odd.status = s.status;
        odd_sizes.push_back(odd);
      }
    }
    DiskImage image = disk.image();
    for (const Sector& odd : odd_sizes) {
      image.add_record(odd.c * 2 + odd.h, odd);
    }
    D88File file;
    file.add_image(image);
    const std::string listing = line("GOOD.BIN", 2, 1, 0x200) + line("DATA.BIN", 2, 2, 0x600) +
                                line("LAST.BIN", 2, 5, 0x200);
    const Result r = run(file);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, listing) << c.what;
    EXPECT_EQ(r.err, text(c.before + c.after)) << c.what;
    const Result merged = run(file, true);
    EXPECT_EQ(merged.out, text(c.before) + line("GOOD.BIN", 2, 1, 0x200) +
                              line("DATA.BIN", 2, 2, 0x600) + text(c.after) +
                              line("LAST.BIN", 2, 5, 0x200))
        << c.what;
    EXPECT_EQ(out_file("GOOD.BIN"), std::string(512, '\x11')) << c.what;
    EXPECT_EQ(out_file("LAST.BIN"), std::string(512, '\x33')) << c.what;
    const bool written = path_exists(work_ + "/FILE/DATA.BIN");
    EXPECT_EQ(written, c.written) << c.what;
    if (c.written) {
      EXPECT_TRUE(out_file("DATA.BIN") == as_string(pattern(3 * 512, 0x20))) << c.what;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ToolTest, TheLaterOfTwoEntriesWithOneNameWins) {
  FsDisk disk(4);
  disk.add_file("TWICE", "TXT", filled(512, 'a'));
  disk.add_file("TWICE", "TXT", filled(1024, 'b'));
  const Result r = run(disk.file());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out_file("TWICE.TXT"), std::string(1024, 'b'));
}

TEST_F(ToolTest, SizeZeroMakesAnEmptyFile) {
  FsDisk disk(4);
  // Sector 0 exists on no track: a run of length 0 never looks.
  disk.set_entry(0, FsDisk::entry("EMPTY", "", 40, 0, 0));
  const Result r = run(disk.file());
  EXPECT_EQ(r.out, line("EMPTY", 40, 0, 0));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(path_exists(work_ + "/FILE/EMPTY"));
  EXPECT_EQ(out_file("EMPTY"), "");
}

// A length field can claim up to 32 MiB; a file is gathered whole in memory
// of 2,310 sectors (77 cylinders, two sides, 15 sectors of 512 bytes), and
// an entry that claims more fails without reading.
TEST_F(ToolTest, EntriesBeyondTheLargestFileFail) {
  FsDisk disk(156);  // room for 2,310 sectors from track 2 on
  disk.set_entry(0, FsDisk::entry("HUGE", "BIN", 2, 1, 0xFFFF));
  disk.set_entry(1, FsDisk::entry("OVER", "BIN", 2, 1, 2311));
  disk.set_entry(2, FsDisk::entry("FULL", "BIN", 2, 1, 2310));
  const Result r = run(disk.file());
  EXPECT_EQ(r.out, line("HUGE.BIN", 2, 1, 0xFFFF * 512) + line("OVER.BIN", 2, 1, 2311 * 512) +
                       line("FULL.BIN", 2, 1, 2310 * 512));
  EXPECT_EQ(r.err, failed("HUGE.BIN") + failed("OVER.BIN"));
  EXPECT_EQ(list_dir(work_ + "/FILE"), std::vector<std::string>{"FULL.BIN"});
  EXPECT_EQ(out_file("FULL.BIN").size(), 2310U * 512);
}

// A disk that does hold more than the run buffer: 164 tracks of 15 sectors,
// all present, 2,430 sectors from track 2 on. An entry of all of them is
// refused before anything is read; were it read, the sectors past the
// buffer would land on the memory beyond it. Its sectors hold what looks
// like directory entries, so that data read over the directory would list
// as entries of its own. The entries after it are listed as stored and
// their files written.
TEST_F(ToolTest, EntryLargerThanTheRunBufferOnADiskThatHoldsItFails) {
  FsDisk disk(164);
  Bytes fake;
  for (int i = 0; i < 32; ++i) {
    const Bytes e = FsDisk::entry("FAKE" + std::to_string(i), "BIN", 1, 1, 1);
    fake.insert(fake.end(), e.begin(), e.end());
  }
  for (int t = 2; t < 164; ++t) {
    for (int r = 1; r <= 15; ++r) {
      disk.sector(t, r) = fake;
    }
  }
  disk.sector(1, 1) = filled(512, 0x11);
  disk.sector(1, 2) = filled(512, 0x22);
  disk.sector(1, 3) = filled(512, 0x33);
  disk.set_entry(0, FsDisk::entry("WHOLE", "DSK", 2, 1, 162 * 15));
  disk.set_entry(1, FsDisk::entry("ONE", "BIN", 1, 1, 1));
  disk.set_entry(2, FsDisk::entry("TWO", "BIN", 1, 2, 2));
  const Result r = run(disk.file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("WHOLE.DSK", 2, 1, 162 * 15 * 512) + line("ONE.BIN", 1, 1, 0x200) +
                       line("TWO.BIN", 1, 2, 0x400));
  EXPECT_EQ(r.err, failed("WHOLE.DSK"));
  EXPECT_EQ(list_dir(work_ + "/FILE"), (std::vector<std::string>{"ONE.BIN", "TWO.BIN"}));
  EXPECT_EQ(out_file("ONE.BIN"), std::string(512, '\x11'));
  EXPECT_EQ(out_file("TWO.BIN"), std::string(512, '\x22') + std::string(512, '\x33'));
}

// The head nibble counts on from the cylinder byte: a nibble of 2 starts the
// file on the next cylinder.
TEST_F(ToolTest, ExtractionStartsWhereTheEntrySays) {
  struct Case {
    uint8_t cylinder, head_sector;
    int track, sector;  // where the data lies
  };
  const Case cases[] = {
      {3, 0x1A, 7, 10},  // cylinder 3, head 1
      {3, 0x25, 8, 5},   // cylinder 4, head 0
  };
  for (const Case& c : cases) {
    FsDisk disk(10);
    disk.sector(c.track, c.sector) = filled(512, 0x5A);
    Bytes e = FsDisk::entry("AT", "", 0, 0, 1);
    e[14] = c.cylinder;
    e[15] = c.head_sector;
    disk.set_entry(0, e);
    const Result r = run(disk.file());
    EXPECT_EQ(r.out, line("AT", c.track, c.sector, 0x200)) << c.track;
    EXPECT_EQ(r.err, "") << c.track;
    EXPECT_EQ(out_file("AT"), std::string(512, '\x5a')) << c.track;
  }
}

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Names the host would read as a path, or cannot create, fail with the
// failure line and create nothing. Backslash, colon and device names such as
// NUL are special only on Windows; elsewhere they are ordinary names and the
// file is written.
TEST_F(ToolTest, NamesThatAreNoPlainFileNameFail) {
  struct Case {
    const char* what;
    std::string name8, ext3, shown;
    bool refused;
  };
  const Case cases[] = {
      {"directory separator", "../ETC", "", "../ETC", true},
      {"separator in the extension", "X", "/..", "X./..", true},
      {"empty", "", "", "", true},
      {"dot", ".", "", ".", true},
      {"dot dot", "..", "", "..", true},
      {"backslash", "..\\X", "", "..\\X", kWindows},
      {"drive designator", "C:X", "", "C:X", kWindows},
      {"stream designator in the extension", "X", ":S", "X.:S", kWindows},
      {"console device", "CON", "", "CON", kWindows},
      {"null device, with an extension", "NUL", "TXT", "NUL.TXT", kWindows},
      {"serial port, in lower case", "com1", "", "com1", kWindows},
  };
  for (const Case& c : cases) {
    FsDisk disk(4);
    disk.add_file("OK", "", filled(512, 1));
    disk.set_entry(1, FsDisk::entry(c.name8, c.ext3, 2, 1, 1));
    const Result r = run(disk.file());
    EXPECT_EQ(r.out, line("OK", 2, 1, 0x200) + line(c.shown, 2, 1, 0x200)) << c.what;
    if (c.refused) {
      EXPECT_EQ(r.err, failed(c.shown)) << c.what;
      EXPECT_EQ(list_dir(work_ + "/FILE"), std::vector<std::string>{"OK"}) << c.what;
    } else {
      EXPECT_EQ(r.err, "") << c.what;
      std::vector<std::string> both{c.shown, "OK"};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(list_dir(work_ + "/FILE"), both) << c.what;
    }
    TearDown();
    SetUp();
  }
}

// A zero-filled directory area: every entry has an empty name.
TEST_F(ToolTest, EmptyNameFailureLineShowsTwelveSpaces) {
  D88File f;
  f.add_image(DiskImage());
  const Result r = run(f);
  std::string err;
  for (int i = 0; i < 64; ++i) {
    err += text("             : \x90\xd8\x82\xe8\x8fo\x82\xb5\x8e\xb8\x94s\n");
  }
  EXPECT_EQ(r.err, err);
  EXPECT_TRUE(list_dir(work_ + "/FILE").empty());
}

TEST_F(ToolTest, ExistingFileDirectoryKeepsItsOtherFiles) {
  ASSERT_TRUE(make_dir(work_ + "/FILE"));
  ASSERT_TRUE(write_file(work_ + "/FILE/MINE.TXT", "mine"));
  ASSERT_TRUE(write_file(work_ + "/FILE/GAME.BIN", "old"));
  const Result r = run(sample_disk().file());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out_file("MINE.TXT"), "mine");
  EXPECT_EQ(out_file("GAME.BIN").size(), 18U * 512);
}

// When FILE cannot be entered, nothing is written anywhere: the listing is
// printed and every entry fails.
TEST_F(ToolTest, FileInTheWayOfTheOutputDirectory) {
  ASSERT_TRUE(write_file(work_ + "/FILE", "not a directory"));
  ASSERT_TRUE(write_file(work_ + "/AUTOEXEC.BAS", "the user's own"));
  const Result r = run(sample_disk().file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 5 * line("AUTOEXEC.BAS", 2, 1, 0x200).size());
  EXPECT_EQ(r.err, failed("AUTOEXEC.BAS") + failed("MENU.BAS") + failed("README.TXT") +
                       failed("GAME.BIN") + failed("TITLE.PIC"));
  EXPECT_EQ(read_file(work_ + "/FILE"), "not a directory");
  EXPECT_EQ(read_file(work_ + "/AUTOEXEC.BAS"), "the user's own");
}

// Both streams into one file: each failure line follows its listing line.
TEST_F(ToolTest, FailureLinesFollowTheirListingLines) {
  FsDisk disk(4);
  disk.add_file("A", "", filled(512, 1));
  disk.set_entry(1, FsDisk::entry("B", "", 3, 1, 1));
  disk.add_file("C", "", filled(512, 1));
  disk.drop_sector(3, 1);
  const Result r = run(disk.file(), true);
  EXPECT_EQ(r.out,
            line("A", 2, 1, 0x200) + line("B", 3, 1, 0x200) + failed("B") + line("C", 2, 2, 0x200));
}

#ifndef _WIN32

// ------------------------------------------------ what already sits in FILE

// The mode of a file the tool makes: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A.BIN's bytes in the table below.
std::string a_bin() { return std::string(1024, '\xa5'); }

// Whatever sits in FILE under an entry's name, a link, a FIFO, a socket or
// an old file, the entry's data goes into a new regular file of that name:
// nothing is written through it, nothing outside FILE changes, and the run
// never waits on it. Only a file that already is the one the run would make
// is left as it is, time stamp and all: a regular file of one name with the
// entry's bytes and a new file's mode, that no other program has open for
// writing (it could change the file after the run).
TEST_F(ToolTest, AnEntryIsAlwaysANewRegularFile) {
  // Whether the test holds the thing open during the run, as another
  // program would.
  enum class Held { kNo, kForReading, kForWriting };
  struct Case {
    const char* what;
    // Puts the thing in FILE; false when the host cannot make it.
    bool (*make)(const std::string& trap, const std::string& outside);
    const char* name = "A.BIN";  // where it goes
    bool left = false;           // the same file afterwards, its time stamp kept
    Held held = Held::kNo;
  };
  const Case cases[] = {
      {"a symbolic link to a file outside",
       [](const std::string& t, const std::string&) {
         return symlink("../../outside/victim", t.c_str()) == 0;
       }},
      {"a dangling symbolic link",
       [](const std::string& t, const std::string&) {
         return symlink("../../outside/nothing", t.c_str()) == 0;
       }},
      {"a symbolic link to a directory outside",
       [](const std::string& t, const std::string&) {
         return symlink("../../outside", t.c_str()) == 0;
       }},
      {"a hard link to a file outside",
       [](const std::string& t, const std::string& o) {
         return link((o + "/victim").c_str(), t.c_str()) == 0;
       }},
      {"a FIFO",
       [](const std::string& t, const std::string&) { return mkfifo(t.c_str(), 0666) == 0; }},
      {"a socket",
       [](const std::string& t, const std::string&) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (t.size() >= sizeof address.sun_path) {
           return false;
         }
         memcpy(address.sun_path, t.c_str(), t.size() + 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound =
             fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         if (fd >= 0) {
           close(fd);
         }
         return bound;
       }},
      {"a plain old file",
       [](const std::string& t, const std::string&) { return write_file(t, "old"); }},
      // The link is B's own, not the file it leads to, which an earlier
      // entry wrote: B replaces the link and fails for no clash.
      {"a symbolic link to the file an earlier entry writes",
       [](const std::string& t, const std::string&) { return symlink("A.BIN", t.c_str()) == 0; },
       "B"},
      {"an earlier run's file, unchanged",
       [](const std::string& t, const std::string&) { return write_file(t, a_bin()); }, "A.BIN",
       true},
      {"an earlier run's file that differs in its last byte",
       [](const std::string& t, const std::string&) {
         return write_file(t, a_bin().substr(0, 1023) + "\xa4");
       }},
      {"an earlier run's file of another mode",
       [](const std::string& t, const std::string&) {
         return write_file(t, a_bin()) && chmod(t.c_str(), 0755) == 0;
       }},
      // The mode's set-user-ID bit too: a new file never has it.
      {"an earlier run's file of the entry's bytes, set-user-ID",
       [](const std::string& t, const std::string&) {
         return write_file(t, a_bin()) && chmod(t.c_str(), S_ISUID | new_file_mode()) == 0;
       }},
      {"an earlier run's file of the entry's bytes and one byte more",
       [](const std::string& t, const std::string&) { return write_file(t, a_bin() + "\xa5"); }},
      {"a symbolic link to a file outside of the entry's bytes",
       [](const std::string& t, const std::string& o) {
         return write_file(o + "/victim", a_bin()) &&
                symlink("../../outside/victim", t.c_str()) == 0;
       }},
      {"a hard link to a file outside of the entry's bytes",
       [](const std::string& t, const std::string& o) {
         return write_file(o + "/victim", a_bin()) && link((o + "/victim").c_str(), t.c_str()) == 0;
       }},
      {"an earlier run's file, unchanged, that another program has open for writing",
       [](const std::string& t, const std::string&) { return write_file(t, a_bin()); }, "A.BIN",
       false, Held::kForWriting},
      {"an earlier run's file, unchanged, that another program has open for reading",
       [](const std::string& t, const std::string&) { return write_file(t, a_bin()); }, "A.BIN",
       true, Held::kForReading},
  };
  FsDisk disk(4);
  disk.add_file("A", "BIN", filled(1024, 0xA5));
  disk.add_file("B", "", filled(512, 0x5B));
  for (const Case& c : cases) {
    const std::string outside = root_ + "/outside";
    const std::string victim = outside + "/victim";
    const std::string trap = work_ + "/FILE/" + c.name;
    ASSERT_TRUE(make_dir(outside));
    ASSERT_TRUE(write_file(victim, "victim's own"));
    ASSERT_TRUE(make_dir(work_ + "/FILE"));
    if (!c.make(trap, outside)) {
      ADD_FAILURE() << c.what << ": the host cannot make it";
      continue;
    }
    // A time stamp long past, which a file written now cannot have.
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, trap.c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0) << c.what;
    struct stat before {};
    ASSERT_EQ(lstat(trap.c_str(), &before), 0) << c.what;
    const std::string victim_before = read_file(victim);
    // O_NONBLOCK: a FIFO opens without a writer.
    const int held =
        c.held == Held::kNo
            ? -1
            : open(trap.c_str(), (c.held == Held::kForWriting ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
    ASSERT_EQ(held < 0, c.held == Held::kNo) << c.what;
    const Result r = run(disk.file());
    if (held >= 0) {
      close(held);
    }
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, line("A.BIN", 2, 1, 0x400) + line("B", 2, 3, 0x200)) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    struct stat st {};
    ASSERT_EQ(lstat(trap.c_str(), &st), 0) << c.what;
    // Before anything reads it back: reading a FIFO left in place would
    // block until the test's time runs out.
    ASSERT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_nlink, 1U) << c.what;
    EXPECT_EQ(st.st_ino == before.st_ino, c.left) << c.what << ": the same file as before";
    EXPECT_EQ(st.st_mtim.tv_sec == before.st_mtim.tv_sec, c.left)
        << c.what << ": the time stamp of before";
    EXPECT_EQ(st.st_mode & 07777, c.left ? before.st_mode & 07777 : new_file_mode()) << c.what;
    EXPECT_EQ(list_dir(work_ + "/FILE"), (std::vector<std::string>{"A.BIN", "B"})) << c.what;
    EXPECT_EQ(out_file("A.BIN"), a_bin()) << c.what;
    EXPECT_EQ(out_file("B"), std::string(512, '\x5b')) << c.what;
    EXPECT_EQ(list_dir(outside), std::vector<std::string>{"victim"}) << c.what;
    EXPECT_EQ(read_file(victim), victim_before) << c.what;
    TearDown();
    SetUp();
  }
}

// A directory under an entry's name is never removed: that entry fails. A
// file whose sectors cannot all be read leaves an old file of its name as it
// was, link or not, since nothing is replaced before a good read.
TEST_F(ToolTest, WhatCannotBeReplacedIsLeftAsItWas) {
  FsDisk disk(4);
  disk.add_file("A", "BIN", filled(512, 0xA5));
  disk.add_file("B", "", filled(512, 0x5B));
  disk.drop_sector(2, 2);
  ASSERT_TRUE(make_dir(root_ + "/outside"));
  ASSERT_TRUE(write_file(root_ + "/outside/victim", "victim's own"));
  ASSERT_TRUE(make_dir(work_ + "/FILE"));
  ASSERT_TRUE(make_dir(work_ + "/FILE/A.BIN"));
  ASSERT_TRUE(write_file(work_ + "/FILE/A.BIN/mine", "mine"));
  ASSERT_EQ(symlink("../../outside/victim", (work_ + "/FILE/B").c_str()), 0);
  const Result r = run(disk.file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("A.BIN", 2, 1, 0x200) + line("B", 2, 2, 0x200));
  EXPECT_EQ(r.err, failed("A.BIN") + failed("B"));
  // A.BIN's bytes were written whole, then found the directory in the way:
  // its temporary file is gone with it.
  EXPECT_EQ(list_dir(work_ + "/FILE"), (std::vector<std::string>{"A.BIN", "B"}));
  EXPECT_EQ(out_file("A.BIN/mine"), "mine");
  char target[64] = {};
  EXPECT_EQ(readlink((work_ + "/FILE/B").c_str(), target, sizeof target - 1), 20);
  EXPECT_EQ(read_file(root_ + "/outside/victim"), "victim's own");
}

// FILE itself may be a symbolic link to a directory, say on another disk:
// the files go there.
TEST_F(ToolTest, FileMayBeALinkToADirectory) {
  ASSERT_TRUE(make_dir(root_ + "/elsewhere"));
  ASSERT_EQ(symlink("../elsewhere", (work_ + "/FILE").c_str()), 0);
  FsDisk disk(4);
  disk.add_file("A", "", filled(512, 0xA5));
  const Result r = run(disk.file());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(root_ + "/elsewhere/A"), std::string(512, '\xa5'));
}

// The READMEs' recipe for renaming the Shift_JIS names in FILE to UTF-8, run
// as each README shows it, the English and the Japanese one.
TEST_F(ToolTest, ReadmeRenamesJapaneseNamesToUtf8) {
  FsDisk disk(4);
  disk.add_file("\x83Q\x81[\x83\x80", "BIN", filled(512, 1));     // ゲーム.BIN
  disk.add_file("\xc3\xbd\xc4", "TXT", filled(512, 2));           // ﾃｽﾄ.TXT
  disk.add_file("\x83\x5c\x83\x74\x83\x67", "", filled(512, 3));  // ソフト
  disk.add_file("PLAIN", "TXT", filled(512, 4));

  for (const char* readme : {"README.md", "README.ja.md"}) {
    SCOPED_TRACE(readme);
    ASSERT_TRUE(remove_tree(work_ + "/FILE"));
    ASSERT_EQ(run(disk.file()).err, "");

    Launch launch;
    launch.program = "/bin/sh";
    launch.args = {D88_SOURCE_DIR "/scripts/readme-recipe.sh", "utf8-names",
                   std::string(D88_SOURCE_DIR "/") + readme};
    launch.dir = work_;
    launch.out_path = root_ + "/recipe";
    launch.err_path = root_ + "/stderr";
    ASSERT_EQ(run_program(launch).status, 0) << read_file(launch.err_path);
    launch.args = {"-c", read_file(launch.out_path)};
    launch.out_path = root_ + "/stdout";
    ASSERT_EQ(run_program(launch).status, 0) << read_file(launch.err_path);

    EXPECT_EQ(list_dir(work_ + "/FILE"),
              (std::vector<std::string>{"PLAIN.TXT", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.BIN",
                                        "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88",
                                        "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84.TXT"}));
    EXPECT_EQ(out_file("\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88"), std::string(512, '\x03'));
  }
}

#endif

// ------------------------------------------- names and messages on a terminal

// Entry names as the disk stores them and as each kind of terminal shows
// them: converted to UTF-8, as stored (Shift_JIS), or as ASCII. Whatever
// forms no character, and every control, shows as '?'.
struct ShownNameCase {
  const char* what;
  const char* name8;   // the entry's name field
  const char* ext3;    // and its extension field
  const char* stored;  // the name, "NAME.EXT"
  const char* utf8;
  const char* shift_jis;
  const char* ascii;
};

const ShownNameCase kShownNames[] = {
    {"full-width katakana", "\x83Q\x81[\x83\x80", "BIN", "\x83Q\x81[\x83\x80.BIN",
     "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.BIN", "\x83Q\x81[\x83\x80.BIN", "?Q?[??.BIN"},
    {"half-width katakana", "\xb1\xb2\xb3", "TXT", "\xb1\xb2\xb3.TXT",
     "\xef\xbd\xb1\xef\xbd\xb2\xef\xbd\xb3.TXT", "\xb1\xb2\xb3.TXT", "???.TXT"},
    {"12 bytes, both widths", "\x83\x41\x83\x43\xb1\xb2\x41\x42", "\x83\x45Z",
     "\x83\x41\x83\x43\xb1\xb2\x41\x42.\x83\x45Z",
     "\xe3\x82\xa2\xe3\x82\xa4\xef\xbd\xb1\xef\xbd\xb2\x41\x42.\xe3\x82\xa6Z",
     "\x83\x41\x83\x43\xb1\xb2\x41\x42.\x83\x45Z", "?A?C??AB.?EZ"},
    {"ESC and BEL", "\x1b[2J\x07", "", "\x1b[2J\x07", "?[2J?", "?[2J?", "?[2J?"},
    {"a lone lead byte at the end", "ABC\x83", "", "ABC\x83", "ABC?", "ABC?", "ABC?"},
    {"a lead byte before the dot", "\x83\x41\x83", "DAT", "\x83\x41\x83.DAT", "\xe3\x82\xa2?.DAT",
     "\x83\x41?.DAT", "?A?.DAT"},
    // 0x80 forms no character for glibc and is the C1 control U+0080 for
    // Windows: '?' either way.
    {"DEL and 0x80", "A\x7f\x80", "", "A\x7f\x80", "A??", "A??", "A??"},
};

// A disk with one entry of each name, all at T2 R1, one unit long; with
// `readable` false that sector is missing and every extraction fails.
D88File shown_names_disk(bool readable) {
  FsDisk disk(4);
  int index = 0;
  for (const ShownNameCase& c : kShownNames) {
    disk.set_entry(index++, FsDisk::entry(c.name8, c.ext3, 2, 1, 1));
  }
  disk.sector(2, 1) = filled(512, 0x11);
  if (!readable) {
    disk.drop_sector(2, 1);
  }
  return disk.file();
}

// A shown name in its 12 columns: padded by its stored length, since a code
// page 932 character takes as many columns as it has bytes.
std::string padded(const std::string& shown, const std::string& stored) {
  return shown + std::string(12 - std::min<size_t>(stored.size(), 12), ' ');
}

// The two messages in UTF-8, for a terminal that takes it.
constexpr char kOpenFailedUtf8[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc\xe3\x83"
    "\x97"
    "\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n";
constexpr char kExtractFailedUtf8[] =
    " : \xe5\x88\x87\xe3\x82\x8a\xe5\x87\xba\xe3\x81\x97\xe5\xa4\xb1\xe6\x95\x97\n";
// The read-error lines in UTF-8: after a written file's name, and for
// directory sector 5.
constexpr char kReadErrorUtf8[] =
    " : \xe8\xaa\xad\xe3\x81\xbf\xe5\x8f\x96\xe3\x82\x8a\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc\xe3"
    "\x81\x82\xe3\x82\x8a\n";
constexpr char kDirectorySector5ErrorUtf8[] =
    "\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac\xe3\x82\xaf\xe3\x83\x88\xe3\x83\xaa : "
    "\xe3\x83\x88\xe3\x83"
    "\xa9\xe3\x83\x83\xe3\x82\xaf 0 \xe3\x81\xae\xe3\x82\xbb\xe3\x82\xaf\xe3\x82\xbf\xe3\x83\xbc 5 "
    "\xe3\x81\xab\xe8\xaa\xad\xe3\x81\xbf\xe5\x8f\x96\xe3\x82\x8a\xe3\x82\xa8\xe3\x83\xa9\xe3\x83"
    "\xbc\xe3\x81\x82\xe3\x82\x8a\n";

// The tail of every listing line of shown_names_disk.
const char kShownNamesTail[] = "  trk=2    sec= 1  size=  200\n";

#ifndef _WIN32

// Every locale variable, cleared; a case then sets the ones it names.
std::vector<std::pair<std::string, const char*>> locale_env(
    std::initializer_list<std::pair<std::string, const char*>> set) {
  std::vector<std::pair<std::string, const char*>> env = {
      {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", nullptr}};
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Whether the C library converts code page 932, the converter the tool opens
// to show names on a terminal. A C library without it gets names shown as on
// any other terminal, printable ASCII only. Debian's cross-compiler sysroots,
// under which the arm64 and s390x test runs start every program in qemu,
// ship no iconv modules: those runs check that fallback.
bool converts_code_page_932() {
  const iconv_t converter = iconv_open("UTF-8", "CP932");
  // iconv_open reports failure as (iconv_t)-1.
  if (reinterpret_cast<intptr_t>(converter) == -1) {
    static_cast<void>(
        printf("This C library has no code page 932 converter: names are "
               "expected in printable ASCII on every terminal.\n"));
    return false;
  }
  static_cast<void>(iconv_close(converter));
  return true;
}

// With standard error on a terminal, the messages are UTF-8 when the user's
// locale says so, else Shift_JIS; the listing on standard output, a file,
// never changes.
TEST_F(ToolTest, MessagesOnATerminalFollowTheLocaleCodeset) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const char*>> env;
    bool utf8;
  };
  const Case cases[] = {
      {"no locale set: C", locale_env({}), false},
      {"LANG", locale_env({{"LANG", "C.UTF-8"}}), true},
      {"LC_CTYPE over LANG", locale_env({{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}), true},
      {"LC_ALL over LC_CTYPE", locale_env({{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}}), false},
      {"an empty LC_ALL counts as unset", locale_env({{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}), true},
      {"a Shift_JIS locale", locale_env({{"LC_ALL", "ja_JP.SJIS"}}), false},
      {"a UTF-8 locale this host lacks", locale_env({{"LANG", "xx_XX.utf8"}}), true},
      {"an empty LC_ALL before a locale this host lacks",
       locale_env({{"LC_ALL", ""}, {"LANG", "xx_XX.utf8"}}), true},
      {"LC_ALL over LC_CTYPE, both lacking here",
       locale_env({{"LC_ALL", "xx_XX.SJIS"}, {"LC_CTYPE", "xx_XX.utf8"}}), false},
      {"LC_CTYPE over LANG, both lacking here",
       locale_env({{"LANG", "xx_XX.SJIS"}, {"LC_CTYPE", "xx_XX.utf8"}}), true},
  };
  FsDisk disk(4);
  disk.set_entry(0, FsDisk::entry("GAME", "BIN", 3, 1, 1));
  disk.drop_sector(3, 1);
  // A file and a directory sector that the dump read with an error.
  disk.set_entry(1, FsDisk::entry("ERR", "BIN", 2, 1, 1));
  disk.set_status(2, 1, 0xB0).set_status(0, 5, 0xB0);
  ASSERT_TRUE(disk.file().write(disk_));
  for (const Case& c : cases) {
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_on_terminal = true;
    launch.env = c.env;

    launch.args = {root_ + "/missing.d88"};
    RunResult r = run_program(launch);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.terminal, c.utf8 ? kOpenFailedUtf8 : open_failed()) << c.what;

    launch.args = {disk_};
    r = run_program(launch);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.terminal, (c.utf8 ? kDirectorySector5ErrorUtf8 : directory_error_line({5})) +
                              std::string("GAME.BIN    ") +
                              (c.utf8 ? kExtractFailedUtf8 : kExtractFailedShiftJis) +
                              "ERR.BIN     " + (c.utf8 ? kReadErrorUtf8 : kReadErrorShiftJis))
        << c.what;
    EXPECT_EQ(read_file(launch.out_path),
              line("GAME.BIN", 3, 1, 0x200) + line("ERR.BIN", 2, 1, 0x200))
        << c.what;
  }
}

// Pipes and files always get the defined Shift_JIS bytes, whatever the locale.
TEST_F(ToolTest, MessagesToAFileAreShiftJisInAUtf8Locale) {
  Launch launch;
  launch.program = D88EXTRACT_PATH;
  launch.args = {root_ + "/missing.d88"};
  launch.dir = work_;
  launch.out_path = root_ + "/stdout";
  launch.err_path = root_ + "/stderr";
  launch.env = locale_env({{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(run_program(launch).status, 1);
  EXPECT_EQ(read_file(launch.err_path), open_failed());
}

// FILE and the files in it get the modes of any new directory and file,
// 0777 and 0666 less the umask: no set-id or sticky bit.
TEST_F(ToolTest, ModesFollowTheUmask) {
  FsDisk disk(4);
  disk.add_file("A", "BIN", filled(512, 0xA5));
  const mode_t mask = umask(022);
  static_cast<void>(umask(mask));
  EXPECT_EQ(run(disk.file()).status, 0);
  struct stat st {};
  ASSERT_EQ(stat((work_ + "/FILE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
  ASSERT_EQ(stat((work_ + "/FILE/A.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// Compares `got` line by line with `expected`, one line for each name of
// kShownNames, and names the case of every line that differs.
void expect_name_lines(const std::string& got, const std::vector<std::string>& expected,
                       const std::string& where) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < got.size();) {
    const size_t end = std::min(got.find('\n', at), got.size() - 1) + 1;
    lines.push_back(got.substr(at, end - at));
    at = end;
  }
  ASSERT_EQ(lines.size(), expected.size()) << where << ":\n" << got;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << where << ": " << kShownNames[i].what;
  }
}

// A terminal shows each name for reading, in the encoding its locale names;
// the other stream, a file, gets the stored bytes, and so do the files in
// FILE. Each kind of terminal is tried with standard output on it, with
// standard error on it, and with both, as in an interactive run.
TEST_F(ToolTest, NamesOnATerminalFollowTheLocaleCodeset) {
  struct Locale {
    const char* what;
    std::vector<std::pair<std::string, const char*>> env;
    const char* ShownNameCase::*shown;
    const char* failed_suffix;
  };
  const bool converts = converts_code_page_932();
  const Locale locales[] = {
      {"UTF-8", locale_env({{"LANG", "C.UTF-8"}}),
       converts ? &ShownNameCase::utf8 : &ShownNameCase::ascii, kExtractFailedUtf8},
      // Named, not installed: the name's codeset decides.
      {"Shift_JIS", locale_env({{"LC_ALL", "ja_JP.SJIS"}}),
       converts ? &ShownNameCase::shift_jis : &ShownNameCase::ascii, kExtractFailedShiftJis},
      {"C", locale_env({{"LC_ALL", "C"}}), &ShownNameCase::ascii, kExtractFailedShiftJis},
  };
  const std::string unreadable_disk = root_ + "/unreadable.d88";
  ASSERT_TRUE(shown_names_disk(false).write(unreadable_disk));
  ASSERT_TRUE(shown_names_disk(true).write(disk_));
  std::vector<std::string> stored_listing;
  std::vector<std::string> stored_failures;
  std::vector<std::string> stored_names;
  for (const ShownNameCase& c : kShownNames) {
    stored_listing.push_back(line(c.stored, 2, 1, 0x200));
    stored_failures.push_back(failed(c.stored));
    stored_names.emplace_back(c.stored);
  }
  std::sort(stored_names.begin(), stored_names.end());

  for (const Locale& l : locales) {
    std::vector<std::string> shown_listing;
    std::vector<std::string> shown_failures;
    for (const ShownNameCase& c : kShownNames) {
      shown_listing.push_back(padded(c.*l.shown, c.stored) + kShownNamesTail);
      shown_failures.push_back(padded(c.*l.shown, c.stored) + l.failed_suffix);
    }
    const std::string what = l.what;
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_path = root_ + "/stderr";
    launch.env = l.env;

    launch.args = {unreadable_disk};
    launch.out_on_terminal = true;
    RunResult r = run_program(launch);
    EXPECT_EQ(r.status, 0) << what;
    expect_name_lines(r.terminal, shown_listing, what + ", standard output on the terminal");
    expect_name_lines(read_file(launch.err_path), stored_failures, what + ", standard error");

    launch.out_on_terminal = false;
    launch.err_on_terminal = true;
    r = run_program(launch);
    EXPECT_EQ(r.status, 0) << what;
    expect_name_lines(r.terminal, shown_failures, what + ", standard error on the terminal");
    expect_name_lines(read_file(launch.out_path), stored_listing, what + ", standard output");

    launch.args = {disk_};
    launch.out_on_terminal = true;
    r = run_program(launch);
    EXPECT_EQ(r.status, 0) << what;
    expect_name_lines(r.terminal, shown_listing, what + ", both streams on the terminal");
    EXPECT_EQ(list_dir(work_ + "/FILE"), stored_names) << what;
  }
}

// The codeset in a locale name counts however it is spelled; an installed
// locale reports its own (ja_JP.SJIS as "SHIFT_JIS") through the same check.
TEST_F(ToolTest, ShiftJisCodesetInAnySpelling) {
  struct Case {
    const char* locale;
    bool shift_jis;
  };
  const Case cases[] = {
      {"ja_JP.SJIS", true},
      {"ja_JP.Shift_JIS", true},
      {"ja_JP.shift-jis", true},
      {"ja_JP.CP932", true},
      {"ja_JP.WINDOWS-31J", true},
      {"ja_JP.ms932@euro", true},
      {"ja_JP.eucJP", false},
      {"ja_JP", false},
      {"ja_JP.SJISX", false},
      {"ja_JP.WINDOWS-31J-EXTENDED", false},  // longer than any codeset known
  };
  const ShownNameCase& name = kShownNames[0];  // full-width katakana
  const char* shown_on_shift_jis = converts_code_page_932() ? name.shift_jis : name.ascii;
  FsDisk disk(4);
  disk.set_entry(0, FsDisk::entry(name.name8, name.ext3, 2, 1, 1));
  ASSERT_TRUE(disk.file().write(disk_));
  for (const Case& c : cases) {
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.args = {disk_};
    launch.dir = work_;
    launch.err_path = root_ + "/stderr";
    launch.out_on_terminal = true;
    launch.env = locale_env({{"LC_ALL", c.locale}});
    EXPECT_EQ(run_program(launch).terminal,
              padded(c.shift_jis ? shown_on_shift_jis : name.ascii, name.stored) + kShownNamesTail)
        << c.locale;
  }
}

#endif

#ifdef _WIN32

// Whether `console`, the rows of a console screen buffer, shows the UTF-8
// text `utf8` ("\n" ending each row) as its characters, and no C1 control.
::testing::AssertionResult console_shows(const std::wstring& console, const std::string& utf8) {
  const std::wstring decoded = widen(utf8);
  if (console != decoded) {
    return ::testing::AssertionFailure()
           << "the console shows " << ::testing::PrintToString(console) << "\nexpected "
           << ::testing::PrintToString(decoded);
  }
  for (const wchar_t c : console) {
    if (c >= 0x80 && c <= 0x9F) {
      return ::testing::AssertionFailure() << "the console shows a C1 control";
    }
  }
  return ::testing::AssertionSuccess();
}

// The names in directory `path` (UTF-8) as Windows holds them, in UTF-8,
// sorted; Wine keeps them as these UTF-8 bytes on the Linux side.
std::vector<std::string> list_dir_unicode(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((widen(path) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(narrow(name));
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// The whole file at `path` (UTF-8).
std::string read_file_unicode(const std::string& path) {
  FILE* f = _wfopen(widen(path).c_str(), L"rb");
  std::string bytes;
  if (f == nullptr) {
    return bytes;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.append(buffer, got);
  }
  fclose(f);
  return bytes;
}

// Entry names are code page 932 text: FILE gets each as its characters,
// whatever the system's code page (CTest runs this on code pages 1252 and
// 932), and a container whose path holds Japanese opens. A byte that forms
// no character becomes U+FFFD; a name Windows never allows fails.
TEST_F(ToolTest, JapaneseNamesOnWindows) {
  const char* expected_code_page = getenv("D88_EXPECT_ANSI_CODE_PAGE");
  if (expected_code_page != nullptr) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(atoi(expected_code_page)));
  }
  struct Case {
    const char* what;
    std::string name8, ext3;
    const char* file;  // UTF-8; null: the failure line and no file
  };
  const Case cases[] = {
      {"full-width katakana", "\x83Q\x81[\x83\x80", "BIN",
       "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.BIN"},
      {"half-width katakana", "\xc3\xbd\xc4", "TXT", "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84.TXT"},
      {"0x5C as a trail byte", "\x83\x5c\x83\x74\x83\x67", "DAT",
       "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.DAT"},
      {"a kanji with 0x5C, no extension", "\x95\x5c\x8e\xa6", "", "\xe8\xa1\xa8\xe7\xa4\xba"},
      {"a lone lead byte at the end", "ABC\x83", "", "ABC\xef\xbf\xbd"},
      {"a lead byte before the dot", "\x83\x41\x83", "DAT", "\xe3\x82\xa2\xef\xbf\xbd.DAT"},
      {"a wildcard", "A*B", "TXT", nullptr},
      {"a pipe", "A|B", "", nullptr},
      {"a control character", "A\x01", "", nullptr},
  };
  FsDisk disk(4);
  uint8_t fill = 0x40;
  for (const Case& c : cases) {
    disk.add_file(c.name8, c.ext3, filled(512, fill++));
  }
  ASSERT_TRUE(disk.file().write(disk_));
  const std::string container = root_ + "/\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf.d88";
  ASSERT_TRUE(MoveFileW(widen(disk_).c_str(), widen(container).c_str()));
  const Result r = run_args({container});
  EXPECT_EQ(r.status, 0);
  std::string listing;
  std::string failures;
  std::vector<std::string> files;
  int sector = 1;
  for (const Case& c : cases) {
    const std::string stored = c.name8 + (c.ext3.empty() ? "" : "." + c.ext3);
    listing += line(stored, 2, sector++, 0x200);
    if (c.file == nullptr) {
      failures += failed(stored);
    } else {
      files.emplace_back(c.file);
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(r.out, listing);
  EXPECT_EQ(r.err, failures);
  EXPECT_EQ(list_dir_unicode(work_ + "/FILE"), files);
  fill = 0x40;
  for (const Case& c : cases) {
    if (c.file != nullptr) {
      EXPECT_EQ(read_file_unicode(work_ + "/FILE/" + c.file),
                std::string(512, static_cast<char>(fill)))
          << c.what;
    }
    ++fill;
  }
}

// ------------------------------------------ names Windows reads as another

// Bytes as a redirected stream of the Windows program carries them: only
// the line's own end becomes CR LF, a 0x0A inside a name stays as stored.
std::string crlf_line(const std::string& s) { return s.substr(0, s.size() - 1) + "\r\n"; }

// The data of entry `index` in the tables below: 512 bytes of one value.
std::string entry_data(int index) { return std::string(512, static_cast<char>('a' + index)); }

// `path` (UTF-8, either separator) as an extended-length path, which the
// wide API takes beyond MAX_PATH.
std::wstring extended(const std::string& path) {
  std::wstring wide = L"\\\\?\\" + widen(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// Removes every file in `dir` by its exact name. A file the tool should not
// have made, such as "AB.", is beyond the runtime's removal, which would
// then try for ever.
void remove_files_exactly(const std::string& dir) {
  for (const std::string& name : list_dir_unicode(dir)) {
    const std::wstring path = extended(dir + "/" + name);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}

// What the test does to the first file in FILE while the tool runs.
enum class OldFile {
  kLeft,               // nothing
  kReadOnly,           // the read-only attribute (and so is a second file no entry names)
  kHeld,               // open in the test, without delete sharing (an editor)
  kHeldSharingDelete,  // open with delete sharing (a virus scanner, the indexer)
  kReadOnlyAndHeld,    // the read-only attribute, and open without delete sharing
  kHeldForWriting,     // open for writing, without delete sharing
  kHardLinked,         // a second name, LINK.BIN, made for it
  kHidden,             // the hidden attribute
};

// What became of the first file in FILE: unlooked at, left as it was (the
// same file, its time stamp kept), or replaced by a new file.
enum class FirstFile { kAny, kLeft, kNew };

struct WindowsNameCase {
  const char* what;
  // FILE's files before the run, ASCII names.
  std::vector<std::pair<std::string, std::string>> before;
  // Each entry's name and extension fields; an empty name takes the 8.3
  // short name Windows gave the first file before the run.
  std::vector<std::pair<std::string, std::string>> entries;
  // For each entry: 'x' when it gets the failure line, '.' when written.
  std::string fails;
  // FILE's files after the run, by their UTF-8 names, and their bytes.
  std::vector<std::pair<std::string, std::string>> after;
  OldFile old_file = OldFile::kLeft;
  bool made_by_the_run = false;  // FILE is not there before the run
  FirstFile first_file = FirstFile::kAny;
  bool one_data = false;  // every entry holds entry_data(0)
};

// What the test looks at in a file: its number, last write time, count of
// names and attributes.
struct FileFacts {
  uint64_t index = 0;
  uint64_t written = 0;
  DWORD links = 0;
  DWORD attributes = 0;
};

FileFacts facts_of(const std::string& path) {
  FileFacts facts;
  const HANDLE file = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
    facts.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow;
    facts.written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32U) |
                    info.ftLastWriteTime.dwLowDateTime;
    facts.links = info.nNumberOfLinks;
    facts.attributes = info.dwFileAttributes;
  }
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  return facts;
}

// Sets the last write time of `path` to one long past, which a file
// written now cannot have.
bool write_time_long_ago(const std::string& path) {
  const HANDLE file = CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const uint64_t long_ago = 126227808000000000ULL;  // 2001-01-01, in 100 ns since 1601
  FILETIME time{static_cast<DWORD>(long_ago), static_cast<DWORD>(long_ago >> 32U)};
  const bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
  CloseHandle(file);
  return set;
}

// The 8.3 short name of `path` (UTF-8) as Windows made it, in ASCII.
std::string short_name_of(const std::string& path) {
  wchar_t short_path[MAX_PATH];
  const DWORD length = GetShortPathNameW(widen(path).c_str(), short_path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return "";
  }
  const std::string full = narrow(short_path);
  return full.substr(full.find_last_of("\\/") + 1);
}

// Names that Windows reads as another file's (a short name, another case,
// trailing dots, one character of two encodings, bytes that form no
// character), old files Windows will not simply replace, and a stored LF.
// No entry ever takes another file: it gets the failure line, and the other
// file keeps its bytes. CTest runs this on code pages 1252 and 932.
TEST_F(ToolTest, NamesThatReachAnotherFileOnWindows) {
  const char* expected_code_page = getenv("D88_EXPECT_ANSI_CODE_PAGE");
  if (expected_code_page != nullptr) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(atoi(expected_code_page)));
  }
  const std::string kinu = "\xe7\xba\x8a";         // 纊, U+7E8A, stored as 0xED40 or 0xFA5C
  const std::string undecodable = "\xef\xbf\xbd";  // U+FFFD
  const WindowsNameCase cases[] = {
      {"a user's file by its short name",
       {{"LongFileName.txt", "user's"}},
       {{"", ""}},
       "x",
       {{"LongFileName.txt", "user's"}}},
      {"trailing dots", {}, {{"AB.", ""}, {"AB", ""}, {"CD", "."}}, "x.x", {{"AB", entry_data(1)}}},
      {"an earlier entry in another case",
       {},
       {{"readme", "txt"}, {"README", "TXT"}},
       ".x",
       {{"readme.txt", entry_data(0)}}},
      // There the names are taken without looking first: a rename that
      // leaves a taken name alone finds the clash.
      {"an earlier entry in another case, in a FILE the run makes",
       {},
       {{"readme", "txt"}, {"README", "TXT"}},
       ".x",
       {{"readme.txt", entry_data(0)}},
       OldFile::kLeft,
       true},
      {"a user's file in another case",
       {{"notes.txt", "user's"}},
       {{"NOTES", "TXT"}},
       "x",
       {{"notes.txt", "user's"}}},
      {"one character, two encodings",
       {},
       {{"\xed\x40", "TXT"}, {"\xfa\x5c", "TXT"}},
       ".x",
       {{kinu + ".TXT", entry_data(0)}}},
      {"bytes that form no character",
       {},
       {{"X\x81", ""}, {"X\xfd", ""}},
       ".x",
       {{"X" + undecodable, entry_data(0)}}},
      {"the same stored name twice",
       {},
       {{"X\x81", ""}, {"X\x81", ""}},
       "..",
       {{"X" + undecodable, entry_data(1)}}},
      {"a read-only old file",
       {{"RO.BIN", "old"}, {"KEEP.TXT", "mine"}},
       {{"RO", "BIN"}},
       ".",
       {{"KEEP.TXT", "mine"}, {"RO.BIN", entry_data(0)}},
       OldFile::kReadOnly},
      // The attribute cleared for the replace is put back when it fails.
      {"a read-only old file held open",
       {{"RO.BIN", "old"}},
       {{"RO", "BIN"}},
       "x",
       {{"RO.BIN", "old"}},
       OldFile::kReadOnlyAndHeld},
      {"an old file held open",
       {{"HELD.BIN", "old"}},
       {{"HELD", "BIN"}, {"NEXT", ""}},
       "x.",
       {{"HELD.BIN", "old"}, {"NEXT", entry_data(1)}},
       OldFile::kHeld},
      // Wine, like Windows' classic rename, will not replace a file that is
      // open; the point is that it is not lost once the other program lets go.
      {"an old file held open with delete sharing",
       {{"HELD.BIN", "old"}},
       {{"HELD", "BIN"}},
       "x",
       {{"HELD.BIN", "old"}},
       OldFile::kHeldSharingDelete},
      {"a stored LF", {}, {{"A\nB", ""}, {"C", ""}}, "x.", {{"C", entry_data(1)}}},
      // An old file that is already what the run would write is left as it
      // is; any other is written anew.
      {"an old file of the entry's very bytes",
       {{"SAME.BIN", entry_data(0)}},
       {{"SAME", "BIN"}},
       ".",
       {{"SAME.BIN", entry_data(0)}},
       OldFile::kLeft,
       false,
       FirstFile::kLeft},
      {"an old file that differs in its last byte",
       {{"SAME.BIN", entry_data(0).substr(0, 511) + "b"}},
       {{"SAME", "BIN"}},
       ".",
       {{"SAME.BIN", entry_data(0)}},
       OldFile::kLeft,
       false,
       FirstFile::kNew},
      {"a read-only old file of the entry's very bytes",
       {{"RO.BIN", entry_data(0)}},
       {{"RO", "BIN"}},
       ".",
       {{"RO.BIN", entry_data(0)}},
       OldFile::kReadOnly,
       false,
       FirstFile::kNew},
      // A new file is not hidden: the entry's file is written anew.
      {"a hidden old file of the entry's very bytes",
       {{"HIDDEN.BIN", entry_data(0)}},
       {{"HIDDEN", "BIN"}},
       ".",
       {{"HIDDEN.BIN", entry_data(0)}},
       OldFile::kHidden,
       false,
       FirstFile::kNew},
      {"a hard link to a file of the entry's very bytes",
       {{"KEEP.TXT", entry_data(0)}},
       {{"LINK", "BIN"}},
       ".",
       {{"KEEP.TXT", entry_data(0)}, {"LINK.BIN", entry_data(0)}},
       OldFile::kHardLinked},
      // Another program reads it: it stays, and the entry needs no replace.
      {"an old file of the entry's very bytes held open",
       {{"HELD.BIN", entry_data(0)}},
       {{"HELD", "BIN"}},
       ".",
       {{"HELD.BIN", entry_data(0)}},
       OldFile::kHeld,
       false,
       FirstFile::kLeft},
      // Another program may still change it: it is not taken as the
      // entry's file, and cannot be replaced.
      {"an old file of the entry's very bytes open for writing",
       {{"HELD.BIN", entry_data(0)}},
       {{"HELD", "BIN"}},
       "x",
       {{"HELD.BIN", entry_data(0)}},
       OldFile::kHeldForWriting,
       false,
       FirstFile::kLeft},
      {"a user's file in another case, of the entry's very bytes",
       {{"notes.txt", entry_data(0)}},
       {{"NOTES", "TXT"}},
       "x",
       {{"notes.txt", entry_data(0)}}},
      {"a user's file by its short name, of the entry's very bytes",
       {{"LongFileName.txt", entry_data(0)}},
       {{"", ""}},
       "x",
       {{"LongFileName.txt", entry_data(0)}}},
      {"one character, two encodings, the same bytes",
       {},
       {{"\xed\x40", "TXT"}, {"\xfa\x5c", "TXT"}},
       ".x",
       {{kinu + ".TXT", entry_data(0)}},
       OldFile::kLeft,
       false,
       FirstFile::kAny,
       true},
  };
  for (const WindowsNameCase& c : cases) {
    const std::string dir = work_ + "/FILE";
    if (!c.made_by_the_run) {
      ASSERT_TRUE(make_dir(dir));
    }
    for (const auto& [name, bytes] : c.before) {
      ASSERT_TRUE(write_file(dir + "/" + name, bytes)) << c.what;
    }
    FsDisk disk(4);
    std::string listing;
    std::string failures;
    int sector = 1;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      std::string name8 = c.entries[i].first;
      std::string ext3 = c.entries[i].second;
      if (name8.empty()) {
        const std::string alias = short_name_of(dir + "/" + c.before[0].first);
        const size_t dot = alias.find('.');
        ASSERT_FALSE(alias.empty()) << c.what << ": no short name";
        name8 = alias.substr(0, dot);
        ext3 = dot == std::string::npos ? "" : alias.substr(dot + 1);
      }
      disk.add_file(name8, ext3, filled(512, static_cast<uint8_t>('a' + (c.one_data ? 0 : i))));
      const std::string stored = name8 + (ext3.empty() ? "" : "." + ext3);
      listing += crlf_line(listing_line(stored, 2, sector++, 0x200));
      if (c.fails[i] == 'x') {
        failures += crlf_line(failure_line(stored));
      }
    }
    const std::wstring first = c.before.empty() ? L"" : widen(dir + "/" + c.before[0].first);
    FileFacts first_before;
    if (c.first_file != FirstFile::kAny) {
      ASSERT_TRUE(write_time_long_ago(dir + "/" + c.before[0].first)) << c.what;
      first_before = facts_of(dir + "/" + c.before[0].first);
    }
    if (c.old_file == OldFile::kHidden) {
      ASSERT_TRUE(SetFileAttributesW(first.c_str(), FILE_ATTRIBUTE_HIDDEN)) << c.what;
      ASSERT_NE(GetFileAttributesW(first.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U) << c.what;
    }
    if (c.old_file == OldFile::kHardLinked) {
      ASSERT_TRUE(CreateHardLinkW(widen(dir + "/LINK.BIN").c_str(), first.c_str(), nullptr))
          << c.what;
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    const bool read_only =
        c.old_file == OldFile::kReadOnly || c.old_file == OldFile::kReadOnlyAndHeld;
    if (read_only) {
      for (const auto& [name, bytes] : c.before) {
        ASSERT_TRUE(SetFileAttributesW(widen(dir + "/" + name).c_str(), FILE_ATTRIBUTE_READONLY));
      }
    }
    if (c.old_file == OldFile::kHeld || c.old_file == OldFile::kHeldSharingDelete ||
        c.old_file == OldFile::kReadOnlyAndHeld || c.old_file == OldFile::kHeldForWriting) {
      const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE |
                            (c.old_file == OldFile::kHeldSharingDelete ? FILE_SHARE_DELETE : 0);
      const DWORD access = c.old_file == OldFile::kHeldForWriting ? GENERIC_WRITE : GENERIC_READ;
      held = CreateFileW(first.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.what;
    }
    const Result r = run(disk.file());
    if (held != INVALID_HANDLE_VALUE) {
      CloseHandle(held);
    }
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, listing) << c.what;
    EXPECT_EQ(r.err, failures) << c.what;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_EQ(read_file_unicode(dir + "/" + name), bytes) << c.what << ": " << name;
      // The tool makes no file of two names, nor leaves one as an entry's.
      EXPECT_EQ(facts_of(dir + "/" + name).links, 1U) << c.what << ": " << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list_dir_unicode(dir), names) << c.what;
    if (c.first_file != FirstFile::kAny) {
      const FileFacts first_after = facts_of(dir + "/" + c.before[0].first);
      const bool left = c.first_file == FirstFile::kLeft;
      EXPECT_EQ(first_after.index == first_before.index, left) << c.what << ": the same file";
      EXPECT_EQ(first_after.written == first_before.written, left) << c.what << ": its time";
      if (!left) {
        EXPECT_EQ(first_after.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0U)
            << c.what;
      }
    }
    if (read_only) {
      // Only a file replaced lost the attribute: it is a new file. Every
      // other keeps it.
      for (const auto& [name, bytes] : c.before) {
        const bool replaced = c.first_file == FirstFile::kNew && name == c.before[0].first;
        if (!replaced && std::find(c.after.begin(), c.after.end(), std::make_pair(name, bytes)) !=
                             c.after.end()) {
          const std::wstring kept = widen(dir + "/" + name);
          EXPECT_NE(GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_READONLY, 0U)
              << c.what << ": " << name;
        }
      }
    }
    remove_files_exactly(dir);
    TearDown();
    SetUp();
  }
}

// A directory under an entry's name stays, with what it holds, and that
// entry fails; the file written for it is removed, and the next entry is
// written as usual.
TEST_F(ToolTest, ADirectoryUnderTheNameStaysOnWindows) {
  const std::string dir = work_ + "/FILE";
  ASSERT_TRUE(make_dir(dir));
  ASSERT_TRUE(make_dir(dir + "/A.BIN"));
  ASSERT_TRUE(write_file(dir + "/A.BIN/mine", "mine"));
  FsDisk disk(4);
  disk.add_file("A", "BIN", filled(512, 0xA5));
  disk.add_file("B", "", filled(512, 0x5B));
  const Result r = run(disk.file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("A.BIN", 2, 1, 0x200) + line("B", 2, 2, 0x200));
  EXPECT_EQ(r.err, failed("A.BIN"));
  EXPECT_EQ(list_dir_unicode(dir), (std::vector<std::string>{"A.BIN", "B"}));
  EXPECT_EQ(read_file(dir + "/A.BIN/mine"), "mine");
  EXPECT_EQ(read_file(dir + "/B"), std::string(512, '\x5b'));
}

// The count and every argument come from the Unicode command line, and so
// does the program's name in the usage line. The C runtime's own argv is
// built in the system's code page: there a Japanese program name becomes
// "???" (or Shift_JIS bytes on code page 932), and a full-width quote may
// become '"' and split an argument. Wine's runtime splits the Unicode line
// itself, so only the first case can fail under Wine.
TEST_F(ToolTest, CommandLineFromTheUnicodeLineOnWindows) {
  const std::string tool_name = "\xe3\x83\x84\xe3\x83\xbc\xe3\x83\xab";  // ツール
  const std::string tool = root_ + "/" + tool_name + ".exe";
  ASSERT_TRUE(CopyFileW(widen(D88EXTRACT_PATH).c_str(), widen(tool).c_str(), TRUE));
  Launch launch;
  launch.program = tool;
  launch.dir = work_;
  launch.out_path = root_ + "/stdout";
  launch.err_path = root_ + "/stderr";
  EXPECT_EQ(run_program(launch).status, 1);
  EXPECT_EQ(read_file(launch.err_path), "Usage: " + tool_name + " [d88file]\r\n");

  // x＂ y＂.d88: one argument with full-width quotes and a space.
  const std::string quoted = root_ + "/x\xef\xbc\x82 y\xef\xbc\x82.d88";
  FsDisk disk(4);
  disk.add_file("A", "", filled(512, 1));
  ASSERT_TRUE(disk.file().write(disk_));
  ASSERT_TRUE(MoveFileW(widen(disk_).c_str(), widen(quoted).c_str()));
  const Result r = run_args({quoted});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("A", 2, 1, 0x200));
  EXPECT_EQ(r.err, "");
}

// The program carries an application manifest that declares it
// longPathAware, without which Windows holds it to MAX_PATH whatever the
// registry says.
TEST_F(ToolTest, TheProgramIsLongPathAware) {
  const HMODULE program = LoadLibraryExW(widen(D88EXTRACT_PATH).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  // Resource 1 of type RT_MANIFEST is the one Windows reads at start-up.
  const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const HGLOBAL loaded = LoadResource(program, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  const std::string manifest(bytes, SizeofResource(program, found));
  FreeLibrary(program);
  const size_t setting = manifest.find("<longPathAware");
  ASSERT_NE(setting, std::string::npos) << manifest;
  EXPECT_EQ(manifest.find(">true</longPathAware>", setting), manifest.find('>', setting))
      << manifest;
  EXPECT_NE(manifest.find("http://schemas.microsoft.com/SMI/2016/WindowsSettings"),
            std::string::npos);
}

// From a folder just short of MAX_PATH (260 characters), where the
// relative paths of FILE's files are longer, every file is written, and a
// container deeper still opens: the program reaches them by "\\?\" paths.
// Wine has no MAX_PATH limit, so this shows that such paths are made right,
// not that Windows would refuse the others.
TEST_F(ToolTest, DeepFoldersOnWindows) {
  constexpr size_t kStartingFolderLength = 250;  // Windows starts no program deeper
  std::string start = work_;
  while (start.size() < kStartingFolderLength) {
    start += "/" + std::string(std::min<size_t>(40, kStartingFolderLength - start.size()), 'd');
    ASSERT_TRUE(CreateDirectoryW(extended(start).c_str(), nullptr)) << start.size();
  }
  const std::string deeper = start + "/" + std::string(60, 'e');
  ASSERT_TRUE(CreateDirectoryW(extended(deeper).c_str(), nullptr));
  FsDisk disk(4);
  disk.add_file("GAME", "BIN", filled(512, 0x47));
  disk.add_file("README", "TXT", filled(512, 0x52));
  const std::string container = deeper + "/disk.d88";
  ASSERT_TRUE(disk.file().write(disk_));
  ASSERT_TRUE(MoveFileW(widen(disk_).c_str(), extended(container).c_str()));
  Launch launch;
  launch.program = D88EXTRACT_PATH;
  launch.args = {container};
  launch.dir = start;
  launch.out_path = root_ + "/stdout";
  launch.err_path = root_ + "/stderr";
  EXPECT_EQ(run_program(launch).status, 0);
  EXPECT_EQ(read_file(launch.err_path), "");
  EXPECT_EQ(list_dir_unicode(start + "/FILE"),
            (std::vector<std::string>{"GAME.BIN", "README.TXT"}));
  EXPECT_EQ(read_file_unicode(start + "/FILE/README.TXT"), std::string(512, '\x52'));
  // The runtime's removal, behind TearDown, takes no path this long.
  for (const char* name : {"/FILE/GAME.BIN", "/FILE/README.TXT"}) {
    EXPECT_TRUE(DeleteFileW(extended(start + name).c_str()));
  }
  EXPECT_TRUE(DeleteFileW(extended(container).c_str()));
  EXPECT_TRUE(RemoveDirectoryW(extended(deeper).c_str()));
}

// Wine keeps no streams: what a Windows program writes to
// "disk.d88:Zone.Identifier" becomes a file of that name beside the disk,
// and the volume reports no named streams. The tool then adds no mark, and
// FILE holds the entries' files alone, as for a container without a mark.
TEST_F(ToolTest, NoDownloadMarkWhereTheVolumeHasNoStreams) {
  FsDisk disk(4);
  disk.add_file("RUN", "BAT", filled(512, 0x52));
  ASSERT_TRUE(disk.file().write(disk_));
  const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\n";
  ASSERT_TRUE(write_file(disk_ + ":Zone.Identifier", mark));
  const Result r = run_args({disk_});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir_unicode(work_ + "/FILE"), std::vector<std::string>{"RUN.BAT"});
}

// The console code pages of the common Windows installations: US, Western
// Europe, Japan, and UTF-8. A console gets text as characters, so what it
// shows is the same on every one. Under Wine a program has a console only
// on a terminal, so CTest runs the console tests once more under script(1),
// with D88_EXPECT_CONSOLE set (tests/CMakeLists.txt).
const unsigned kConsoleCodePages[] = {437, 1252, 932, 65001};

// The open failure message reads as Japanese on every console.
TEST_F(ToolTest, MessagesOnAConsoleAreJapaneseText) {
  if (!has_console()) {
    ASSERT_EQ(getenv("D88_EXPECT_CONSOLE"), nullptr) << "this run was meant to have a console";
    GTEST_SKIP() << "no console";
  }
  for (const unsigned code_page : kConsoleCodePages) {
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.args = {root_ + "/missing.d88"};
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_on_terminal = true;
    launch.console_code_page = code_page;
    const RunResult r = run_program(launch);
    EXPECT_EQ(r.status, 1) << code_page;
    EXPECT_TRUE(console_shows(r.console, kOpenFailedUtf8)) << "code page " << code_page;
  }
}

// The usage line names the program as the Unicode command line does, and a
// console shows that name as its characters on every code page.
TEST_F(ToolTest, UsageLineOnAConsoleShowsTheProgramName) {
  if (!has_console()) {
    ASSERT_EQ(getenv("D88_EXPECT_CONSOLE"), nullptr) << "this run was meant to have a console";
    GTEST_SKIP() << "no console";
  }
  const std::string tool_name = "\xe3\x83\x84\xe3\x83\xbc\xe3\x83\xab";  // ツール
  const std::string tool = root_ + "/" + tool_name + ".exe";
  ASSERT_TRUE(CopyFileW(widen(D88EXTRACT_PATH).c_str(), widen(tool).c_str(), TRUE));
  for (const unsigned code_page : kConsoleCodePages) {
    Launch launch;
    launch.program = tool;
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_on_terminal = true;
    launch.console_code_page = code_page;
    const RunResult r = run_program(launch);
    EXPECT_EQ(r.status, 1) << code_page;
    EXPECT_TRUE(console_shows(r.console, "Usage: " + tool_name + " [d88file]\n"))
        << "code page " << code_page;
  }
}

// A console shows each name as its code page 932 characters, with '?' for
// controls and bytes that form no character, on every code page; the other
// stream, a file, gets the stored bytes.
TEST_F(ToolTest, NamesOnAConsoleAreTheirCharacters) {
  if (!has_console()) {
    ASSERT_EQ(getenv("D88_EXPECT_CONSOLE"), nullptr) << "this run was meant to have a console";
    GTEST_SKIP() << "no console";
  }
  ASSERT_TRUE(shown_names_disk(false).write(disk_));
  std::string stored_listing;
  std::string stored_failures;
  std::string shown_listing;
  std::string shown_failures;
  for (const ShownNameCase& c : kShownNames) {
    stored_listing += line(c.stored, 2, 1, 0x200);
    stored_failures += failed(c.stored);
    shown_listing += padded(c.utf8, c.stored) + kShownNamesTail;
    shown_failures += padded(c.utf8, c.stored) + kExtractFailedUtf8;
  }
  for (const unsigned code_page : kConsoleCodePages) {
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.args = {disk_};
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_path = root_ + "/stderr";
    launch.console_code_page = code_page;

    launch.out_on_terminal = true;
    RunResult r = run_program(launch);
    EXPECT_EQ(r.status, 0) << code_page;
    EXPECT_TRUE(console_shows(r.console, shown_listing))
        << code_page << ": standard output on the console";
    EXPECT_EQ(read_file(launch.err_path), stored_failures) << code_page;

    launch.out_on_terminal = false;
    launch.err_on_terminal = true;
    r = run_program(launch);
    EXPECT_EQ(r.status, 0) << code_page;
    EXPECT_TRUE(console_shows(r.console, shown_failures))
        << code_page << ": standard error on the console";
    EXPECT_EQ(read_file(launch.out_path), stored_listing) << code_page;
  }
}

#endif

}  // namespace
