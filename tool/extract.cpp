// Directory listing and file extraction for the first disk in a D88 file.
#include "extract.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "console.h"
#include "messages.h"
#include "os.h"

D88Image g_image;

namespace {

using disk_layout::kDirectorySector;
using disk_layout::kDirectoryTrack;
using disk_layout::kFirstSector;
using disk_layout::kLastSector;
using disk_layout::kMaxEntries;
using disk_layout::kRunBufferSize;
using disk_layout::kSizeCode;

constexpr int kDirectorySectors = 11;
constexpr int kDirectoryBytes = 5632;  // 11 sectors of 512 bytes
constexpr int kEntrySize = 16;

// Directory entry fields, as offsets from the start of an entry.
constexpr int kNameOffset = 0;  // 8 bytes, padded with spaces
constexpr int kNameLength = 8;
constexpr int kExtensionOffset = 8;  // 3 bytes, padded with spaces
constexpr int kExtensionLength = 3;
constexpr int kUnitsOffset = 12;          // file length in 512-byte units
constexpr int kCylinderOffset = 14;       // start cylinder
constexpr int kHeadSectorOffset = 15;     // high nibble head, low nibble sector
constexpr int kUnitShift = 9;             // 512-byte units
constexpr unsigned char kEndMark = 0xFF;  // in byte 0: no entries follow
constexpr unsigned char kPad = 0x20;

// A listing or failure line: a name of up to a whole name buffer (a shown
// name is far shorter) and at most 40 bytes more.
constexpr size_t kLineSize = sizeof DirectoryEntry::name + 64;

OutputDirectory g_output_directory = OutputDirectory::kNotTried;

unsigned char g_directory[kDirectoryBytes];
unsigned char g_run[kRunBufferSize];

// Copies `length` bytes of `field` to `out` up to the first space; returns
// the end of what was written. A space ends the field even when other bytes
// follow it.
char* copy_field(const unsigned char* field, int length, char* out) {
  for (int i = 0; i < length && field[i] != kPad; ++i) {
    *out++ = static_cast<char>(field[i]);
  }
  return out;
}

// Builds "NAME.EXT" from an entry, bytes unchanged. A 0x00 byte among them
// ends the string, and with it the name, at that point.
void build_entry_name(const unsigned char* entry, char* name) {
  char* end = copy_field(entry + kNameOffset, kNameLength, name);
  if (entry[kExtensionOffset] != kPad) {
    *end++ = '.';
  }
  end = copy_field(entry + kExtensionOffset, kExtensionLength, end);
  *end = '\0';
}

// The name as the listing line or the failure line shows it: as stored
// when the stream is no terminal, else shown for reading and already padded
// to 12 columns, so that the same "%-12s" formats serve both.
const char* name_for(const char* name, Terminal terminal, char (&shown)[kShownNameSize]) {
  if (terminal == Terminal::kNone) {
    return name;
  }
  show_name(name, terminal, shown);
  return shown;
}

// ------------------------------------------------------- the run's own files
//
// Some hosts lead several names to one file: Windows and other
// case-insensitive file systems, characters with two encodings, names that
// differ only in bytes that form no character. An entry must never replace
// the file that an earlier entry of another name wrote in this run: that
// entry would be reported as written and then lost. So the run remembers
// what it wrote, by name and, when it comes to checking, by file identity.

// A file this run wrote: the entry's stored name, and the file's identity
// once a check has asked for it.
struct WrittenFile {
  FileIdentity identity;
  char name[kLongestName + 1];
  bool identity_known;
  bool gone;  // the name found nothing when its identity was asked for
};

WrittenFile g_written[kMaxEntries];
int g_written_count = 0;
// Whether names are looked at before they are replaced. A run into a FILE
// it made itself starts without: each file then takes its name only when
// the name is free, which costs nothing more, and the first name found
// taken turns the checks on for the rest of the run. A run into a FILE
// that was there before checks from the start.
bool g_checking = false;

void remember_written(const char* name) {
  for (int i = 0; i < g_written_count; ++i) {
    if (strcmp(g_written[i].name, name) == 0) {
      // The same stored name again: it replaced the earlier file on purpose.
      g_written[i].identity_known = false;
      g_written[i].gone = false;
      return;
    }
  }
  // Entries and names are both bounded: at most 64 of at most 12 bytes.
  const size_t length = strlen(name);
  if (g_written_count == kMaxEntries || length > kLongestName) {
    return;
  }
  WrittenFile& file = g_written[g_written_count++];
  memcpy(file.name, name, length + 1);
  file.identity_known = false;
  file.gone = false;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.file == b.file;
}

// Asks the host what `file`'s name leads to now.
void look_up(WrittenFile& file) {
  file.gone = host_identity_of_name(file.name, file.identity) != NameLookup::kFound;
  file.identity_known = !file.gone;
}

// Whether `identity` is that of a file this run wrote for another stored
// name than `name`. An identity is asked for once, when first needed, and
// again before it counts: another run into the same FILE may have replaced
// that file since, and the host may have given its number to a new file.
// Only when the other name still leads to the same file do both names name
// one file.
bool written_for_another_name(const char* name, const FileIdentity& identity) {
  for (int i = 0; i < g_written_count; ++i) {
    WrittenFile& file = g_written[i];
    if (strcmp(file.name, name) == 0) {
      continue;
    }
    if (!file.identity_known && !file.gone) {
      look_up(file);
    }
    if (file.identity_known && same_file(file.identity, identity)) {
      look_up(file);
      if (file.identity_known && same_file(file.identity, identity)) {
        return true;
      }
    }
  }
  return false;
}

// Renames the finished temporary file onto the entry's name.
bool place_file(const char* name) {
  if (!g_checking) {
    switch (host_install_temporary(name, false)) {
      case Install::kDone:
        remember_written(name);
        return true;
      case Install::kFailed:
        return false;
      case Install::kTaken:
        g_checking = true;
        break;
    }
  }
  FileIdentity there;
  switch (host_identity_of_name(name, there)) {
    case NameLookup::kFailed:
      host_remove_temporary();
      return false;
    case NameLookup::kFound:
      if (written_for_another_name(name, there)) {
        host_remove_temporary();
        return false;
      }
      break;
    case NameLookup::kNothing:
      // Whatever appears under the name from now on is no file of this
      // run, which writes one file at a time: it may be replaced.
      break;
  }
  if (host_install_temporary(name, true) != Install::kDone) {
    return false;
  }
  remember_written(name);
  return true;
}

// What an entry's name holds before its file is written.
enum class Before {
  kOther,        // anything else: the file is written
  kThisFile,     // this very file, as the run would make it: left as it is
  kAnotherName,  // this very file, which this run wrote for another name: fails
};

// Over a FILE that was there before the run, a name may already hold the
// whole file, as after an earlier run of the same disk. Such a file is left
// as it is: nothing is written or renamed, and it keeps its time stamp. It
// still counts as written by this run, and as before, an entry never takes a
// file that another entry of the run wrote under another name. In a FILE
// the run made, every file there is one of its own, so nothing is looked at.
Before what_the_name_holds(const char* name, const unsigned char* data, int length) {
  FileIdentity there;
  if (!g_checking || !host_file_unchanged(name, data, static_cast<size_t>(length), there)) {
    return Before::kOther;
  }
  if (written_for_another_name(name, there)) {
    return Before::kAnotherName;
  }
  remember_written(name);
  return Before::kThisFile;
}

// The line that names the directory sectors the dump recorded as read with
// an error: "%u" sector numbers, as many as were listed, joined by the
// separator in the line's encoding.
void report_directory_errors(const D88Image::RunErrors& errors, Terminal terminal) {
  const bool utf8 = terminal == Terminal::kUtf8;
  char sectors[kDirectorySectors * 8] = {};
  size_t used = 0;
  const int listed = errors.count < errors.capacity ? errors.count : errors.capacity;
  for (int i = 0; i < listed; ++i) {
    const int written =
        snprintf(sectors + used, sizeof sectors - used, "%s%u",
                 i == 0 ? "" : (utf8 ? kListSeparator.utf8 : kListSeparator.shift_jis),
                 static_cast<unsigned>(errors.sectors[i].r));
    if (written < 0 || static_cast<size_t>(written) >= sizeof sectors - used) {
      break;
    }
    used += static_cast<size_t>(written);
  }
  char line[kLineSize];
  static_cast<void>(snprintf(
      line, sizeof line,
      utf8 ? kDirectoryReadErrorFormat.utf8 : kDirectoryReadErrorFormat.shift_jis, sectors));
  host_write_text(stderr, terminal, line);
}

// A line of standard error about one entry, after its listing line: that
// its file failed, or that it was written with a sector read with an error.
void report_entry(const Message& format, const char* name, Terminal terminal) {
  // The listing line comes first, also when both streams share a file.
  static_cast<void>(fflush(stdout));
  char shown[kShownNameSize];
  char line[kLineSize];
  static_cast<void>(snprintf(line, sizeof line,
                             terminal == Terminal::kUtf8 ? format.utf8 : format.shift_jis,
                             name_for(name, terminal, shown)));
  host_write_text(stderr, terminal, line);
}

}  // namespace

