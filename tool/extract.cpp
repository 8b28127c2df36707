// Directory listing of the first disk in a D88 file.
#include "extract.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "messages.h"

D88Image g_image;

namespace {

// The disk's file system: 512-byte sectors (size code 2), 15 to a track.
constexpr int kSizeCode = 2;
constexpr int kFirstSector = 1;
constexpr int kLastSector = 15;

// The directory: sectors 5 to 15 of track 0 (cylinder 0, head 0).
constexpr int kDirectoryTrack = 0;
constexpr int kDirectorySector = 5;
constexpr int kDirectoryBytes = 5632;   // 11 sectors of 512 bytes
constexpr int kEntrySize = 16;
constexpr int kMaxEntries = 64;         // only the first 1,024 bytes hold entries

// Directory entry fields, as offsets from the start of an entry.
constexpr int kNameOffset = 0;          // 8 bytes, padded with spaces
constexpr int kNameLength = 8;
constexpr int kExtensionOffset = 8;     // 3 bytes, padded with spaces
constexpr int kExtensionLength = 3;
constexpr int kUnitsOffset = 12;        // file length in 512-byte units
constexpr int kCylinderOffset = 14;     // start cylinder
constexpr int kHeadSectorOffset = 15;   // high nibble head, low nibble sector
constexpr int kUnitShift = 9;           // 512-byte units
constexpr unsigned char kEndMark = 0xFF;  // in byte 0: no entries follow
constexpr unsigned char kPad = 0x20;

constexpr int kNameBufferSize = 260;

unsigned char g_directory[kDirectoryBytes];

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

}  // namespace

int run_d88extract(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, kUsageFormat, argv[0]);
    return 1;
  }
  if (!g_image.open(argv[1])) {
    fputs(kOpenFailedMessage, stderr);
    return 1;
  }
  g_image.select(0);
  g_image.set_sector_range(kFirstSector, kLastSector);
  // What the run does not deliver stays zero and reads as empty entries.
  memset(g_directory, 0, sizeof g_directory);
  g_image.read_sectors(kDirectoryTrack, 0, 0, kDirectorySector, kSizeCode, g_directory,
                       kDirectoryBytes);

  for (int i = 0; i < kMaxEntries; ++i) {
    const unsigned char* entry = g_directory + kEntrySize * i;
    if (entry[0] == kEndMark) {
      break;
    }
    char name[kNameBufferSize];
    build_entry_name(entry, name);
    // The head nibble counts on from the cylinder: head 2 is the next cylinder.
    const int track = 2 * entry[kCylinderOffset] + (entry[kHeadSectorOffset] >> 4);
    const int sector = entry[kHeadSectorOffset] & 0x0F;
    const int size = read_le16(entry + kUnitsOffset) << kUnitShift;
    printf("%-12s  trk=%-3d  sec=%2d  size=%5x\n", name, track, sector,
           static_cast<unsigned>(size));
  }
  return 0;
}
