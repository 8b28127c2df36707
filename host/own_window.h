// The questions the Windows host asks before it holds a console window open
// (host_in_window_of_its_own), and the wait for a key, which its tests
// replace with answers of their own: Wine starts no program from Explorer,
// and a test must not wait for a person.
#pragma once

struct OwnWindowQueries {
  // Whether standard input, output and error are all a console.
  bool (*streams_on_console)();
  // How many processes the console serves; 0 when Windows cannot tell.
  unsigned (*processes_on_console)();
  // Whether the process that started this one runs explorer.exe; this one
  // walks the process table.
  bool (*started_by_explorer)();
  // Returns once a key is pressed.
  void (*wait_for_key)();
};

// Puts `queries` in the place of Windows' own; null puts Windows' own back.
void host_set_own_window_queries(const OwnWindowQueries* queries);
