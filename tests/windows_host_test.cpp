// In-process tests of the Windows host layer: what a caller that runs the
// tool more than once in one process relies on.
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "d88_builder.h"
#include "expected_output.h"
#include "extract.h"
#include "host.h"
#include "windows_seam.h"

namespace {

// The host keeps the output directory as a full path of its own; once the
// run has left it, the next run starts again from the process's working
// directory, wherever that is now, and writes its files there.
TEST(WindowsHostTest, EachRunWritesBesideTheWorkingDirectoryOfItsTime) {
  const auto here = std::filesystem::current_path();
  std::string dirs[2];
  for (int i = 0; i < 2; ++i) {
    dirs[i] = make_temp_dir("d88host");
    ASSERT_FALSE(dirs[i].empty());
    FsDisk disk(4);
    disk.add_file("RUN" + std::to_string(i), "", filled(512, static_cast<uint8_t>('0' + i)));
    std::string image = dirs[i] + "/disk.d88";
    ASSERT_TRUE(disk.file().write(image));
    std::filesystem::current_path(dirs[i]);
    char program[] = "d88extract";
    char* argv[] = {program, image.data(), nullptr};
    EXPECT_EQ(run_d88extract(2, argv), 0);
    std::filesystem::current_path(here);
  }
  // The tool keeps its container open; Windows removes no open file.
  g_image.open(nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list_dir(dirs[i] + "/FILE"), std::vector<std::string>{"RUN" + std::to_string(i)});
    EXPECT_TRUE(remove_tree(dirs[i]));
  }
}

// How many mark copies the test's copy has been asked for.
int g_mark_copies = 0;

// A download mark that cannot be copied fails its file, as any other write
// would: the entry gets its failure line, and neither its name nor the
// temporary file stays. Wine keeps no streams, so the first copy is made
// to fail in place of the host's own.
TEST(WindowsHostTest, AMarkThatCannotBeCopiedFailsTheFile) {
  const auto here = std::filesystem::current_path();
  const std::string dir = make_temp_dir("d88host");
  ASSERT_FALSE(dir.empty());
  FsDisk disk(4);
  disk.add_file("RUN", "BAT", filled(512, 'r'));
  disk.add_file("DATA", "", filled(512, 'd'));
  std::string image = dir + "/disk.d88";
  ASSERT_TRUE(disk.file().write(image));
  const std::string errors = dir + "/stderr";
  FILE* err = fopen(errors.c_str(), "wb");
  ASSERT_NE(err, nullptr);
  // Standard error goes to the file for the run, then back.
  static_cast<void>(fflush(stderr));
  const int saved_err = _dup(_fileno(stderr));
  ASSERT_EQ(_dup2(_fileno(err), _fileno(stderr)), 0);
  const auto host_copy = g_copy_mark;
  g_mark_copies = 0;
  g_copy_mark = [](const wchar_t*, void*) { return ++g_mark_copies > 1; };
  std::filesystem::current_path(dir);
  char program[] = "d88extract";
  char* argv[] = {program, image.data(), nullptr};
  EXPECT_EQ(run_d88extract(2, argv), 0);
  std::filesystem::current_path(here);
  g_copy_mark = host_copy;
  static_cast<void>(fflush(stderr));
  static_cast<void>(_dup2(saved_err, _fileno(stderr)));
  static_cast<void>(_close(saved_err));
  static_cast<void>(fclose(err));
  // The tool keeps its container open; Windows removes no open file.
  g_image.open(nullptr);
  EXPECT_EQ(g_mark_copies, 2);
  EXPECT_EQ(read_file(errors), text(failure_line("RUN.BAT")));
  EXPECT_EQ(list_dir(dir + "/FILE"), std::vector<std::string>{"DATA"});
  EXPECT_TRUE(remove_tree(dir));
}

}  // namespace
