// Starts a program the way Explorer does, for the terminal test under Wine:
// built as explorer.exe, so that the program it starts finds Explorer's name
// on its parent process, the one part of Explorer's start that Wine can give.
//
// Usage: explorer.exe shared|new-console PROGRAM [ARGUMENT...]
//   shared       PROGRAM shares this program's console and standard streams,
//                as when a shell of that name had started it;
//   new-console  PROGRAM gets a console of its own, as from Explorer, with
//                this program's standard streams (files, say) as its own.
// Exits with PROGRAM's exit status; should PROGRAM still run after a minute,
// waiting for a key that no one presses, it is ended and the status is 99.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr DWORD kLongestRun = 60 * 1000;  // milliseconds
constexpr int kStillRunning = 99;
constexpr int kUsage = 98;

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 3) {
    return kUsage;
  }
  const bool shared = wcscmp(args[1], L"shared") == 0;
  if (!shared && wcscmp(args[1], L"new-console") != 0) {
    return kUsage;
  }
  // The tests' paths hold no quotes, so quoting each argument is enough.
  std::wstring command_line;
  for (int i = 2; i < count; ++i) {
    command_line += (i > 2 ? L" \"" : L"\"") + std::wstring(args[i]) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!shared) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (CreateProcessW(args[2], command_line.data(), nullptr, nullptr, TRUE,
                     shared ? 0 : CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process) == 0) {
    return kUsage;
  }
  LocalFree(args);
  DWORD status = kStillRunning;
  if (WaitForSingleObject(process.hProcess, kLongestRun) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  } else {
    TerminateProcess(process.hProcess, kStillRunning);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
