// The program's command: the tool's run, and the end of a console window of
// the program's own.
#include "command.h"

#include <cstdio>

#include "extract.h"
#include "messages.h"
#include "os.h"

namespace {

char g_path[kLongestFullPath];

// Writes the full path of `name` in the working directory (of the directory
// itself when `name` is empty) between `before` and `after`.
void write_path_line(Terminal terminal, const char* before, const char* name, const char* after) {
  if (!host_full_path(name, g_path)) {
    return;
  }
  host_write_text(stderr, terminal, before);
  host_write_text(stderr, terminal, g_path);
  host_write_text(stderr, terminal, after);
}

}  // namespace

int run_command(int argc, char** argv) {
  const int status = run_d88extract(argc, argv);
  // Asked once the run is over, so that the listing is not held up by it.
  if (!host_in_window_of_its_own()) {
    return status;
  }
  static_cast<void>(fflush(stdout));
  // The window is the console of every stream; the lines, like the tool's
  // other messages, go to standard error.
  const Terminal terminal = host_terminal_of(stderr);
  if (argc != 2) {
    host_write_text(stderr, terminal, kDropHintJapanese);
    host_write_text(stderr, terminal, kDropHintEnglish);
  }
  switch (output_directory_of_last_run()) {
    case OutputDirectory::kEntered:
      host_write_text(stderr, terminal, "\n");
      write_path_line(terminal, kOutputFolderLine, kOutputDirectory, "\n");
      break;
    case OutputDirectory::kNotMade:
      host_write_text(stderr, terminal, "\n");
      write_path_line(terminal, kNoOutputFolderJapanese.before, "", kNoOutputFolderJapanese.after);
      write_path_line(terminal, kNoOutputFolderEnglish.before, "", kNoOutputFolderEnglish.after);
      break;
    case OutputDirectory::kNotEntered:
      host_write_text(stderr, terminal, "\n");
      write_path_line(terminal, kOutputFolderNotEnteredJapanese.before, "",
                      kOutputFolderNotEnteredJapanese.after);
      write_path_line(terminal, kOutputFolderNotEnteredEnglish.before, "",
                      kOutputFolderNotEnteredEnglish.after);
      break;
    case OutputDirectory::kNotTried:
      break;
  }
  host_write_text(stderr, terminal, kPressAnyKeyLine);
  host_wait_for_key();
  return status;
}