bool directory_entry(int index, DirectoryEntry& entry) {
  return directory_entry_in(g_directory, index, entry);
}

bool directory_entry_in(const unsigned char* directory, int index, DirectoryEntry& entry) {
  if (index < 0 || index >= kMaxEntries) {
    return false;
  }
  // The end mark ends the directory: no entry after it counts.
  const unsigned char* raw = directory;
  for (int i = 0;; ++i, raw += kEntrySize) {
    if (raw[0] == kEndMark) {
      return false;
    }
    if (i == index) {
      break;
    }
  }
  build_entry_name(raw, entry.name);
  // The head nibble counts on from the cylinder: head 2 is the next cylinder.
  entry.track = 2 * raw[kCylinderOffset] + (raw[kHeadSectorOffset] >> 4);
  entry.sector = raw[kHeadSectorOffset] & 0x0F;
  entry.size = read_le16(raw + kUnitsOffset) << kUnitShift;
  return true;
}

bool extract_file(const char* name, int track, int c, int h, int r, int n, int offset, int length,
                  D88Image::RunErrors* errors) {
  // An entry may claim far more than a disk holds; such a file cannot be
  // read whole, and nothing may be read past the buffer.
  if (offset < 0 || length < 0 || length > kRunBufferSize - offset) {
    return false;
  }
  const int want = offset + length;
  if (g_image.read_sectors(track, c, h, r, n, g_run, want, errors) != want) {
    return false;
  }
  // A file is only ever created directly inside the output directory, so an
  // entry name that the host would read as a path is refused. Empty, "." and
  // ".." names need no check here: the host refuses to create files of
  // those names.
  if (!host_is_plain_file_name(name)) {
    return false;
  }
  switch (what_the_name_holds(name, g_run + offset, length)) {
    case Before::kThisFile:
      return true;
    case Before::kAnotherName:
      return false;
    case Before::kOther:
      break;
  }
  // The bytes go to a temporary file first and reach the entry's name only
  // whole: a failure or an interrupt on the way leaves the name as it was.
  FILE* out = host_create_temporary();
  if (out == nullptr) {
    return false;
  }
  // The whole file goes out in one call from the run buffer; stdio's own
  // buffer would only split it into more writes.
  static_cast<void>(setvbuf(out, nullptr, _IONBF, 0));
  const size_t written = fwrite(g_run + offset, 1, static_cast<size_t>(length), out);
  // Buffered bytes are written out at close: a close that fails means the
  // file may not hold all its bytes, whatever fwrite counted.
  const bool closed = fclose(out) == 0;
  if (!closed || written != static_cast<size_t>(length)) {
    host_remove_temporary();
    return false;
  }
  return place_file(name);
}

