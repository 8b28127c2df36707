// In-process tests of the Windows host layer: what a caller that runs the
// tool more than once in one process relies on, and when the program holds
// a console window open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "d88_builder.h"
#include "expected_output.h"
#include "extract.h"
#include "host.h"
#include "messages.h"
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

// ------------------------------------------------ a console window of its own
//
// Wine starts no program from Explorer, and a console it makes for a new
// process without a display is no console to GetConsoleMode, so the answers
// to the host's questions are the test's own here, and the wait for a key
// is counted instead of waited for. What Wine can show of the real answers
// is checked on a terminal (wine_terminal_test.py).

struct Answers {
  bool streams_on_console;
  unsigned processes_on_console;
  bool started_by_explorer;
};

Answers g_answers{};
int g_walks = 0;  // how often the process table was walked
int g_waits = 0;

const OwnWindowQueries kTestQueries = {
    [] { return g_answers.streams_on_console; },
    [] { return g_answers.processes_on_console; },
    [] {
      ++g_walks;
      return g_answers.started_by_explorer;
    },
    [] { ++g_waits; },
};

// What one run in-process wrote to standard output and standard error.
struct Captured {
  int status = -1;
  std::string out;
  std::string err;
};

// Points descriptor `fd` at a new file `path`; returns the descriptor it had.
int redirect(int fd, const std::string& path) {
  const int saved = _dup(fd);
  const int file =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  EXPECT_NE(file, -1) << path;
  EXPECT_EQ(_dup2(file, fd), 0);
  _close(file);
  return saved;
}

void restore(int fd, int saved) {
  EXPECT_EQ(_dup2(saved, fd), 0);
  _close(saved);
}

// Runs `run` (run_d88extract or run_command) on `args` in `dir`, with the
// host's questions answered by `answers`, its standard streams in files in
// `streams` (by default the directory above `dir`).
Captured run_in(const std::string& dir, int (*run)(int, char**), const Answers& answers,
                const std::vector<std::string>& args, std::string streams = "") {
  if (streams.empty()) {
    streams = dir + "/..";
  }
  g_answers = answers;
  g_walks = 0;
  g_waits = 0;
  host_set_own_window_queries(&kTestQueries);
  std::vector<std::string> words = {"d88extract"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  static_cast<void>(fflush(stdout));
  static_cast<void>(fflush(stderr));
  const int saved_out = redirect(1, streams + "/stdout");
  const int saved_err = redirect(2, streams + "/stderr");
  Captured result;
  result.status = run(static_cast<int>(words.size()), argv.data());
  static_cast<void>(fflush(stdout));
  static_cast<void>(fflush(stderr));
  restore(1, saved_out);
  restore(2, saved_err);
  std::filesystem::current_path(here);
  host_set_own_window_queries(nullptr);
  // The tool keeps its container open; Windows removes no open file.
  g_image.open(nullptr);
  result.out = read_file(streams + "/stdout");
  result.err = read_file(streams + "/stderr");
  return result;
}

// A working directory under a fresh temporary directory, and beside it a
// disk of one file.
class OwnWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("d88window");
    ASSERT_FALSE(root_.empty());
    work_ = root_ + "/work";
    disk_ = root_ + "/disk.d88";
    ASSERT_TRUE(make_dir(work_));
    FsDisk disk(4);
    disk.add_file("GAME", "BIN", filled(512, 0x47));
    ASSERT_TRUE(disk.file().write(disk_));
  }
  void TearDown() override { EXPECT_TRUE(remove_tree(root_)); }

  // The full path of `name` in the working directory `dir`, as Windows gives
  // the directory, or of the directory itself.
  std::string full_path(const std::string& name, const std::string& dir = "") const {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(widen(dir.empty() ? work_ : dir));
    const std::string path = narrow(std::filesystem::current_path().wstring());
    std::filesystem::current_path(here);
    return name.empty() ? path : path + "\\" + name;
  }

  std::string root_;
  std::string work_;
  std::string disk_;
};

constexpr Answers kFromExplorer = {true, 1, true};

