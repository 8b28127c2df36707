// Replays inputs through a fuzz target without libFuzzer, so the regression
// corpus and the seeds run under `make test` with any compiler:
//   replay_TARGET PATH...
// Each PATH is an input file or a directory whose *.d88 files are inputs
// (sorted by name). A failed check aborts, as it does under libFuzzer; a
// path that cannot be read, or no input at all, fails the run too.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool collect(const std::string& path, std::vector<std::string>* files) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    files->push_back(path);
    return true;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    return false;
  }
  std::vector<std::string> found;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (ends_with(name, ".d88")) {
      found.push_back(path);
      found.back().append("/").append(name);
    }
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], &files)) {
      static_cast<void>(fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]));
      return 1;
    }
  }
  if (files.empty()) {
    static_cast<void>(fprintf(stderr, "%s: no inputs\n", argv[0]));
    return 1;
  }
  for (const std::string& file : files) {
    std::string content;
    if (!read_file(file, &content)) {
      static_cast<void>(fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str()));
      return 1;
    }
    static_cast<void>(printf("%s\n", file.c_str()));
    static_cast<void>(fflush(stdout));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  }
  static_cast<void>(printf("%zu inputs replayed\n", files.size()));
  return 0;
}
