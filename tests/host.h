// The tests' view of the host system: temporary directories, directory
// listings, the line end of text streams, and running the built tool with
// its standard streams in files, the same way on POSIX hosts and on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
inline constexpr char kTextLineEnd[] = "\r\n";
#else
inline constexpr char kTextLineEnd[] = "\n";
#endif

// `s` as a program writes it to standard output or standard error, which are
// text streams: on Windows every "\n" becomes "\r\n".
std::string text(const std::string& s);

// Creates a fresh, empty directory under the host's temporary directory;
// the empty string when that fails.
std::string make_temp_dir(const std::string& prefix);
bool make_dir(const std::string& path);
// True when something of that name exists; a symbolic link is not followed.
bool path_exists(const std::string& path);
bool is_dir(const std::string& path);
// The names in directory `path`, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);
bool remove_tree(const std::string& path);
// The whole file, as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
// The bytes this process has read so far, as the host counts them; -1 where
// the host does not say (Linux's /proc does). A host may count only some
// reads: a test checks that the count sees one of its own first.
int64_t bytes_read_so_far();
// Writes each piece's bytes at its offset, which may lie beyond 4 GiB; the
// gaps read as zero bytes (and take no space where the host has sparse files).
bool write_pieces(const std::string& path,
                  const std::vector<std::pair<int64_t, std::string>>& pieces);

// How to run a program. On Windows the program, the arguments and the
// directory are UTF-8 and reach the program as Unicode.
struct Launch {
  std::string program;
  std::vector<std::string> args;  // after argv[0], which is the program's base name
  std::string dir;                // working directory
  std::string out_path;           // file that receives standard output
  // File that receives standard error; when it is `out_path`, both streams
  // share one open file, as with `2>&1`.
  std::string err_path;
  // Standard output, standard error, or both go to a terminal instead of
  // their file. POSIX: one pseudo-terminal, whose bytes end up in
  // RunResult::terminal. Windows: a fresh console screen buffer, whose rows
  // end up in RunResult::console; it needs has_console() and a
  // console_code_page.
  bool out_on_terminal = false;
  bool err_on_terminal = false;
  // Windows: the console's output code page during the run.
  unsigned console_code_page = 0;
  // Environment variables to set for the program; a null value removes one.
  std::vector<std::pair<std::string, const char*>> env;
  // POSIX: the signals the program starts with ignored, as under nohup; every
  // other signal starts with its default action, whatever the test inherited.
  std::vector<int> ignored_signals;
};

struct RunResult {
  int status = -1;       // exit status; -1 when the program did not exit normally
  int signal = 0;        // POSIX: the signal that ended the program, if one did
  std::string terminal;  // what the program wrote to the pseudo-terminal
  // What the console screen buffer shows: each row up to the cursor's,
  // without its trailing blanks and followed by "\n".
  std::wstring console;
};

#ifdef _WIN32
// UTF-8 to UTF-16 and back, for the wide API.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
#endif

// Windows: whether this process has a console (under Wine, only when it runs
// on a terminal). False elsewhere.
bool has_console();

RunResult run_program(const Launch& launch);
