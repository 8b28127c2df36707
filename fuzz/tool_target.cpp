// Fuzz target of the whole tool: the input is a D88 file, and
// run_d88extract runs on it in-process, in a temporary working directory,
// with its standard output and standard error going to one log file.
//
// Before the run, the last input byte chooses what the working directory
// holds besides a bystander file: no "FILE" (half the inputs), a "FILE"
// directory that already holds something under every entry's name (a file,
// a symbolic link to the bystander file, or a FIFO) and one more file, or a
// plain file "FILE" in the way.
//
// After each run the target checks that:
// - the exit status is 0 and the working directory is where it was;
// - nothing outside "FILE" was created or changed: the working directory
//   holds only "FILE" and the bystander file with its content unchanged, a
//   plain file "FILE" is unchanged, and the container is unchanged too;
// - the log is exactly the listing of the directory that the input holds,
//   after the line for directory sectors read with an error when there are
//   any, each listing line followed by the failure line where the
//   extraction failed, or by the read-error line where the file was written
//   from a sector read with an error;
// - "FILE" holds exactly the names whose extraction succeeded, each a plain
//   file with the length its listing line claims and the bytes of its run of
//   sectors, and what was there before, unchanged unless an extraction of
//   that name succeeded: a link is never written through (the bystander file
//   stays as it was) and a FIFO never holds the run up; no temporary file
//   is left;
// - an extraction failed only where the README says it must: a short run, a
//   size past the run buffer, a name that is a path or cannot be created, or
//   a "FILE" that is no directory;
// - no file descriptor is left open.
//
// The expected directory and runs are read with a D88Image of the target's
// own, the reader that the reader target checks against its model.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "d88_image.h"
#include "expected_output.h"
#include "extract.h"
#include "fuzz_support.h"

