// Fault tests on Linux: the built d88extract runs with tests/fault_inject.c
// preloaded, which makes one C library call fail as a sick host makes it
// fail, and on a real, full tmpfs. Each case checks the listing, the failure
// lines, the exit status, the exact contents of FILE, and that nothing
// outside FILE changed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"
#include "expected_output.h"
#include "host.h"

namespace {

std::string failed(const std::string& name) { return failure_line(name); }

std::string line(const std::string& name, int track, int sector, unsigned size) {
  return listing_line(name, track, sector, size);
}

// One file of the test disk, where it lies and what it holds.
struct DiskFile {
  const char* name8;
  const char* ext3;
  const char* stored;  // the name, "NAME.EXT"
  const char* ascii;   // the name as a terminal without a converter shows it
  int track, sector, units;
  uint8_t seed;  // of its bytes' pattern
  std::string bytes() const {
    const Bytes b = pattern(static_cast<size_t>(units) * 512, seed);
    return {b.begin(), b.end()};
  }
};

// A disk of a few files. The first two lie on track 2, near the directory,
// so that the read that brings in the directory brings them in too. MAP.DAT
// spans ten tracks from track 40, more than the reader keeps of the file at
// a time, and takes two reads; END.DAT lies on track 80 and takes one more.
// TAIL.DAT is the sector after MAP.DAT's last, on a track that MAP.DAT's
// run has already looked through, so that only its data is read, once
// more, after END.DAT's. A clean run reads the container 8 times, each
// after a seek: the image header, the probe for a second image, the header
// again at the selection, the directory's stretch, MAP.DAT's two, END.DAT's
// and TAIL.DAT's.
const DiskFile kFiles[] = {
    {"README", "TXT", "README.TXT", "README.TXT", 2, 1, 2, 0x10},
    {"\x83Q\x81[\x83\x80", "BIN", "\x83Q\x81[\x83\x80.BIN", "?Q?[??.BIN", 2, 3, 3, 0x20},
    {"MAP", "DAT", "MAP.DAT", "MAP.DAT", 40, 1, 149, 0x30},
    {"END", "DAT", "END.DAT", "END.DAT", 80, 1, 1, 0x40},
    {"TAIL", "DAT", "TAIL.DAT", "TAIL.DAT", 49, 15, 1, 0x50},
};
constexpr int kFileCount = 5;

FsDisk test_disk() {
  FsDisk disk(90);
  for (int i = 0; i < kFileCount; ++i) {
    const DiskFile& f = kFiles[i];
    disk.set_entry(i, FsDisk::entry(f.name8, f.ext3, f.track, f.sector, f.units));
    const std::string data = f.bytes();
    int t = f.track;
    int r = f.sector;
    for (int u = 0; u < f.units; ++u, ++r) {
      if (r > FsDisk::kSectorsPerTrack) {
        r = 1;
        ++t;
      }
      disk.sector(t, r) = Bytes(data.begin() + u * 512, data.begin() + (u + 1) * 512);
    }
  }
  return disk;
}

std::string test_listing() {
  std::string out;
  for (const DiskFile& f : kFiles) {
    out += line(f.stored, f.track, f.sector, static_cast<unsigned>(f.units * 512));
  }
  return out;
}

// Which call fails, the Nth ("N") or the Nth and every later one ("N+"),
// with which errno; `mode` limits the count to streams opened with that
// mode prefix, and `keep` lets that many bytes through before a write fails.
// With `run`, the call does not fail: that shell command runs just before
// it, with the call's path as $1, as another program at work in FILE.
struct Fault {
  const char* call;
  const char* at;
  const char* error;
  const char* mode = "";
  const char* keep = "0";
  const char* run = "";
};

// ASAN_OPTIONS for a run of a tool built with AddressSanitizer: whatever
// options this run has, then `more`.
std::string asan_options(const char* more) {
  std::string options;
  if (const char* given = getenv("ASAN_OPTIONS"); given != nullptr && given[0] != '\0') {
    options = given;
    options += ':';
  }
  options += more;
  return options;
}

// A tool built with AddressSanitizer would refuse a preloaded library ahead
// of its runtime (it checks the link order when its runtime is a shared
// library); the check is turned off.
constexpr char kPreloadAsanOptions[] = "verify_asan_link_order=0";

// The environment that loads the library with `fault`.
std::vector<std::pair<std::string, std::string>> fault_env(const Fault& fault) {
  const std::string asan = asan_options(kPreloadAsanOptions);
  return {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"D88_FAULT_CALL", fault.call},
          {"D88_FAULT_AT", fault.at},        {"D88_FAULT_ERRNO", fault.error},
          {"D88_FAULT_MODE", fault.mode},    {"D88_FAULT_KEEP", fault.keep},
          {"D88_FAULT_RUN", fault.run},      {"ASAN_OPTIONS", asan}};
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("d88fault_test");
    ASSERT_FALSE(root_.empty());
    work_ = root_ + "/work";
    disk_ = root_ + "/disk.d88";
    ASSERT_TRUE(make_dir(work_));
  }
  void TearDown() override { ASSERT_TRUE(remove_tree(root_)); }

  // What the working directory holds besides FILE, and the names beside it.
  std::map<std::string, std::string> outside_file() {
    std::map<std::string, std::string> s;
    for (const std::string& name : list_dir(work_)) {
      if (name != "FILE") {
        s["work/" + name] = is_dir(work_ + "/" + name) ? "<dir>" : read_file(work_ + "/" + name);
      }
    }
    for (const std::string& name : list_dir(root_)) {
      if (name != "work" && name != "stdout" && name != "stderr") {
        s[name] = "";
      }
    }
    return s;
  }

  // The files in FILE and their bytes; nullopt when there is no FILE.
  std::optional<std::map<std::string, std::string>> file_contents() {
    if (!is_dir(work_ + "/FILE")) {
      return std::nullopt;
    }
    std::map<std::string, std::string> files;
    for (const std::string& name : list_dir(work_ + "/FILE")) {
      files[name] = read_file(work_ + "/FILE/" + name);
    }
    return files;
  }

  // Runs the built tool on the test disk with `fault` injected, and `more`
  // in its environment, and returns its exit status; what it printed is then in printed_out() and
  // printed_err().
  int run_with(const Fault& fault,
               const std::vector<std::pair<std::string, std::string>>& more = {}) {
    Launch launch = launch_of(D88EXTRACT_PATH, {disk_});
    auto env = fault_env(fault);
    env.insert(env.end(), more.begin(), more.end());
    for (const auto& [name, value] : env) {
      launch.env.emplace_back(name, value.c_str());
    }
    return run_program(launch).status;
  }
  // How to run `program` with `args` in the working directory, with what it
  // prints left for printed_out() and printed_err().
  Launch launch_of(const std::string& program, std::vector<std::string> args) {
    Launch launch;
    launch.program = program;
    launch.args = std::move(args);
    launch.dir = work_;
    launch.out_path = root_ + "/stdout";
    launch.err_path = root_ + "/stderr";
    return launch;
  }
  std::string printed_out() { return read_file(root_ + "/stdout"); }
  std::string printed_err() { return read_file(root_ + "/stderr"); }

  std::string root_;
  std::string work_;
  std::string disk_;
};