// Who started the program decides whether it holds the window open. Each
// row answers all but one question as Explorer's own console would, so that
// the one question alone keeps the window from waiting; a program whose
// streams are not all a console is not even looked up in the process table.
TEST_F(OwnWindowTest, OnlyAConsoleOfItsOwnFromExplorerWaits) {
  struct StartCase {
    const char* what;
    Answers answers;
    bool waits;
    int walks;
  };
  const StartCase cases[] = {
      {"its own console, from Explorer", kFromExplorer, true, 1},
      {"a console shared with a shell", {true, 2, true}, false, 0},
      {"streams redirected", {false, 1, true}, false, 0},
      {"its own console, from another program", {true, 1, false}, false, 1},
      {"a console whose processes Windows cannot count", {true, 0, true}, false, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Captured plain = run_in(work_, run_d88extract, c.answers, {disk_});
    const Captured r = run_in(work_, run_command, c.answers, {disk_});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(g_walks, c.walks);
    EXPECT_EQ(g_waits, c.waits ? 1 : 0);
    EXPECT_EQ(r.out, plain.out);
    if (c.waits) {
      EXPECT_EQ(r.err, text(std::string("\n") + kOutputFolderLine + full_path("FILE") + "\n") +
                           text(kPressAnyKeyLine));
    } else {
      // Byte for byte what the tool writes anywhere else.
      EXPECT_EQ(r.err, plain.err);
    }
  }
}

// The process table names Explorer as the parent only when a program of
// that name started this one: CTest runs this test once more under a
// program named explorer.exe (explorer_stand_in.cpp), with
// D88_STARTED_BY_EXPLORER set.
TEST(WindowsHostTest, TheProcessTableNamesExplorerOnlyWhenItStartedTheProgram) {
  const bool by_explorer = getenv("D88_STARTED_BY_EXPLORER") != nullptr;
  EXPECT_EQ(host_own_window_queries().started_by_explorer(), by_explorer);
}

// In its own window the run ends with where the files went, or with what
// to do instead, then the line that asks for a key; the exit status is the
// run's.
TEST_F(OwnWindowTest, TheWindowSaysWhereTheFilesWent) {
  const std::string close = text(kPressAnyKeyLine);
  const std::string hint = text("Usage: d88extract [d88file]\n") + text(kDropHintJapanese) +
                           text(kDropHintEnglish) + close;

  // A double click gives no image, and two files dropped on the icon give
  // two: either way the usage line and the hint.
  Captured r = run_in(work_, run_command, kFromExplorer, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hint);
  EXPECT_EQ(g_waits, 1);
  r = run_in(work_, run_command, kFromExplorer, {disk_, disk_});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hint);
  EXPECT_EQ(g_waits, 1);

  r = run_in(work_, run_command, kFromExplorer, {root_ + "/missing.d88"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, text(kOpenFailedShiftJis) + close);
  EXPECT_EQ(g_waits, 1);

  // A file in the way of FILE: no file is written, and the lines, one in
  // each language, say so as an error that names the folder where FILE
  // could not be opened as a folder.
  ASSERT_TRUE(write_file(work_ + "/FILE", "not a folder"));
  r = run_in(work_, run_command, kFromExplorer, {disk_});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            text(failure_line("GAME.BIN")) +
                text(std::string("\n") + kOutputFolderNotEnteredJapanese.before + full_path("") +
                     kOutputFolderNotEnteredJapanese.after + kOutputFolderNotEnteredEnglish.before +
                     full_path("") + kOutputFolderNotEnteredEnglish.after) +
                close);
  EXPECT_EQ(g_waits, 1);

  // A folder where nothing can be made, not even by root: /proc, which Wine
  // shows as Z:\proc. The lines say that FILE could not be made there.
  const std::string proc = "Z:\\proc";
  r = run_in(proc, run_command, kFromExplorer, {disk_}, root_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            text(failure_line("GAME.BIN")) +
                text(std::string("\n") + kNoOutputFolderJapanese.before + full_path("", proc) +
                     kNoOutputFolderJapanese.after + kNoOutputFolderEnglish.before +
                     full_path("", proc) + kNoOutputFolderEnglish.after) +
                close);
  EXPECT_EQ(g_waits, 1);
}

// ------------------------------------------------ the wait on a real console
//
// Windows' own wait for a key, on the console a terminal gives a program
// under Wine: the keys go into the console's input buffer as a keyboard
// puts them there. CTest runs this on a terminal where no one types
// (tests/on_a_terminal.py) with D88_EXPECT_CONSOLE set.

