// d88extract: the command-line entry; all the work is in the tool library.
#include <cstdio>

#include "command.h"
#include "os.h"

namespace {

// Standard output's buffer, given before its first use: the C library then
// asks the host nothing about the stream (its block size, whether it is a
// terminal), and the listing of a whole disk goes out in one write. The
// tool itself sends each line on to a terminal as it is listed.
char g_output_buffer[4096];

}  // namespace

int main(int argc, char** argv) {
  static_cast<void>(setvbuf(stdout, g_output_buffer, _IOFBF, sizeof g_output_buffer));
  char** arguments = host_arguments(argc, argv);
  return run_command(argc, arguments);
}