bool extract_entry(const DirectoryEntry& entry, D88Image::RunErrors* errors) {
  return extract_file(entry.name, entry.track, entry.track >> 1, entry.track & 1, entry.sector,
                      kSizeCode, 0, entry.size, errors);
}

OutputDirectory output_directory_of_last_run() { return g_output_directory; }

int run_d88extract(int argc, char** argv) {
  g_output_directory = OutputDirectory::kNotTried;
  if (argc != 2) {
    // A program started with no arguments at all has no name to show. The
    // name goes through the host's writer, as a console shows it.
    const Terminal terminal = host_terminal_of(stderr);
    host_write_text(stderr, terminal, kUsageBefore);
    host_write_text(stderr, terminal, argc > 0 && argv[0] != nullptr ? argv[0] : "d88extract");
    host_write_text(stderr, terminal, kUsageAfter);
    return 1;
  }
  // Scripts and logs always get the defined Shift_JIS bytes and the names as
  // stored; only a terminal gets the names shown for reading, and only one
  // that expects UTF-8 gets the messages in UTF-8. Standard error is looked
  // at only once there is something to say on it, so a run without failures
  // asks about no more streams than it writes to.
  const Terminal out_terminal = host_terminal_of(stdout);
  Terminal err_terminal = Terminal::kNone;
  bool err_looked_at = false;
  const auto error_terminal = [&err_terminal, &err_looked_at] {
    if (!err_looked_at) {
      err_terminal = host_terminal_of(stderr);
      err_looked_at = true;
    }
    return err_terminal;
  };
  if (!g_image.open(argv[1])) {
    const Terminal terminal = error_terminal();
    host_write_text(
        stderr, terminal,
        terminal == Terminal::kUtf8 ? kOpenFailedMessage.utf8 : kOpenFailedMessage.shift_jis);
    return 1;
  }
  g_image.select(0);
  g_image.set_sector_range(kFirstSector, kLastSector);
  // What the run does not deliver stays zero and reads as empty entries.
  memset(g_directory, 0, sizeof g_directory);
  D88Image::SectorError directory_errors[kDirectorySectors];
  D88Image::RunErrors directory_run{directory_errors, kDirectorySectors, 0};
  g_image.read_sectors(kDirectoryTrack, 0, 0, kDirectorySector, kSizeCode, g_directory,
                       kDirectoryBytes, &directory_run);
  // A directory sector read with an error is said before any entry: every
  // entry it holds may be wrong.
  if (directory_run.count > 0) {
    report_directory_errors(directory_run, error_terminal());
  }

  // Files go into "FILE" and nowhere else: when it cannot be made the working
  // directory, every extraction fails rather than writing beside the user's
  // own files.
  // A FILE made just now holds nothing to look at before replacing. Which
  // step failed, making or entering, is kept for the console window's line.
  const MakeDirectory made = host_make_directory(kOutputDirectory);
  g_checking = made != MakeDirectory::kMade;
  g_written_count = 0;
  const bool in_output_directory = host_change_directory(kOutputDirectory);
  if (in_output_directory) {
    g_output_directory = OutputDirectory::kEntered;
  } else {
    g_output_directory =
        made == MakeDirectory::kFailed ? OutputDirectory::kNotMade : OutputDirectory::kNotEntered;
  }

  if (in_output_directory) {
    host_guard_interrupts();
  }

  DirectoryEntry entry;
  for (int i = 0; directory_entry(i, entry); ++i) {
    const char* const name = entry.name;
    char shown[kShownNameSize];
    char line[kLineSize];
    static_cast<void>(snprintf(line, sizeof line, "%-12s  trk=%-3d  sec=%2d  size=%5x\n",
                               name_for(name, out_terminal, shown), entry.track, entry.sector,
                               static_cast<unsigned>(entry.size)));
    host_write_text(stdout, out_terminal, line);
    // A person watching a terminal sees each entry as it is listed.
    if (out_terminal != Terminal::kNone) {
      static_cast<void>(fflush(stdout));
    }
    // The host file always takes the stored bytes as its name. Sectors read
    // with an error are only counted.
    D88Image::RunErrors read_errors;
    const bool extracted = in_output_directory && extract_entry(entry, &read_errors);
    if (!extracted) {
      report_entry(kExtractFailedFormat, name, error_terminal());
    } else if (read_errors.count > 0) {
      // The file holds what the dump holds, and the user learns that part
      // of it was read with an error.
      report_entry(kReadErrorFormat, name, error_terminal());
    }
  }
  host_close_cp932();
  if (in_output_directory) {
    host_change_directory("..");
  }
  return 0;
}
