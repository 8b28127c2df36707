// make_sample_disk [--japanese] PATH: writes the sample disk, or the disk
// of Japanese names, as a D88 file.
#include <cstdio>
#include <cstring>

#include "sample_disk.h"

int main(int argc, char** argv) {
  const bool japanese = argc == 3 && strcmp(argv[1], "--japanese") == 0;
  if (argc != 2 && !japanese) {
    static_cast<void>(fprintf(stderr, "Usage: %s [--japanese] OUTPUT.d88\n", argv[0]));
    return 1;
  }
  const char* path = argv[argc - 1];
  if (!(japanese ? japanese_names_disk() : sample_disk()).file().write(path)) {
    perror(path);
    return 1;
  }
  return 0;
}