// Whether `name` is that of a run's temporary file; no entry's name starts
// with a dot and this word.
bool is_temporary_name(const std::string& name) { return name.rfind(".d88extract-", 0) == 0; }

// An entry's file reaches its name only whole. When creating the temporary
// file, a write, the close, the look at the name or the rename fails, that
// entry gets its failure line, no temporary file is left, and its name holds
// what it held before: an earlier run's file, or nothing.
TEST_F(FaultTest, AFailingEntryLeavesItsNameAsItWas) {
  struct Row {
    const char* what;
    Fault fault;
    std::vector<int> failing;
  };
  const Row rows[] = {
      {"the temporary file cannot be created", {"fopen", "2", "EACCES", "w"}, {1}},
      {"the disk fills up inside MAP.DAT", {"fwrite", "3", "ENOSPC", "w", "5000"}, {2}},
      {"the disk is full from the third file on", {"fwrite", "3+", "ENOSPC", "w"}, {2, 3, 4}},
      {"a write fails with an I/O error", {"fwrite", "1", "EIO", "w", "512"}, {0}},
      // The bytes reached the file; only the close reported the error.
      {"a close fails", {"fclose", "2", "EIO", "w"}, {1}},
      {"a rename fails", {"rename", "4", "EIO"}, {3}},
      {"the temporary file is on another device", {"rename", "1+", "EXDEV"}, {0, 1, 2, 3, 4}},
      // The first look, over an earlier run, asks whether the name already
      // holds the file; the second, failing here, is the one before replacing.
      {"the name cannot be looked at", {"lstat", "2", "EACCES"}, {0}},
  };
  ASSERT_TRUE(test_disk().file().write(disk_));
  // A FILE that an earlier run filled, and one that this run makes.
  for (const bool earlier_run : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (earlier_run ? ", over an earlier run" : ", fresh"));
      ASSERT_TRUE(remove_tree(work_) && make_dir(work_));
      std::map<std::string, std::string> expected;
      if (earlier_run) {
        ASSERT_TRUE(make_dir(work_ + "/FILE"));
        for (const DiskFile& f : kFiles) {
          const std::string old = std::string("older ") + f.stored;
          ASSERT_TRUE(write_file(work_ + "/FILE/" + f.stored, old));
          expected[f.stored] = old;
        }
      }
      std::string err;
      for (int i = 0; i < kFileCount; ++i) {
        if (std::find(row.failing.begin(), row.failing.end(), i) != row.failing.end()) {
          err += failed(kFiles[i].stored);
        } else {
          expected[kFiles[i].stored] = kFiles[i].bytes();
        }
      }
      const bool looks_at_names = std::string(row.fault.call) == "lstat";
      EXPECT_EQ(run_with(row.fault), 0);
      EXPECT_EQ(printed_out(), test_listing());
      // A fresh FILE is never looked at, so nothing fails there.
      EXPECT_EQ(printed_err(), looks_at_names && !earlier_run ? "" : err);
      if (!(looks_at_names && !earlier_run)) {
        EXPECT_EQ(file_contents(), expected);
      }
    }
  }
}

