// An entry's run read a sector at a time, through the tool's reader.
#include "entry_sectors.h"

namespace {

using disk_layout::kFirstSector;
using disk_layout::kLastSector;
using disk_layout::kRunBufferSize;
using disk_layout::kSectorSize;
using disk_layout::kSizeCode;

}  // namespace

int read_entry_sectors(const DirectoryEntry& entry, unsigned char* data, RunSector* sectors) {
  // The tool reads nothing of an entry larger than its buffer: neither does
  // the view.
  if (entry.size > kRunBufferSize) {
    return -1;
  }
  const int wanted = entry.size / kSectorSize;
  int track = entry.track;
  int r = entry.sector;
  int stepped = 0;
  for (; stepped < wanted && track < D88Image::kTrackCount; ++stepped) {
    RunSector& s = sectors[stepped];
    s.track = track;
    s.r = r;
    // The cylinder and head follow from the track index, as in the tool's
    // run, which starts from them and steps them with the track.
    s.got = g_image.read_sector(track, track >> 1, track & 1, r, kSizeCode,
                                data + static_cast<size_t>(stepped) * kSectorSize, kSectorSize,
                                &s.status);
    if (r == kLastSector) {
      ++track;
      r = kFirstSector;
    } else {
      ++r;
    }
  }
  return stepped;
}
