// In-process tests of the Windows host layer: what a caller that runs the
// tool more than once in one process relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "d88_builder.h"
#include "extract.h"
#include "host.h"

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

}  // namespace