TEST_F(FaultTest, FaultsOfTheHost) {
  // What the run prints: the disk's listing and the failure lines of the
  // failing entries; nothing but the message that the container cannot be
  // opened; or, when no image header can be read, the 64 empty entries of a
  // zero directory, each with its failure line.
  enum class Printed { kListing, kCannotOpen, kNoImage };
  struct Row {
    const char* what;
    Fault fault;
    Printed printed;
    std::vector<int> failing;  // entries with a failure line, in order
    // The entries whose whole files FILE holds afterwards; nullopt when
    // FILE is not there.
    std::optional<std::vector<int>> file;
  };
  using Files = std::vector<int>;
  const Row rows[] = {
      {"the container cannot be opened",
       {"fopen", "1", "EACCES", "r"},
       Printed::kCannotOpen,
       {},
       std::nullopt},
      {"FILE cannot be made",
       {"mkdir", "1", "EACCES"},
       Printed::kListing,
       {0, 1, 2, 3, 4},
       std::nullopt},
      {"FILE cannot be entered",
       {"chdir", "1", "EACCES"},
       Printed::kListing,
       {0, 1, 2, 3, 4},
       Files{}},
      {"the container's reads fail from halfway through the run",
       {"fread", "5+", "EIO", "r"},
       Printed::kListing,
       {2, 3, 4},
       Files{0, 1}},
      {"one read fails in the middle of MAP.DAT",
       {"fread", "6", "EIO", "r"},
       Printed::kListing,
       {2},
       Files{0, 1, 3, 4}},
      {"a seek fails at the start of MAP.DAT",
       {"fseeko", "5", "EIO", "r"},
       Printed::kListing,
       {2},
       Files{0, 1, 3, 4}},
      // The stream stays where END.DAT's read left it; what lies there is
      // no part of TAIL.DAT.
      {"a seek fails before TAIL.DAT's data is read again",
       {"fseeko", "8", "EIO", "r"},
       Printed::kListing,
       {4},
       Files{0, 1, 2, 3}},
      // So fails renaming without replacing on a file system that cannot,
      // and glibc turns an old kernel's ENOSYS into it: the tool looks at
      // each name first instead.
      {"the file system cannot rename without replacing",
       {"renameat2", "1+", "EINVAL"},
       Printed::kListing,
       {},
       Files{0, 1, 2, 3, 4}},
      // As when the container is a pipe: no header can be sought, so the
      // disk reads as empty, whatever the stream would deliver in order.
      {"the container cannot seek at all",
       {"fseeko", "1+", "ESPIPE", "r"},
       Printed::kNoImage,
       {},
       Files{}},
  };
  ASSERT_TRUE(test_disk().file().write(disk_));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(remove_tree(work_) && make_dir(work_));
    const auto before = outside_file();
    EXPECT_EQ(run_with(row.fault), row.printed == Printed::kCannotOpen ? 1 : 0);

    std::string out;
    std::string err;
    switch (row.printed) {
      case Printed::kListing:
        out = test_listing();
        for (const int i : row.failing) {
          err += failed(kFiles[i].stored);
        }
        break;
      case Printed::kCannotOpen:
        err = kOpenFailedShiftJis;
        break;
      case Printed::kNoImage:
        for (int i = 0; i < 64; ++i) {
          out += line("", 0, 0, 0);
          err += failed("");
        }
        break;
    }
    EXPECT_EQ(printed_out(), out);
    EXPECT_EQ(printed_err(), err);
    const auto files = file_contents();
    ASSERT_EQ(files.has_value(), row.file.has_value()) << "FILE there or not";
    if (row.file) {
      std::vector<std::string> names;
      for (const int i : *row.file) {
        names.emplace_back(kFiles[i].stored);
        const auto got = files->find(kFiles[i].stored);
        EXPECT_TRUE(got != files->end() && got->second == kFiles[i].bytes())
            << kFiles[i].stored << ": expected its whole file";
      }
      std::sort(names.begin(), names.end());
      std::vector<std::string> listed;
      for (const auto& [name, bytes] : *files) {
        listed.push_back(name);
      }
      EXPECT_EQ(listed, names);
    }
    EXPECT_EQ(outside_file(), before) << "the run changed something outside FILE";
  }
}

// What FILE holds under temporary names, sorted: a symbolic link as
// "-> TARGET", any other file as its bytes.
std::vector<std::string> under_temporary_names(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_dir(dir)) {
    if (!is_temporary_name(name)) {
      continue;
    }
    std::string path = dir + "/";
    path += name;
    char target[256] = {};
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    found.push_back(length >= 0 ? "-> " + std::string(target, static_cast<size_t>(length))
                                : read_file(path));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Another program at work in FILE, acting just before one of the tool's
// calls. What it puts there is never the tool's: nothing is written through
// it or removed, and the temporary file takes another name. Nor is an entry
// refused for a file that only used to be another entry's.
TEST_F(FaultTest, AnotherProgramAtWorkInFile) {
  struct Row {
    const char* what;
    bool earlier_run;
    Fault fault;  // which call the other program comes before, and what it runs
    // Entry names that end up holding the other program's bytes.
    std::map<std::string, std::string> replaced;
    std::vector<std::string> left;       // under temporary names, as above
    std::vector<std::string> gone = {};  // entry names the other program took away
  };
  const Row rows[] = {
      {"a symbolic link planted under the temporary file's name",
       false,
       {"fopen", "2", "", "w", "0", "ln -s ../../planted \"$1\""},
       {},
       {"-> ../../planted"}},
      {"another run's temporary file under the same name",
       false,
       {"fopen", "2", "", "w", "0", "printf 'another run' > \"$1\""},
       {},
       {"another run"}},
      // As when another run replaces README.TXT and the host gives the
      // number of its old file to a new one that is then named END.DAT: the
      // identity the run took of README.TXT no longer tells what it wrote.
      {"an earlier entry's file moved to a later entry's name",
       true,
       {"fopen", "4", "", "w", "0", "mv README.TXT END.DAT && printf 'another run' > README.TXT"},
       {{"README.TXT", "another run"}},
       {}},
      // The file under README.TXT is no longer the one the run wrote, so
      // END.DAT, which leads to it too, may replace its name.
      {"another program's file under an earlier entry's name and a later one's",
       true,
       {"fopen", "4", "", "w", "0",
        "printf 'another run' > OTHER && mv OTHER README.TXT && ln -f README.TXT END.DAT"},
       {{"README.TXT", "another run"}},
       {}},
      // The run looked at README.TXT earlier; the name now finds nothing, so
      // the file under END.DAT is no longer that entry's, whatever the run
      // once took it for.
      {"an earlier entry's file moved onto a later entry's name",
       true,
       {"fopen", "4", "", "w", "0", "mv README.TXT END.DAT"},
       {},
       {},
       {"README.TXT"}},
  };
  ASSERT_TRUE(test_disk().file().write(disk_));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(remove_tree(work_) && make_dir(work_));
    if (row.earlier_run) {
      ASSERT_TRUE(make_dir(work_ + "/FILE"));
      for (const DiskFile& f : kFiles) {
        ASSERT_TRUE(write_file(work_ + "/FILE/" + f.stored, "older"));
      }
    }
    const auto before = outside_file();
    EXPECT_EQ(run_with(row.fault), 0);
    EXPECT_EQ(printed_out(), test_listing());
    EXPECT_EQ(printed_err(), "");
    std::map<std::string, std::string> expected;
    for (const DiskFile& f : kFiles) {
      expected[f.stored] = f.bytes();
    }
    for (const auto& [name, bytes] : row.replaced) {
      expected[name] = bytes;
    }
    for (const std::string& name : row.gone) {
      expected.erase(name);
    }
    auto files = file_contents();
    ASSERT_TRUE(files.has_value());
    for (auto it = files->begin(); it != files->end();) {
      it = is_temporary_name(it->first) ? files->erase(it) : std::next(it);
    }
    EXPECT_EQ(*files, expected);
    EXPECT_EQ(under_temporary_names(work_ + "/FILE"), row.left);
    EXPECT_EQ(outside_file(), before) << "the run changed something outside FILE";
  }
}

