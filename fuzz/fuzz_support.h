// Shared pieces of the fuzz targets: a check that stays on in every build
// type, arguments drawn from the input, and temporary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reports the failed condition on standard error and aborts, which libFuzzer
// and the replay runner both count as a finding. Unlike assert, it is not
// switched off by NDEBUG.
[[noreturn]] void fuzz_fail(const char* file, int line, const char* condition);

#define FUZZ_CHECK(condition)                    \
  do {                                           \
    if (!(condition)) {                          \
      fuzz_fail(__FILE__, __LINE__, #condition); \
    }                                            \
  } while (false)

// Run before the failure report, so that a target that redirected the
// standard streams can put them back first.
void set_fuzz_fail_hook(void (*hook)());

// Arguments for the calls under test, taken from the end of the input
// backwards, so the whole input can still be the container: the last bytes
// of a D88 file are sector data, which little else looks at. Once the input
// is used up every draw is 0.
class ArgSource {
 public:
  ArgSource(const uint8_t* data, size_t size) : data_(data), left_(size) {}

  uint8_t byte() { return left_ == 0 ? 0 : data_[--left_]; }
  uint32_t u16() { return static_cast<uint32_t>(byte()) | (static_cast<uint32_t>(byte()) << 8); }
  uint32_t u32() { return u16() | (u16() << 16); }
  // A value in lo..hi (inclusive, hi - lo < 2^32).
  int64_t in_range(int64_t lo, int64_t hi) {
    const auto span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(u32() % span);
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

// A new empty directory under $TMPDIR (or /tmp), removed with everything in
// it when the process exits normally.
std::string make_temp_dir(const char* tag);

// Writes `size` bytes to `path`, replacing the file; false on any failure.
bool write_file(const std::string& path, const uint8_t* data, size_t size);

// The whole content of `path`; false when it cannot be read.
bool read_file(const std::string& path, std::string* content);

// Removes `path` and, for a directory, everything below it.
void remove_tree(const std::string& path);
