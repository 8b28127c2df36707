// d88extract: the command-line entry; all the work is in the tool library.
#include "extract.h"
#include "os.h"

int main(int argc, char** argv) {
  char** arguments = host_arguments(argc, argv);
  return run_d88extract(argc, arguments);
}