// Over an earlier run's files, each file is looked at by name and then
// opened to be compared; another program may link the file to a second name
// in between. The file the run opens then is one name of two, which a new
// file never is, so it is written anew, and the other name keeps the old.
TEST_F(FaultTest, AFileLinkedBetweenTheLookAndTheCompareIsWrittenAnew) {
  ASSERT_TRUE(test_disk().file().write(disk_));
  ASSERT_EQ(run_program(launch_of(D88EXTRACT_PATH, {disk_})).status, 0);
  // Before every open of a name of the tool's, the first time only: a link
  // to it beside FILE.
  EXPECT_EQ(
      run_with({"open", "1+", "", "", "0",
                "case \"$1\" in .d88extract-*) ;; *) ln \"$1\" ../KEEP 2>/dev/null ;; esac; true"}),
      0);
  EXPECT_EQ(printed_err(), "");
  ASSERT_TRUE(path_exists(work_ + "/KEEP")) << "the compare opened no file";
  std::map<std::string, std::string> expected;
  for (const DiskFile& f : kFiles) {
    expected[f.stored] = f.bytes();
  }
  EXPECT_EQ(file_contents(), expected);
  for (const DiskFile& f : kFiles) {
    struct stat st {};
    ASSERT_EQ(lstat((work_ + "/FILE/" + f.stored).c_str(), &st), 0) << f.stored;
    EXPECT_EQ(st.st_nlink, 1U) << f.stored << " is still one name of two";
  }
}

// Interrupted runs. strace stops the tool at its Nth call of one system
// call and sends it a signal there, for every N in turn until a run gets
// through. The run starts over the whole files of an earlier run, or into a
// fresh FILE; after each signal, every entry's name holds either its earlier
// bytes (or nothing, when fresh) or the whole new file.
// - SIGKILL, as when the machine runs out of memory: nothing can clean up,
//   and FILE holds at most one other file, the temporary file;
// - SIGINT, as Ctrl-C: the temporary file is removed, and the run ends by
//   SIGINT, as a shell expects.
class InterruptTest : public FaultTest {
 protected:
  // Fills FILE with an earlier run's files, or leaves the working directory
  // without FILE. Each earlier file is as long as the new one and differs
  // only in its last byte, so that the run reads it through before it
  // replaces it, and is interrupted there too.
  void start(bool earlier_run) {
    ASSERT_TRUE(remove_tree(work_) && make_dir(work_));
    if (earlier_run) {
      ASSERT_TRUE(make_dir(work_ + "/FILE"));
      for (const DiskFile& f : kFiles) {
        ASSERT_TRUE(write_file(work_ + "/FILE/" + f.stored, older(f)));
      }
    }
  }
  static std::string older(const DiskFile& f) {
    std::string bytes = f.bytes();
    bytes.back() = static_cast<char>(~bytes.back());
    return bytes;
  }

  // Runs the tool under strace, which sends `signal_name` at the calls of
  // `call` that `when` picks: "N" the Nth, "N+" the Nth and every later one.
  // The tool starts with the `ignored` signals ignored, and with `fault`
  // injected when one is given.
  RunResult run_interrupted(const char* call, const char* signal_name, const std::string& when,
                            const std::vector<int>& ignored = {}, const Fault* fault = nullptr) {
    std::vector<std::string> args = {"-o", "/dev/null"};
    // LeakSanitizer cannot work under ptrace.
    std::string asan = asan_options("detect_leaks=0");
    if (fault != nullptr) {
      asan = asan_options((std::string("detect_leaks=0:") + kPreloadAsanOptions).c_str());
      // Into the tool alone, not strace.
      for (const auto& [name, value] : fault_env(*fault)) {
        std::string setting = name + "=";
        setting += name == "ASAN_OPTIONS" ? asan : value;
        args.insert(args.end(), {"-E", setting});
      }
    }
    args.insert(args.end(),
                {"-e", std::string("inject=") + call + ":signal=" + signal_name + ":when=" + when,
                 D88EXTRACT_PATH, disk_});
    Launch launch = launch_of(STRACE_PATH, args);
    launch.env = {{"ASAN_OPTIONS", asan.c_str()}};
    launch.ignored_signals = ignored;
    return run_program(launch);
  }

