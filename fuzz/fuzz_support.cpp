// Shared pieces of the fuzz targets.
#include "fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Stays null until set_fuzz_fail_hook; there is one slot, so a later hook replaces the earlier
// one.
void (*g_fail_hook)() = nullptr;

// The first call constructs the vector. make_temp_dir makes that call before atexit, so at exit
// the handler runs before the vector is destroyed.
std::vector<std::string>& temp_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

void remove_temp_dirs() {
  for (const std::string& dir : temp_dirs()) {
    remove_tree(dir);
  }
}

int remove_entry(const char* path, const struct stat* /*st*/, int /*flag*/, struct FTW* /*ftw*/) {
  // A failure leaves the entry behind; the caller checks what is left where
  // it matters.
  static_cast<void>(::remove(path));
  // A nonzero value would end the nftw walk at this entry.
  return 0;
}

}  // namespace

void fuzz_fail(const char* file, int line, const char* condition) {
  if (g_fail_hook != nullptr) {
    g_fail_hook();
  }
  static_cast<void>(fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition));
  static_cast<void>(fflush(stderr));
  // abort runs no atexit handlers, so the temporary directories remain after a failed check.
  abort();
}

void set_fuzz_fail_hook(void (*hook)()) { g_fail_hook = hook; }

std::string make_temp_dir(const char* tag) {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + tag + ".XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, terminated copy; pattern keeps
  // the template for the error message.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    static_cast<void>(fprintf(stderr, "cannot create a temporary directory from %s: %s\n",
                              pattern.c_str(), strerror(errno)));
    abort();
  }
  // Without the exit handler the directory is only left behind.
  if (temp_dirs().empty()) {
    static_cast<void>(atexit(remove_temp_dirs));
  }
  temp_dirs().emplace_back(buf.data());
  return buf.data();
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool written = size == 0 || fwrite(data, 1, size, f) == size;
  // fclose comes first so that the file is closed even after a short write; it also reports a
  // failed flush.
  return fclose(f) == 0 && written;
}

bool read_file(const std::string& path, std::string* content) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return false;
  }
  // A failed open leaves content as it was, while a read error leaves the part read so far.
  content->clear();
  char buf[65536];
  size_t got = 0;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) {
    content->append(buf, got);
  }
  // fread returns 0 at the end and on error alike; ferror tells them apart and must run before
  // fclose.
  const bool ok = ferror(f) == 0;
  return fclose(f) == 0 && ok;
}

void remove_tree(const std::string& path) {
  // Depth first, without following symbolic links.
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}
