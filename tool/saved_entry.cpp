// One entry's file written again after the tool's run, into a directory of
// the caller's choosing.
#include "saved_entry.h"

#include <cstring>

#include "extract.h"
#include "os.h"

namespace {

// Whether `directory` names one directory below the working directory, so
// that ".." leads back.
bool one_level_down(const char* directory) {
  return directory[0] != '\0' && strcmp(directory, ".") != 0 && strcmp(directory, "..") != 0 &&
         host_is_plain_file_name(directory);
}

}  // namespace

bool save_entry_into(int index, const char* directory) {
  DirectoryEntry entry;
  if (!directory_entry(index, entry) || !one_level_down(directory)) {
    return false;
  }
  // A directory already there is used as it is.
  static_cast<void>(host_make_directory(directory));
  if (!host_change_directory(directory)) {
    return false;
  }
  const bool saved = extract_entry(entry);
  static_cast<void>(host_change_directory(".."));
  return saved;
}