  // Every entry's name holds its earlier bytes, nothing (in a fresh FILE) or
  // its whole new file; returns how many other files FILE holds.
  size_t expect_whole_files(bool earlier_run) {
    const auto files = file_contents();
    if (!files) {
      return 0;
    }
    size_t others = 0;
    for (const auto& [name, bytes] : *files) {
      const auto* const entry =
          std::find_if(std::begin(kFiles), std::end(kFiles),
                       [&name = name](const DiskFile& f) { return name == f.stored; });
      if (entry == std::end(kFiles)) {
        EXPECT_TRUE(is_temporary_name(name)) << name << " is neither an entry's nor temporary";
        ++others;
        continue;
      }
      EXPECT_TRUE(bytes == entry->bytes() || (earlier_run && bytes == older(*entry)))
          << name << " holds part of a file";
    }
    return others;
  }
};

// Interrupted runs. strace stops the tool at its Nth call of one system
// call and sends it a signal there, for every N in turn until a run gets
// through. The run starts over the whole files of an earlier run, or into a
// fresh FILE; after each signal, every entry's name holds either its earlier
// bytes (or nothing, when fresh) or the whole new file.
// - SIGKILL, as when the machine runs out of memory: nothing can clean up,
//   and FILE holds at most one other file, the temporary file;
// - SIGINT (Ctrl-C), SIGTERM (kill), SIGHUP (a closed terminal) and SIGPIPE
//   (a closed pipe): the temporary file is removed, and the run ends by
//   that signal, as a shell expects. The last three take the same path as
//   SIGINT, so they are sent only during the writes, while a temporary
//   file is there to remove.
TEST_F(InterruptTest, InterruptedRunsLeaveWholeFiles) {
  if (std::string(STRACE_PATH).empty()) {
    GTEST_SKIP() << "no strace on this host";
  }
  // The calls that create, write, close and rename the files. A fresh FILE
  // renames with renameat2, which leaves a taken name alone; one that an
  // earlier run filled, with rename.
  struct Call {
    const char* name;
    bool fresh;
    bool over_an_earlier_run;
  };
  const std::vector<Call> every_call = {{"openat", true, true},
                                        {"write", true, true},
                                        {"close", true, true},
                                        {"rename", false, true},
                                        {"renameat2", true, false}};
  const std::vector<Call> writes = {{"write", true, true}};
  struct Row {
    const char* signal_name;
    int signal;
    size_t other_files_allowed;
    const std::vector<Call>& calls;
  };
  const Row rows[] = {{"KILL", SIGKILL, 1, every_call},
                      {"INT", SIGINT, 0, every_call},
                      {"TERM", SIGTERM, 0, writes},
                      {"HUP", SIGHUP, 0, writes},
                      {"PIPE", SIGPIPE, 0, writes}};
  ASSERT_TRUE(test_disk().file().write(disk_));
  for (const Row& row : rows) {
    for (const bool earlier_run : {true, false}) {
      for (const Call& call : row.calls) {
        int interrupted = 0;
        for (int n = 1;; ++n) {
          SCOPED_TRACE(std::string("SIG") + row.signal_name + " at " + call.name + " " +
                       std::to_string(n) + (earlier_run ? ", over an earlier run" : ", fresh"));
          ASSERT_LT(n, 200) << "the run never got through";
          start(earlier_run);
          const RunResult r = run_interrupted(call.name, row.signal_name, std::to_string(n));
          const size_t others = expect_whole_files(earlier_run);
          if (r.status == 0) {
            // Past the last such call: the whole run, every file written.
            EXPECT_EQ(printed_err(), "");
            EXPECT_EQ(others, 0U);
            break;
          }
          ++interrupted;
          EXPECT_EQ(r.signal, row.signal) << read_file(root_ + "/stderr");
          EXPECT_LE(others, row.other_files_allowed);
        }
        if (earlier_run ? call.over_an_earlier_run : call.fresh) {
          EXPECT_GT(interrupted, 0) << call.name << " was never interrupted";
        }
      }
    }
  }
}

// Signals that find no temporary file of the run's. One the tool was started
// with ignored stays ignored: under nohup a closed terminal, in a
// background job of a script Ctrl-C, leave the run to finish, every file
// whole. And once another program had both names the tool tried for a
// temporary file, Ctrl-C ends the run and removes neither: neither was ever
// the run's.
TEST_F(InterruptTest, SignalsWithoutATemporaryFileOfTheRun) {
  if (std::string(STRACE_PATH).empty()) {
    GTEST_SKIP() << "no strace on this host";
  }
  struct Row {
    const char* what;
    const char* signal_name;
    int signal;
    std::vector<int> ignored;
    const char* when;  // which writes get the signal
    bool names_taken;
  };
  const Row rows[] = {
      {"a closed terminal under nohup", "HUP", SIGHUP, {SIGHUP}, "1+", false},
      {"Ctrl-C in a background job", "INT", SIGINT, {SIGINT}, "1+", false},
      // The first write is the first failure line's, after both tries.
      {"Ctrl-C after both names were taken", "INT", SIGINT, {}, "1", true},
  };
  const Fault taken{"fopen", "1+", "", "w", "0", "printf 'another run' > \"$1\""};
  ASSERT_TRUE(test_disk().file().write(disk_));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start(false);
    const RunResult r = run_interrupted("write", row.signal_name, row.when, row.ignored,
                                        row.names_taken ? &taken : nullptr);
    if (row.names_taken) {
      EXPECT_EQ(r.signal, row.signal);
      EXPECT_EQ(list_dir(work_ + "/FILE").size(), 2U);
      EXPECT_EQ(under_temporary_names(work_ + "/FILE"),
                (std::vector<std::string>{"another run", "another run"}));
      continue;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(printed_err(), "");
    std::map<std::string, std::string> expected;
    for (const DiskFile& f : kFiles) {
      expected[f.stored] = f.bytes();
    }
    EXPECT_EQ(file_contents(), expected);
  }
}

