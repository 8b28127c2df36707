// What the Windows host's tests put in place of steps that Wine cannot show:
// Wine starts no program from Explorer and keeps no named streams, and a test
// must not wait for a person. So the questions asked before a console window
// is held open, the wait for a key, and the copy and the check of a download
// mark can each be replaced by a test's own.
#pragma once

// The questions the host asks before it holds a console window open
// (host_in_window_of_its_own), and the wait for a key.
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

// Windows' own questions, for a test that asks one where Wine can answer it:
// the process table, under a program named explorer.exe.
const OwnWindowQueries& host_own_window_queries();

// Copies the container's download mark onto the new file at `path`, open
// as `file` (a HANDLE); false fails that file. The host's own copy unless a
// test has put another in its place.
extern bool (*g_copy_mark)(const wchar_t* path, void* file);

// Whether the file at `path`, open as `file` (a HANDLE), carries the download
// mark that a new file of the run would get; false has an unchanged file
// written anew. The host's own check unless a test has put another in its
// place.
extern bool (*g_mark_as_made)(const wchar_t* path, void* file);