// A key of virtual-key code `key` pressed (`down`) or let go, as the
// console reports it.
INPUT_RECORD key_event(WORD key, bool down, wchar_t character = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key;
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

// A key pressed and let go.
std::vector<INPUT_RECORD> typed(WORD key, wchar_t character) {
  return {key_event(key, true, character), key_event(key, false, character)};
}

// Each modifier and lock key pressed alone, and let go.
std::vector<INPUT_RECORD> modifiers_alone() {
  std::vector<INPUT_RECORD> keys;
  static const WORD kAlone[] = {VK_SHIFT, VK_CONTROL, VK_MENU,    VK_LWIN,
                                VK_RWIN,  VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
  for (const WORD key : kAlone) {
    keys.push_back(key_event(key, true));
    keys.push_back(key_event(key, false));
  }
  return keys;
}

std::vector<INPUT_RECORD> joined(std::vector<INPUT_RECORD> a, const std::vector<INPUT_RECORD>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

DWORD WINAPI wait_for_a_key(void*) {
  host_own_window_queries().wait_for_key();
  return 0;
}

// The window closes at the first key a person means as any key, pressed
// after the wait began: keys pressed while the files were being written are
// no answer to a line not yet shown, and a modifier or a lock key alone is
// no key either. What the wait leaves unread in the input buffer says where
// it ended, and the console's mode is as it was.
TEST(WindowsHostTest, TheWaitForAKeyOnAConsole) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == 0) {
    ASSERT_EQ(getenv("D88_EXPECT_CONSOLE"), nullptr) << "this run was meant to have a console";
    GTEST_SKIP() << "standard input is no console";
  }
  struct Keys {
    const char* what;
    std::vector<INPUT_RECORD> during_the_run;  // in the buffer when the wait begins
    std::vector<INPUT_RECORD> after;           // pressed once it has begun
    DWORD left;                                // events it leaves unread
  };
  const Keys cases[] = {
      {"a key", {}, typed('A', L'a'), 1},
      {"a key pressed during the run, then another", typed('A', L'a'),
       joined(typed('B', L'b'), typed('C', L'c')), 3},
      {"modifiers and lock keys alone, then a key", typed(VK_RETURN, L'\r'),
       joined(modifiers_alone(), typed('A', L'a')), 1},
      {"a key let go that was pressed during the run, then a key",
       {key_event('A', true, L'a')},
       joined({key_event('A', false, L'a')}, typed(VK_SPACE, L' ')),
       1},
  };
  for (const Keys& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(FlushConsoleInputBuffer(input));
    DWORD written = 0;
    if (!c.during_the_run.empty()) {
      ASSERT_TRUE(WriteConsoleInputW(input, c.during_the_run.data(),
                                     static_cast<DWORD>(c.during_the_run.size()), &written));
    }
    const HANDLE waiter = CreateThread(nullptr, 0, wait_for_a_key, nullptr, 0, nullptr);
    ASSERT_NE(waiter, nullptr);
    // The wait has begun once it has emptied the buffer, or it has ended.
    for (DWORD events = 1; events != 0 && WaitForSingleObject(waiter, 0) == WAIT_TIMEOUT;) {
      ASSERT_TRUE(GetNumberOfConsoleInputEvents(input, &events));
      Sleep(1);
    }
    ASSERT_TRUE(
        WriteConsoleInputW(input, c.after.data(), static_cast<DWORD>(c.after.size()), &written));
    // Far longer than any wait for a key already there; one that never
    // ends is stopped.
    const bool ended = WaitForSingleObject(waiter, 60 * 1000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the wait did not end at the key";
    if (!ended) {
      TerminateThread(waiter, 0);
    }
    CloseHandle(waiter);
    DWORD left = 0;
    EXPECT_TRUE(GetNumberOfConsoleInputEvents(input, &left));
    EXPECT_EQ(left, c.left);
    DWORD after = 0;
    EXPECT_TRUE(GetConsoleMode(input, &after));
    EXPECT_EQ(after, mode);
  }
  FlushConsoleInputBuffer(input);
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

// The file number of `path`; 0 when it cannot be opened.
uint64_t file_number(const std::string& path) {
  const HANDLE file = CreateFileW(std::filesystem::path(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  uint64_t number = 0;
  if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
    number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow;
  }
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  return number;
}

// How many times the test's mark check and copy have been asked for.
int g_mark_checks = 0;
int g_copies = 0;

// An earlier run's file of the entry's bytes is left as it is only when it
// carries the download mark a new file would get: the container's, or none.
// Wine keeps no streams, so the check's answer is the test's own here.
TEST(WindowsHostTest, AnUnchangedFileIsWrittenAnewWhenItsMarkIsNotTheRunsOwn) {
  struct Row {
    const char* what;
    bool (*mark_as_made)(const wchar_t*, void*);
    bool left;
  };
  const Row rows[] = {
      {"the mark a new file would get",
       [](const wchar_t*, void*) {
         ++g_mark_checks;
         return true;
       },
       true},
      {"another mark, or one where a new file would get none",
       [](const wchar_t*, void*) {
         ++g_mark_checks;
         return false;
       },
       false},
  };
  const auto here = std::filesystem::current_path();
  const auto host_check = g_mark_as_made;
  const auto host_copy = g_copy_mark;
  g_copy_mark = [](const wchar_t*, void*) {
    ++g_copies;
    return true;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string dir = make_temp_dir("d88host");
    ASSERT_FALSE(dir.empty());
    FsDisk disk(4);
    disk.add_file("RUN", "BAT", filled(512, 'r'));
    std::string image = dir + "/disk.d88";
    ASSERT_TRUE(disk.file().write(image));
    std::filesystem::current_path(dir);
    char program[] = "d88extract";
    char* argv[] = {program, image.data(), nullptr};
    EXPECT_EQ(run_d88extract(2, argv), 0);
    const uint64_t earlier = file_number(dir + "/FILE/RUN.BAT");
    g_mark_as_made = row.mark_as_made;
    g_mark_checks = 0;
    g_copies = 0;
    EXPECT_EQ(run_d88extract(2, argv), 0);
    g_mark_as_made = host_check;
    std::filesystem::current_path(here);
    EXPECT_EQ(g_mark_checks, 1);
    EXPECT_EQ(g_copies, row.left ? 0 : 1);
    EXPECT_EQ(file_number(dir + "/FILE/RUN.BAT") == earlier, row.left);
    // The tool keeps its container open; Windows removes no open file.
    g_image.open(nullptr);
    EXPECT_TRUE(remove_tree(dir));
  }
  g_copy_mark = host_copy;
}

}  // namespace
