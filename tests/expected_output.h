// What the tool prints, as the tests and the fuzz target expect it: the
// listing line of an entry and the two Japanese messages, in the Shift_JIS
// bytes a pipe or a file receives (before a Windows text stream turns "\n"
// into "\r\n").
#pragma once

#include <cstdio>
#include <string>

// "The file cannot be opened."
inline constexpr char kOpenFailedShiftJis[] =
    "\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1.\n";
// What follows the name in a failure line: " : extraction failed".
inline constexpr char kExtractFailedShiftJis[] = " : \x90\xd8\x82\xe8\x8fo\x82\xb5\x8e\xb8\x94s\n";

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