// FILE on a case-insensitive file system (a USB stick's FAT), which the
// fault library plays: "readme.txt" and "README.TXT" are one file there. A
// later entry never replaces a file that an earlier entry of another name
// wrote in the same run: it fails, and the earlier file stays. Entries of
// one stored name still replace each other, and an earlier run's file of
// another case is replaced as any earlier file.
TEST_F(FaultTest, NamesThatLeadToOneFile) {
  struct Row {
    const char* what;
    std::vector<const char*> earlier_run;                  // what FILE holds from an earlier run
    std::vector<std::pair<const char*, uint8_t>> entries;  // name, fill byte
    std::vector<const char*> failing;
    std::map<std::string, std::string> file;
    std::optional<Fault> other_program = std::nullopt;  // at work in FILE meanwhile
    std::string earlier_bytes = "an earlier run's";     // of each earlier file
  };
  const Row rows[] = {
      {"two cases of one name",
       {},
       {{"readme.txt", 0x11}, {"README.TXT", 0x22}},
       {"README.TXT"},
       {{"README.TXT", std::string(512, '\x11')}}},
      {"two cases of one name in a FILE that was there",
       {"README.TXT"},
       {{"readme.txt", 0x11}, {"Readme.Txt", 0x22}},
       {"Readme.Txt"},
       {{"README.TXT", std::string(512, '\x11')}}},
      {"the same stored name twice",
       {},
       {{"readme.txt", 0x11}, {"OTHER", 0x33}, {"readme.txt", 0x22}},
       {},
       {{"README.TXT", std::string(512, '\x22')}, {"OTHER", std::string(512, '\x33')}}},
      {"a case pair after a name used twice",
       {},
       {{"a", 0x11}, {"a", 0x22}, {"A", 0x33}},
       {"A"},
       {{"A", std::string(512, '\x22')}}},
      // The check of B looks at what "a" leads to; "a" written again leads
      // to another file, and that is the one "A" must not replace.
      {"a case pair after a name used twice, looked at in between",
       {"B"},
       {{"a", 0x11}, {"B", 0x22}, {"a", 0x33}, {"A", 0x44}},
       {"A"},
       {{"A", std::string(512, '\x33')}, {"B", std::string(512, '\x22')}}},
      // Another program keeps the first "a" under a second name before "a"
      // is written again, and puts it back after C's check has looked at
      // what "a" leads to. "A" then leads to a file that only used to be
      // another entry's, and replaces it.
      {"a case pair after a name used twice, its first file put back",
       {"B", "C"},
       {{"a", 0x11}, {"B", 0x22}, {"a", 0x33}, {"C", 0x44}, {"A", 0x55}},
       {},
       {{"A", std::string(512, '\x55')},
        {"B", std::string(512, '\x22')},
        {"C", std::string(512, '\x44')}},
       Fault{"fopen", "3+", "", "w", "0",
             "n=$(($(cat ../N 2>/dev/null || echo 0) + 1)); echo $n > ../N; "
             "case $n in 1) ln A ../KEEP ;; 3) mv ../KEEP A ;; esac"}},
      // The earlier run's file is replaced by readme.txt's; Readme.Txt has
      // the same bytes, and that file is still another entry's.
      {"two cases of one name with the same bytes, in a FILE that was there",
       {"README.TXT"},
       {{"readme.txt", 0x11}, {"Readme.Txt", 0x11}},
       {"Readme.Txt"},
       {{"README.TXT", std::string(512, '\x11')}}},
      // The earlier run's file is already readme.txt's, and is left as it
      // is; it is still that entry's.
      {"two cases of one name, the first unchanged in a FILE that was there",
       {"README.TXT"},
       {{"readme.txt", 0x11}, {"Readme.Txt", 0x22}},
       {"Readme.Txt"},
       {{"README.TXT", std::string(512, '\x11')}},
       std::nullopt,
       std::string(512, '\x11')},
      // Another program moves the first "a" away before B's check looks at
      // what "a" leads to, and finds nothing; "a" written again leads to a
      // file once more, and that is the one "A" must not replace.
      {"a case pair after a name used twice, the first file moved away in between",
       {"B"},
       {{"a", 0x11}, {"B", 0x22}, {"a", 0x33}, {"A", 0x44}},
       {"A"},
       {{"A", std::string(512, '\x33')}, {"B", std::string(512, '\x22')}},
       Fault{"fopen", "2", "", "w", "0", "mv A ../KEEP"}},
      {"two cases of a name of twelve bytes, the longest",
       {},
       {{"ABCDEFGH.TXT", 0x11}, {"abcdefgh.txt", 0x22}},
       {"abcdefgh.txt"},
       {{"ABCDEFGH.TXT", std::string(512, '\x11')}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(remove_tree(work_) && make_dir(work_));
    if (!row.earlier_run.empty()) {
      ASSERT_TRUE(make_dir(work_ + "/FILE"));
    }
    for (const char* name : row.earlier_run) {
      ASSERT_TRUE(write_file(work_ + "/FILE/" + name, row.earlier_bytes));
    }
    FsDisk disk(4);
    for (const auto& [name, fill] : row.entries) {
      const char* dot = strchr(name, '.');
      const std::string base = dot != nullptr ? std::string(name, dot) : name;
      const std::string ext = dot != nullptr ? dot + 1 : "";
      disk.add_file(base, ext, filled(512, fill));
    }
    ASSERT_TRUE(disk.file().write(disk_));
    Launch launch = launch_of(D88EXTRACT_PATH, {disk_});
    const std::string asan = asan_options(kPreloadAsanOptions);
    launch.env = {
        {"LD_PRELOAD", FAULT_INJECT_PATH}, {"D88_FOLD_CASE", "1"}, {"ASAN_OPTIONS", asan.c_str()}};
    const auto other = row.other_program ? fault_env(*row.other_program)
                                         : std::vector<std::pair<std::string, std::string>>{};
    for (const auto& [name, value] : other) {
      launch.env.emplace_back(name, value.c_str());
    }
    EXPECT_EQ(run_program(launch).status, 0);
    std::string err;
    for (const char* name : row.failing) {
      err += failed(name);
    }
    EXPECT_EQ(printed_err(), err);
    EXPECT_EQ(file_contents(), row.file);
  }
}

// Over an earlier run's files that are already what the run would write,
// each is left as it is; but where the tool cannot read one whole, or cannot
// tell that no other program has it open for writing (a file system without
// leases), or the file belongs to another user, which a new file never does,
// that entry's file is written anew, with no failure line.
TEST_F(FaultTest, AnEarlierFileThatCannotBeComparedIsWrittenAnew) {
  struct Row {
    const char* what;
    Fault fault;
    std::vector<int> written;  // the entries whose files are new files
    const char* owner = "";    // the user every earlier file seems to belong to
  };
  // One read for each file, two for MAP.DAT, which is longer than a piece.
  const Row rows[] = {
      {"none fails", {"open", "0", "EIO"}, {}},
      {"an earlier file cannot be opened", {"open", "1", "EACCES"}, {0}},
      {"a read of an earlier file fails", {"read", "2", "EIO"}, {1}},
      {"the second read of MAP.DAT fails", {"read", "4", "EIO"}, {2}},
      {"a read of an earlier file comes back short", {"read", "1", "EIO", "", "100"}, {}},
      {"the file system gives no leases", {"fcntl", "1+", "EINVAL"}, {0, 1, 2, 3, 4}},
      // The files the run writes anew belong to the user who runs it.
      {"every earlier file belongs to another user",
       {"open", "0", "EIO"},
       {0, 1, 2, 3, 4},
       "65534"},
  };
  ASSERT_TRUE(test_disk().file().write(disk_));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(remove_tree(work_) && make_dir(work_));
    ASSERT_TRUE(make_dir(work_ + "/FILE"));
    std::map<std::string, std::string> expected;
    std::map<std::string, ino_t> earlier;
    for (const DiskFile& f : kFiles) {
      const std::string path = work_ + "/FILE/" + f.stored;
      ASSERT_TRUE(write_file(path, f.bytes()));
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      earlier[f.stored] = st.st_ino;
      expected[f.stored] = f.bytes();
    }
    EXPECT_EQ(run_with(row.fault, {{"D88_FILE_OWNER", row.owner}}), 0);
    EXPECT_EQ(printed_out(), test_listing());
    EXPECT_EQ(printed_err(), "");
    EXPECT_EQ(file_contents(), expected);
    for (int i = 0; i < kFileCount; ++i) {
      struct stat st {};
      ASSERT_EQ(lstat((work_ + "/FILE/" + kFiles[i].stored).c_str(), &st), 0);
      const bool written =
          std::find(row.written.begin(), row.written.end(), i) != row.written.end();
      EXPECT_EQ(st.st_ino != earlier[kFiles[i].stored], written) << kFiles[i].stored;
      EXPECT_EQ(st.st_uid, geteuid()) << kFiles[i].stored;
    }
  }
}

// Runs at once into one FILE, as a script that extracts in parallel starts
// them: none takes away a file that another is writing, so none prints a
// failure line, and every file ends whole.
TEST_F(FaultTest, RunsAtOnceIntoOneFile) {
  ASSERT_TRUE(test_disk().file().write(disk_));
  const std::string script =
      "for i in 1 2 3 4 5 6 7 8; do\n"
      "  (for j in 1 2 3 4 5 6 7 8 9 10; do \"$1\" \"$2\" >/dev/null || echo status $?; done) &\n"
      "done\n"
      "wait\n";
  EXPECT_EQ(run_program(launch_of("/bin/sh", {"-c", script, "sh", D88EXTRACT_PATH, disk_})).status,
            0);
  EXPECT_EQ(printed_out(), "");
  EXPECT_EQ(printed_err(), "");
  std::map<std::string, std::string> expected;
  for (const DiskFile& f : kFiles) {
    expected[f.stored] = f.bytes();
  }
  EXPECT_EQ(file_contents(), expected);
}

// Every locale variable cleared, then the ones given.
std::vector<std::pair<std::string, const char*>> locale_env(
    std::initializer_list<std::pair<std::string, const char*>> set) {
  std::vector<std::pair<std::string, const char*>> env = {
      {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", nullptr}};
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Without a converter from code page 932, a terminal that expects UTF-8
// shows the names as any other terminal does: printable ASCII as stored,
// every other byte as '?', each name still padded to 12 columns by its
// stored length. The files keep the stored names. One file is unreadable,
// so that a failure line shows the same.
TEST_F(FaultTest, NoCodePage932Converter) {
  FsDisk disk = test_disk();
  disk.drop_sector(kFiles[1].track, kFiles[1].sector);
  ASSERT_TRUE(disk.file().write(disk_));
  const Fault fault{"iconv_open", "1+", "EINVAL"};
  const auto env = fault_env(fault);
  Launch launch;
  launch.program = D88EXTRACT_PATH;
  launch.args = {disk_};
  launch.dir = work_;
  launch.out_on_terminal = true;
  launch.err_on_terminal = true;
  launch.env = locale_env({{"LANG", "C.UTF-8"}});
  for (const auto& [name, value] : env) {
    launch.env.emplace_back(name, value.c_str());
  }
  const RunResult r = run_program(launch);
  EXPECT_EQ(r.status, 0);
  std::string expected;
  for (const DiskFile& f : kFiles) {
    const std::string shown = f.ascii + std::string(12 - strlen(f.stored), ' ');
    expected += line(shown, f.track, f.sector, static_cast<unsigned>(f.units * 512));
    if (&f == &kFiles[1]) {
      expected +=
          shown + " : \xe5\x88\x87\xe3\x82\x8a\xe5\x87\xba\xe3\x81\x97\xe5\xa4\xb1\xe6\x95\x97\n";
    }
  }
  EXPECT_EQ(r.terminal, expected);
  EXPECT_EQ(list_dir(work_ + "/FILE"),
            (std::vector<std::string>{"END.DAT", "MAP.DAT", "README.TXT", "TAIL.DAT"}));
}

// The converter is opened at the first name that needs it and kept for the
// run: when every later opening would fail, the names still show as with
// no fault at all.
TEST_F(FaultTest, CodePage932ConverterOpenedOnce) {
  ASSERT_TRUE(test_disk().file().write(disk_));
  const auto terminal_with = [this](const Fault* fault) {
    Launch launch;
    launch.program = D88EXTRACT_PATH;
    launch.args = {disk_};
    launch.dir = root_ + (fault != nullptr ? "/faulty" : "/clean");
    EXPECT_TRUE(make_dir(launch.dir));
    launch.out_on_terminal = true;
    launch.err_on_terminal = true;
    launch.env = locale_env({{"LANG", "C.UTF-8"}});
    const auto env = fault != nullptr ? fault_env(*fault) : decltype(fault_env(*fault)){};
    for (const auto& [name, value] : env) {
      launch.env.emplace_back(name, value.c_str());
    }
    const RunResult r = run_program(launch);
    EXPECT_EQ(r.status, 0);
    return r.terminal;
  };
  const Fault later{"iconv_open", "2+", "EINVAL"};
  EXPECT_EQ(terminal_with(&later), terminal_with(nullptr));
}

// A real full disk: FILE is a 64 KiB tmpfs, mounted in a mount namespace of
// the run's own (unshare), so that nothing is left mounted afterwards. It
// holds an earlier run's MAP.DAT. The new MAP.DAT does not fit: it fails,
// and the earlier one stays whole, not cut off where the room ran out. The
// room its temporary file took is given back, so END.DAT and TAIL.DAT fit
// after it. Mounting needs root, or user namespaces for others; where
// neither is there, the case is skipped.
TEST_F(FaultTest, FullDisk) {
  const char* unshare = access("/usr/bin/unshare", X_OK) == 0 ? "/usr/bin/unshare" : "/bin/unshare";
  if (access(unshare, X_OK) != 0) {
    GTEST_SKIP() << "no unshare(1) on this host: cannot mount a small tmpfs for FILE";
  }
  ASSERT_TRUE(test_disk().file().write(disk_));
  ASSERT_TRUE(make_dir(work_ + "/FILE"));
  const std::string copy = root_ + "/copy";
  ASSERT_TRUE(make_dir(copy));
  // The files are copied out before the namespace, and the mount, go away;
  // "mounted" says that the mount took place.
  const std::string script =
      "mount -t tmpfs -o size=64k d88full FILE 2>/dev/null || exit 0\n"
      ": > \"$3/../mounted\"\n"
      "printf 'an earlier MAP.DAT' > FILE/MAP.DAT\n"
      "\"$1\" \"$2\"; status=$?\n"
      "cp -a FILE/. \"$3\"\n"
      "exit $status\n";
  const Launch launch = launch_of(unshare, {geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh",
                                            D88EXTRACT_PATH, disk_, copy});
  const RunResult r = run_program(launch);
  if (!path_exists(root_ + "/mounted")) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root, or user namespaces): "
                 << read_file(launch.err_path);
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(launch.out_path), test_listing());
  EXPECT_EQ(read_file(launch.err_path), failed("MAP.DAT"));
  EXPECT_EQ(list_dir(copy), (std::vector<std::string>{"END.DAT", "MAP.DAT", "README.TXT",
                                                      "TAIL.DAT", kFiles[1].stored}));
  EXPECT_EQ(read_file(copy + "/MAP.DAT"), "an earlier MAP.DAT");
  for (const DiskFile& f : {kFiles[0], kFiles[1], kFiles[3], kFiles[4]}) {
    EXPECT_TRUE(read_file(copy + "/" + f.stored) == f.bytes()) << f.stored;
  }
  // The tmpfs was the run's own: FILE here is the empty mount point.
  EXPECT_TRUE(list_dir(work_ + "/FILE").empty());
}

}  // namespace