namespace {

// The tool's fixed geometry and limits, as the README gives them.
constexpr int kDirectoryBytes = 5632;
constexpr int kEntries = 64;
constexpr int kEntrySize = 16;
constexpr int kRunBufferSize = 77 * 2 * 15 * 512;

const char kBystanderContent[] = "left alone\n";
const char kInTheWayContent[] = "a plain file named FILE\n";
// The traps in FILE: a link to the bystander file beside FILE, and a FIFO,
// with the marks that stand for them among the contents of FILE. A mark
// starts with NUL, which no file content here does.
const char kTrapLinkTarget[] = "../OTHER.TXT";
constexpr std::string_view kLinkMark("\0link to ", 9);
constexpr std::string_view kFifoMark("\0fifo", 5);

// What the working directory holds before the run.
enum class Setup { kNoOutputDirectory, kOutputDirectoryWithFiles, kFileInTheWay };

Setup setup_for(const uint8_t* data, size_t size) {
  switch (size == 0 ? 0 : data[size - 1] % 4) {
    case 2:
      return Setup::kOutputDirectoryWithFiles;
    case 3:
      return Setup::kFileInTheWay;
    default:
      return Setup::kNoOutputDirectory;
  }
}

struct Paths {
  std::string root;  // holds the input, the log and the working directory
  std::string input;
  std::string log;
  std::string work;       // the working directory of the runs
  std::string bystander;  // a file of the user's beside FILE
  std::string output;     // work/FILE
};

const Paths& paths() {
  static const Paths p = [] {
    Paths q;
    q.root = make_temp_dir("d88fuzz_tool");
    q.input = q.root + "/input.d88";
    q.log = q.root + "/log.txt";
    q.work = q.root + "/work";
    q.bystander = q.work + "/OTHER.TXT";
    q.output = q.work + "/FILE";
    if (mkdir(q.work.c_str(), 0755) != 0 ||
        !write_file(q.bystander, reinterpret_cast<const uint8_t*>(kBystanderContent),
                    sizeof kBystanderContent - 1)) {
      fuzz_fail(__FILE__, __LINE__, "cannot set up the working directory");
    }
    return q;
  }();
  return p;
}

// The standard streams while the tool runs, so a failed check can put them
// back before it reports.
FILE* g_saved_stdout = nullptr;
FILE* g_saved_stderr = nullptr;

void restore_streams() {
  if (g_saved_stdout != nullptr) {
    stdout = g_saved_stdout;
    stderr = g_saved_stderr;
    g_saved_stdout = nullptr;
    g_saved_stderr = nullptr;
  }
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  closedir(dir);
  return names;
}

int open_fd_count() { return static_cast<int>(list_dir("/proc/self/fd").size()); }

// One directory entry as the README describes it.
struct Entry {
  std::string name;
  int track = 0;
  int sector = 0;
  int size = 0;
};

std::string entry_name(const uint8_t* e) {
  std::string name;
  for (int i = 0; i < 8 && e[i] != 0x20; ++i) {
    name.push_back(static_cast<char>(e[i]));
  }
  if (e[8] != 0x20) {
    name.push_back('.');
  }
  for (int i = 8; i < 11 && e[i] != 0x20; ++i) {
    name.push_back(static_cast<char>(e[i]));
  }
  // The name is a C string: a NUL ends it.
  return name.substr(0, name.find('\0'));
}

// Reads the directory; `sectors_with_errors` gets the R of each directory
// sector read with an error.
std::vector<Entry> read_entries(D88Image& image, std::vector<int>* sectors_with_errors) {
  std::vector<uint8_t> directory(kDirectoryBytes, 0);
  D88Image::SectorError listed[kDirectoryBytes / 512];
  D88Image::RunErrors errors{listed, kDirectoryBytes / 512, 0};
  image.read_sectors(0, 0, 0, 5, 2, directory.data(), kDirectoryBytes, &errors);
  for (int i = 0; i < errors.count; ++i) {
    sectors_with_errors->push_back(listed[i].r);
  }
  std::vector<Entry> entries;
  const uint8_t* e = directory.data();
  for (int i = 0; i < kEntries; ++i, e += kEntrySize) {
    if (e[0] == 0xFF) {
      break;
    }
    Entry entry;
    entry.name = entry_name(e);
    entry.track = 2 * e[14] + (e[15] >> 4);
    entry.sector = e[15] & 0x0F;
    entry.size = (e[12] | (e[13] << 8)) << 9;
    entries.push_back(entry);
  }
  return entries;
}

std::string listing_line(const Entry& e) {
  return ::listing_line(e.name, e.track, e.sector, static_cast<unsigned>(e.size));
}

std::string failure_line(const Entry& e) { return ::failure_line(e.name); }

bool starts_with_at(const std::string& s, size_t at, const std::string& prefix) {
  return s.compare(at, prefix.size(), prefix) == 0;
}

// The data of an entry's run of sectors, when it can be read whole, and
// whether a sector of it was read with an error.
bool read_run(D88Image& image, const Entry& e, std::string* data, bool* read_error) {
  if (e.size > kRunBufferSize) {
    return false;
  }
  std::vector<uint8_t> buf(static_cast<size_t>(e.size) + 1);
  D88Image::RunErrors errors;
  const int got = image.read_sectors(e.track, e.track >> 1, e.track & 1, e.sector, 2, buf.data(),
                                     e.size, &errors);
  *read_error = errors.count > 0;
  if (got != e.size) {
    return false;
  }
  data->assign(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(e.size));
  return true;
}

bool creatable_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::set<std::string> name_set(const std::string& dir) {
  const std::vector<std::string> names = list_dir(dir);
  return {names.begin(), names.end()};
}

// Runs the tool on the input in the working directory, both standard
// streams into the log; returns the exit status. The working directory of
// the process is put back afterwards.
int run_tool(const Paths& p) {
  const int cwd = open(".", O_RDONLY | O_DIRECTORY);
  FUZZ_CHECK(cwd >= 0);
  FUZZ_CHECK(chdir(p.work.c_str()) == 0);

  FILE* log = fopen(p.log.c_str(), "w+b");
  FUZZ_CHECK(log != nullptr);
  static_cast<void>(fflush(stdout));
  static_cast<void>(fflush(stderr));
  g_saved_stdout = stdout;
  g_saved_stderr = stderr;
  set_fuzz_fail_hook(restore_streams);
  // Both streams into one file, as a user's `>log 2>&1` would: the tool
  // flushes its standard output before each failure line, and here the two
  // share one buffer, so the order is the order of the calls.
  stdout = log;
  stderr = log;
  char program[] = "d88extract";
  std::string input = p.input;
  char* argv[] = {program, input.data(), nullptr};
  const int status = run_d88extract(2, argv);
  restore_streams();
  FUZZ_CHECK(fclose(log) == 0);

  // The tool leaves FILE again: the run ends where it started.
  char where[4096];
  FUZZ_CHECK(getcwd(where, sizeof where) != nullptr);
  FUZZ_CHECK(p.work == where);
  FUZZ_CHECK(fchdir(cwd) == 0);
  FUZZ_CHECK(close(cwd) == 0);
  return status;
}

// Nothing outside FILE was created or changed, and FILE is a directory
// unless a plain file was in the way, which is left as it was.
void check_surroundings(const Paths& p, Setup setup, const uint8_t* data, size_t size) {
  std::string content;
  FUZZ_CHECK(read_file(p.input, &content));
  FUZZ_CHECK(content.size() == size && (size == 0 || memcmp(content.data(), data, size) == 0));
  FUZZ_CHECK(read_file(p.bystander, &content));
  FUZZ_CHECK(content == kBystanderContent);
  FUZZ_CHECK(name_set(p.work) == (std::set<std::string>{"FILE", "OTHER.TXT"}));
  FUZZ_CHECK(name_set(p.root) == (std::set<std::string>{"input.d88", "log.txt", "work"}));
  struct stat st {};
  if (setup == Setup::kFileInTheWay) {
    FUZZ_CHECK(lstat(p.output.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    FUZZ_CHECK(read_file(p.output, &content));
    FUZZ_CHECK(content == kInTheWayContent);
  } else {
    FUZZ_CHECK(lstat(p.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  }
}

// Sets up the working directory; returns the files FILE holds before the
// run, by name.
std::map<std::string, std::string> prepare(const Paths& p, Setup setup,
                                           const std::vector<Entry>& entries) {
  remove_tree(p.output);
  FUZZ_CHECK(access(p.output.c_str(), F_OK) != 0);
  std::map<std::string, std::string> before;
  if (setup == Setup::kFileInTheWay) {
    FUZZ_CHECK(write_file(p.output, reinterpret_cast<const uint8_t*>(kInTheWayContent),
                          sizeof kInTheWayContent - 1));
  } else if (setup == Setup::kOutputDirectoryWithFiles) {
    FUZZ_CHECK(mkdir(p.output.c_str(), 0755) == 0);
    before["KEEP.ME"] = "another file of the user's\n";
    for (const Entry& e : entries) {
      if (creatable_name(e.name)) {
        before[e.name] = "the earlier " + e.name + "\n";
      }
    }
    // Some names get a trap instead of a file, by their length.
    for (auto& [name, content] : before) {
      const std::string path = p.output + "/" + name;
      switch (name == "KEEP.ME" ? 0 : name.size() % 3) {
        case 1:
          FUZZ_CHECK(symlink(kTrapLinkTarget, path.c_str()) == 0);
          content = std::string(kLinkMark) + kTrapLinkTarget;
          break;
        case 2:
          FUZZ_CHECK(mkfifo(path.c_str(), 0644) == 0);
          content = kFifoMark;
          break;
        default:
          FUZZ_CHECK(
              write_file(path, reinterpret_cast<const uint8_t*>(content.data()), content.size()));
      }
    }
  }
  return before;
}

// The log holds every listing line in order, each followed by the failure
// line exactly where the extraction had to fail. Returns what FILE must
// then hold: `files`, the files it held before, with the last successful
// extraction of each name in place of any earlier file of that name.
std::map<std::string, std::string> check_log(const Paths& p, Setup setup,
                                             const std::vector<Entry>& entries,
                                             const std::vector<int>& directory_errors,
                                             D88Image& reference,
                                             std::map<std::string, std::string> files) {
  std::string log_text;
  FUZZ_CHECK(read_file(p.log, &log_text));
  const bool output_directory = setup != Setup::kFileInTheWay;
  size_t at = 0;
  if (!directory_errors.empty()) {
    const std::string line = directory_error_line(directory_errors);
    FUZZ_CHECK(starts_with_at(log_text, at, line));
    at += line.size();
  }
  for (const Entry& e : entries) {
    const std::string line = listing_line(e);
    FUZZ_CHECK(starts_with_at(log_text, at, line));
    at += line.size();
    const std::string failed = failure_line(e);
    const bool extracted = !starts_with_at(log_text, at, failed);
    if (!extracted) {
      at += failed.size();
    }
    std::string run;
    bool read_error = false;
    const bool readable = read_run(reference, e, &run, &read_error);
    FUZZ_CHECK(extracted == (output_directory && readable && creatable_name(e.name)));
    if (extracted) {
      files[e.name] = run;
      if (read_error) {
        const std::string warned = read_error_line(e.name);
        FUZZ_CHECK(starts_with_at(log_text, at, warned));
        at += warned.size();
      }
    }
  }
  FUZZ_CHECK(at == log_text.size());
  return files;
}

// What FILE holds by name: a plain file's bytes, or a trap's mark.
std::map<std::string, std::string> read_output(const Paths& p) {
  std::map<std::string, std::string> found;
  for (const std::string& name : list_dir(p.output)) {
    const std::string path = p.output + "/" + name;
    struct stat st {};
    FUZZ_CHECK(lstat(path.c_str(), &st) == 0);
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = readlink(path.c_str(), target, sizeof target);
      FUZZ_CHECK(length > 0);
      found[name] = std::string(kLinkMark) + std::string(target, static_cast<size_t>(length));
    } else if (S_ISFIFO(st.st_mode)) {
      found[name] = kFifoMark;
    } else {
      FUZZ_CHECK(S_ISREG(st.st_mode));
      FUZZ_CHECK(read_file(path, &found[name]));
    }
  }
  return found;
}

// FILE holds exactly the expected files: each with the length its listing
// line claims and the bytes of its run.
void check_output(const Paths& p, const std::map<std::string, std::string>& expected) {
  const std::map<std::string, std::string> found = read_output(p);
  // No temporary file outlives the run, finished or failed: only entry
  // names, which never start with this, are left.
  for (const auto& [name, bytes] : found) {
    FUZZ_CHECK(name.rfind(".d88extract-", 0) != 0);
  }
  FUZZ_CHECK(found.size() == expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto it = found.find(name);
    FUZZ_CHECK(it != found.end());
    FUZZ_CHECK(it->second.size() == bytes.size());
    FUZZ_CHECK(it->second == bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Paths& p = paths();
  FUZZ_CHECK(write_file(p.input, data, size));
  const Setup setup = setup_for(data, size);

  // The expected listing, read with a reader of the target's own, as the
  // README says the tool reads it.
  auto reference = std::make_unique<D88Image>();
  FUZZ_CHECK(reference->open(p.input.c_str()));
  reference->select(0);
  reference->set_sector_range(1, 15);
  std::vector<int> directory_errors;
  const std::vector<Entry> entries = read_entries(*reference, &directory_errors);

  std::map<std::string, std::string> before = prepare(p, setup, entries);
  const int fds_before = open_fd_count();
  FUZZ_CHECK(run_tool(p) == 0);
  // No descriptor stays open but the tool's own container, which the next
  // open closes; closing it here makes the counts comparable.
  g_image.open(nullptr);
  FUZZ_CHECK(open_fd_count() == fds_before);

  check_surroundings(p, setup, data, size);
  const std::map<std::string, std::string> expected =
      check_log(p, setup, entries, directory_errors, *reference, std::move(before));
  if (setup != Setup::kFileInTheWay) {
    check_output(p, expected);
  }
  return 0;
}
