// End-to-end tests: the built d88extract runs as a user would run it, in a
// fresh working directory, on containers from the test-image builder; its
// standard output, standard error and exit status are compared byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "sample_disk.h"

namespace {

// The two Japanese messages, as the Shift_JIS bytes they are defined as.
const std::string kOpenFailed =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"
    "\xf1.\n";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/d88extract_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    root_ = dir_template;
    work_ = root_ + "/work";
    disk_ = root_ + "/disk.d88";
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }

  // Runs d88extract with `args` in the working directory.
  Result run_args(const std::vector<std::string>& args) {
    const std::string out_path = root_ + "/stdout";
    const std::string err_path = root_ + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work_.c_str()) != 0) {
        _exit(127);
      }
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(127);
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>("d88extract"));
      for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
      }
      argv.push_back(nullptr);
      execv(D88EXTRACT_PATH, argv.data());
      _exit(127);
    }
    Result r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
  }

  // Writes `file` and runs d88extract on it.
  Result run(const D88File& file) {
    EXPECT_TRUE(file.write(disk_));
    return run_args({disk_});
  }

  // The names in the working directory.
  std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") {
          names.push_back(n);
        }
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
  std::string work_;
  std::string disk_;
};

// The listing line of an entry.
std::string line(const std::string& name, int track, int sector, unsigned size) {
  char buf[300];
  snprintf(buf, sizeof buf, "%-12s  trk=%-3d  sec=%2d  size=%5x\n", name.c_str(), track, sector,
           size);
  return buf;
}

// -------------------------------------------------------------- command line

TEST_F(ToolTest, WrongNumberOfArgumentsPrintsUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.d88", "b.d88"}}) {
    const Result r = run_args(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Usage: d88extract [d88file]\n");
    EXPECT_TRUE(listing(work_).empty());
  }
}

TEST_F(ToolTest, ContainerThatCannotBeOpened) {
  for (const std::string& path : {root_ + "/missing.d88", root_}) {
    const Result r = run_args({path});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(r.err, kOpenFailed) << path;
    EXPECT_TRUE(listing(work_).empty()) << path;
  }
}

// ------------------------------------------------------------------- listing

TEST_F(ToolTest, ListsTheSampleDisk) {
  const Result r = run(sample_disk().file());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "AUTOEXEC.BAS  trk=2    sec= 1  size=  200\n"
            "MENU.BAS      trk=2    sec= 2  size=  200\n"
            "README.TXT    trk=2    sec= 3  size=  200\n"
            "GAME.BIN      trk=2    sec= 4  size= 2400\n"
            "TITLE.PIC     trk=3    sec= 7  size=  600\n");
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
      {"seven letters, no extension", raw("PROGRAM    ", 1, 2, 0x01),
       line("PROGRAM", 4, 1, 0x200)},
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
  EXPECT_EQ(line("ABCDEFGH", 4, 1, 0x2400), "ABCDEFGH      trk=4    sec= 1  size= 2400\n");
  FsDisk disk(8);
  disk.set_entry(0, FsDisk::entry("ABCDEFGH", "", 4, 1, 18));
  EXPECT_EQ(run(disk.file()).out, "ABCDEFGH      trk=4    sec= 1  size= 2400\n");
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

}  // namespace
