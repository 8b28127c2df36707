// What the tool prints, as the tests and the fuzz target expect it: the
// listing line of an entry and the Japanese messages, in the Shift_JIS
// bytes a pipe or a file receives (before a Windows text stream turns "\n"
// into "\r\n").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// "The file cannot be opened."
inline constexpr char kOpenFailedShiftJis[] =
    "\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1.\n";
// What follows the name in a failure line: " : extraction failed".
inline constexpr char kExtractFailedShiftJis[] = " : \x90\xd8\x82\xe8\x8fo\x82\xb5\x8e\xb8\x94s\n";

// What follows the name when the file was written and holds a sector the
// dump recorded as read with an error: " : 読み取りエラーあり".
inline constexpr char kReadErrorShiftJis[] =
    " : \x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x83G\x83\x89\x81[\x82\xa0\x82\xe8\n";
// The line for directory sectors read with an error, around their numbers:
// "ディレクトリ : トラック 0 のセクター " and " に読み取りエラーあり"; "、"
// joins the numbers.
inline constexpr char kDirectoryErrorBeforeShiftJis[] =
    "\x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a : \x83g\x83\x89\x83"
    "b\x83N 0 \x82\xcc\x83Z\x83N"
    "\x83^\x81[ ";
inline constexpr char kDirectoryErrorAfterShiftJis[] =
    " \x82\xc9\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x83G\x83\x89\x81[\x82\xa0\x82\xe8\n";
inline constexpr char kSeparatorShiftJis[] =
    "\x81"
    "A";

// The listing line of an entry with stored name `name`.
inline std::string listing_line(const std::string& name, int track, int sector, unsigned size) {
  char buf[300];
  static_cast<void>(snprintf(buf, sizeof buf, "%-12s  trk=%-3d  sec=%2d  size=%5x\n", name.c_str(),
                             track, sector, size));
  return buf;
}

// The failure line of an entry whose file could not be extracted.
inline std::string failure_line(const std::string& name) {
  char buf[300];
  static_cast<void>(snprintf(buf, sizeof buf, "%-12s", name.c_str()));
  return buf + std::string(kExtractFailedShiftJis);
}

// The line after the listing line of an entry whose file was written with a
// sector read with an error.
inline std::string read_error_line(const std::string& name) {
  char buf[300];
  static_cast<void>(snprintf(buf, sizeof buf, "%-12s", name.c_str()));
  return buf + std::string(kReadErrorShiftJis);
}

// The line for the directory sectors `sectors` read with an error.
inline std::string directory_error_line(const std::vector<int>& sectors) {
  std::string line = kDirectoryErrorBeforeShiftJis;
  for (const int r : sectors) {
    line += (line.size() == sizeof kDirectoryErrorBeforeShiftJis - 1 ? "" : kSeparatorShiftJis) +
            std::to_string(r);
  }
  return line + kDirectoryErrorAfterShiftJis;
}
