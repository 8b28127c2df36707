// Host system helpers for the tests: std::filesystem where it serves, and
// the process start-up that differs between POSIX (fork, exec, pseudo-
// terminals) and Windows (CreateProcess with inherited file handles).
#include "host.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

std::string text(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n') {
      out += kTextLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

std::string make_temp_dir(const std::string& prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    return "";
  }
  std::random_device seed;
  std::mt19937 gen(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = base / (prefix + "." + std::to_string(gen() % 1000000000U));
    if (fs::create_directory(dir, ec) && !ec) {
      return dir.generic_string();
    }
  }
  return "";
}

bool make_dir(const std::string& path) {
  std::error_code ec;
  return fs::create_directory(path, ec) && !ec;
}

bool path_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_dir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int64_t bytes_read_so_far() {
  // Linux counts every byte that a read of this process returned as rchar.
  const std::string io = read_file("/proc/self/io");
  const std::string field = "rchar: ";
  const size_t at = io.find(field);
  if (at == std::string::npos) {
    return -1;
  }
  return std::strtoll(io.c_str() + at + field.size(), nullptr, 10);
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

bool write_pieces(const std::string& path,
                  const std::vector<std::pair<int64_t, std::string>>& pieces) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  bool ok = true;
  for (const auto& [offset, bytes] : pieces) {
#ifdef _WIN32
    ok = ok && _fseeki64(f, offset, SEEK_SET) == 0;
#else
    ok = ok && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    ok = ok && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  return fclose(f) == 0 && ok;
}

#ifdef _WIN32

namespace {

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged: backslashes count only before a quote.
std::string quote_argument(const std::string& arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

HANDLE open_for_child(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The rows of `screen` up to its cursor, each without its trailing blanks
// and followed by "\n"; the cursor's own row only when it holds something.
std::wstring read_screen(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) {
    return L"";
  }
  std::wstring shown;
  std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()),
                                     COORD{0, y}, &read)) {
      break;
    }
    std::wstring text(row.data(), read);
    text.erase(text.find_last_not_of(L' ') + 1);
    if (y == info.dwCursorPosition.Y && text.empty()) {
      break;
    }
    shown += text + L"\n";
  }
  return shown;
}

}  // namespace

std::wstring widen(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(std::max(units, 0)));
  return wide;
}

std::string narrow(const std::wstring& wide) {
  std::string utf8(3 * wide.size(), '\0');
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(static_cast<size_t>(std::max(bytes, 0)));
  return utf8;
}

bool has_console() {
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  const bool usable = console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode) != 0;
  if (console != INVALID_HANDLE_VALUE) {
    CloseHandle(console);
  }
  return usable;
}

RunResult run_program(const Launch& launch) {
  RunResult result;
  const bool on_console = launch.out_on_terminal || launch.err_on_terminal;
  if (!launch.env.empty() || (on_console && launch.console_code_page == 0)) {
    return result;
  }
  HANDLE screen = INVALID_HANDLE_VALUE;
  const UINT saved_code_page = GetConsoleOutputCP();
  if (on_console) {
    // A screen buffer of its own starts empty at row 0, whatever the
    // console showed before, and it need not be the one on display.
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE || !SetConsoleOutputCP(launch.console_code_page)) {
      return result;
    }
  }
  // The base name without its extension, taken from the UTF-8 string: a
  // std::filesystem::path made from a std::string reads it in the system's
  // code page, which would garble a Japanese program name.
  std::string base = launch.program.substr(launch.program.find_last_of("/\\") + 1);
  base = base.substr(0, base.rfind('.'));
  std::string command_line = quote_argument(base);
  for (const std::string& a : launch.args) {
    command_line += " " + quote_argument(a);
  }
  // The handles opened here for the child, to close when it is done.
  std::vector<HANDLE> opened;
  auto open_file = [&](const std::string& path, DWORD access, DWORD disposition) {
    const HANDLE h = open_for_child(path, access, disposition);
    if (h != INVALID_HANDLE_VALUE) {
      opened.push_back(h);
    }
    return h;
  };
  const HANDLE in = open_file("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out =
      launch.out_on_terminal ? screen : open_file(launch.out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = screen;
  if (!launch.err_on_terminal) {
    err = launch.err_path == launch.out_path
              ? out
              : open_file(launch.err_path, GENERIC_WRITE, CREATE_ALWAYS);
  }
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The program is started through the wide API, so that an argument
    // reaches it as the same characters on every system code page.
    std::wstring mutable_line = widen(command_line);
    if (CreateProcessW(widen(launch.program).c_str(), mutable_line.data(), nullptr, nullptr, TRUE,
                       0, nullptr, widen(launch.dir).c_str(), &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) {
        result.status = static_cast<int>(code);
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  if (screen != INVALID_HANDLE_VALUE) {
    result.console = read_screen(screen);
    SetConsoleOutputCP(saved_code_page);
    opened.push_back(screen);
  }
  for (const HANDLE h : opened) {
    CloseHandle(h);
  }
  return result;
}

#else

bool has_console() { return false; }

namespace {

// In the forked child: moves into the working directory, sets the
// environment and the standard streams, and starts the program.
[[noreturn]] void exec_child(const Launch& launch, int terminal_child) {
  if (chdir(launch.dir.c_str()) != 0) {
    _exit(127);
  }
  for (const auto& [name, value] : launch.env) {
    if (value != nullptr) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  sigset_t none;
  static_cast<void>(sigemptyset(&none));
  static_cast<void>(sigprocmask(SIG_SETMASK, &none, nullptr));
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const bool ignored = std::find(launch.ignored_signals.begin(), launch.ignored_signals.end(),
                                   signal_number) != launch.ignored_signals.end();
    // Fails harmlessly for SIGKILL, SIGSTOP and the C library's own signals.
    static_cast<void>(signal(signal_number, ignored ? SIG_IGN : SIG_DFL));
  }
  const int out = launch.out_on_terminal
                      ? terminal_child
                      : ::open(launch.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = terminal_child;
  if (!launch.err_on_terminal) {
    err = launch.err_path == launch.out_path
              ? out
              : ::open(launch.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    _exit(127);
  }
  std::vector<char*> argv;
  const std::string name = fs::path(launch.program).filename().string();
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : launch.args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  execv(launch.program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

RunResult run_program(const Launch& launch) {
  RunResult result;
  int terminal = -1;
  int terminal_child = -1;
  const bool on_terminal = launch.out_on_terminal || launch.err_on_terminal;
  if (on_terminal) {
    // Raw mode: the terminal passes the bytes through as written, without
    // turning "\n" into "\r\n".
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&terminal, &terminal_child, nullptr, &raw, nullptr) != 0) {
      return result;
    }
  }
  const pid_t pid = fork();
  if (pid == 0) {
    exec_child(launch, terminal_child);
  }
  if (on_terminal) {
    // Only the child may hold the terminal open: its exit ends the reads.
    close(terminal_child);
    char buf[4096];
    ssize_t got = 0;
    while ((got = read(terminal, buf, sizeof buf)) > 0) {
      result.terminal.append(buf, static_cast<size_t>(got));
    }
    close(terminal);
  }
  if (pid < 0) {
    return result;
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

#endif
