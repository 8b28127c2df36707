// make_sample_disk PATH: writes the sample disk as a D88 file.
#include <cstdio>

#include "sample_disk.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(fprintf(stderr, "Usage: %s OUTPUT.d88\n", argv[0]));
    return 1;
  }
  if (!sample_disk().file().write(argv[1])) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
