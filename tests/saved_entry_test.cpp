// Tests of the browser edition's saved entries: one entry's file written
// again after the tool's run, in-process, on built images.
#include "saved_entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "d88_builder.h"
#include "extract.h"
#include "host.h"

namespace {

namespace fs = std::filesystem;

// A file's bytes, or nothing when there is no such file.
Bytes bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Sectors padded with zeros, as the tool writes a file of whole sectors.
Bytes padded(Bytes data) {
  data.resize((data.size() + 511) / 512 * 512, 0);
  return data;
}

// The tool has run on a disk in a fresh directory, which is the working
// directory while a test runs.
class SavedEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("d88saved");
    ASSERT_FALSE(dir_.empty());
    here_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(here_);
    remove_tree(dir_);
  }
  void run_on(const FsDisk& disk) {
    ASSERT_TRUE(disk.file().write(dir_ + "/disk.d88"));
    std::string path = dir_ + "/disk.d88";
    char program[] = "d88extract";
    char* argv[] = {program, path.data(), nullptr};
    EXPECT_EQ(run_d88extract(2, argv), 0);
    static_cast<void>(fflush(stdout));
  }

  std::string dir_;
  fs::path here_;
};

// Three entries of one name, a file with a missing sector, a name that is a
// path: the earlier entries of the name keep their own bytes.
FsDisk reused_names_disk() {
  FsDisk disk;
  disk.add_file("SAME", "DAT", pattern(700, 0x10));     // 0: track 2 R 1, 2
  disk.add_file("OTHER", "BIN", pattern(512, 0x20));    // 1: R 3
  disk.add_file("SAME", "DAT", pattern(512, 0x30));     // 2: R 4
  disk.add_file("BROKEN", "BIN", pattern(1024, 0x40));  // 3: R 5, 6
  disk.add_file("SAME", "DAT", pattern(1536, 0x50));    // 4: R 7 to 9
  disk.add_file("DIR/FILE", "TXT", pattern(10, 0x60));  // 5: R 10
  disk.drop_sector(2, 6);
  return disk;
}

TEST_F(SavedEntryTest, EachEntryOfAReusedNameGetsItsOwnBytes) {
  run_on(reused_names_disk());
  struct Case {
    const char* what;
    int index;
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"the first of three entries of one name", 0, "SAME.DAT", padded(pattern(700, 0x10))},
      {"the second of them", 2, "SAME.DAT", padded(pattern(512, 0x30))},
      {"the last of them, which FILE holds too", 4, "SAME.DAT", padded(pattern(1536, 0x50))},
      {"an entry of a name used once", 1, "OTHER.BIN", padded(pattern(512, 0x20))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string directory = "saved" + std::to_string(c.index);
    ASSERT_TRUE(save_entry_into(c.index, directory.c_str()));
    EXPECT_EQ(bytes_of(fs::path(directory) / c.name), c.data);
    EXPECT_EQ(fs::current_path(), fs::path(dir_)) << "the working directory stays";
  }
  // FILE keeps what the run wrote: the last entry's file.
  EXPECT_EQ(bytes_of("FILE/SAME.DAT"), padded(pattern(1536, 0x50)));
  // A second save into the same directory writes the file again.
  ASSERT_TRUE(save_entry_into(0, "saved4"));
  EXPECT_EQ(bytes_of("saved4/SAME.DAT"), padded(pattern(700, 0x10)));
}

TEST_F(SavedEntryTest, WhatCannotBeSavedLeavesNothing) {
  run_on(reused_names_disk());
  struct Case {
    const char* what;
    int index;
    const char* directory;
  };
  const Case cases[] = {
      {"a file with a missing sector", 3, "out"}, {"a name that is a path", 5, "out"},
      {"an entry past the end mark", 6, "out"},   {"a negative entry number", -1, "out"},
      {"an empty directory name", 1, ""},         {"the working directory itself", 1, "."},
      {"the directory above it", 1, ".."},        {"a path of two directories", 1, "out/deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(save_entry_into(c.index, c.directory));
    EXPECT_EQ(fs::current_path(), fs::path(dir_));
    EXPECT_FALSE(fs::exists("OTHER.BIN"));
    EXPECT_FALSE(fs::exists("../OTHER.BIN"));
    if (fs::exists("out")) {
      EXPECT_TRUE(fs::is_empty("out")) << "no file, whole or in part, is left";
    }
  }
}

}  // namespace
