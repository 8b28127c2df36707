// The D88 image of a raw sector image of the tool's layout.
#include "raw_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "file_kind.h"
#include "os.h"

namespace {

using disk_layout::kFirstSector;
using disk_layout::kLastSector;
using disk_layout::kSectorSize;
using disk_layout::kSizeCode;

constexpr int kSectors = kLastSector - kFirstSector + 1;
constexpr int kRecordSize = D88Image::kSectorHeaderSize + kSectorSize;
constexpr int kTrackSize = kSectors * kRecordSize;

// Header and record fields, as offsets.
constexpr int kMediaTypeOffset = 27;
constexpr unsigned char k2HD = 0x20;
constexpr int kDiskSizeOffset = 28;
constexpr int kTrackTableOffset = 32;
constexpr int kTrackEntrySize = 4;
constexpr int kCountOffset = 4;
constexpr int kLengthOffset = 14;

void put_le16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put_le32(unsigned char* p, uint32_t v) {
  put_le16(p, v & 0xFFFF);
  put_le16(p + 2, v >> 16);
}

// Writes track `t`'s entry and records to `out`, its sectors read from the
// raw image where the last track's end left it; false when they are not
// all there.
bool wrap_track(FILE* fp, int t, unsigned char* out) {
  const ptrdiff_t start = D88Image::kHeaderSize + static_cast<ptrdiff_t>(t) * kTrackSize;
  put_le32(out + kTrackTableOffset + kTrackEntrySize * static_cast<ptrdiff_t>(t),
           static_cast<uint32_t>(start));
  for (int r = kFirstSector; r <= kLastSector; ++r) {
    const ptrdiff_t at = start + static_cast<ptrdiff_t>(r - kFirstSector) * kRecordSize;
    std::fill_n(out + at, D88Image::kSectorHeaderSize, 0);
    out[at] = static_cast<unsigned char>(t >> 1);
    out[at + 1] = static_cast<unsigned char>(t & 1);
    out[at + 2] = static_cast<unsigned char>(r);
    out[at + 3] = kSizeCode;
    put_le16(out + at + kCountOffset, kSectors);
    put_le16(out + at + kLengthOffset, kSectorSize);
    if (fread(out + at + D88Image::kSectorHeaderSize, 1, kSectorSize, fp) != kSectorSize) {
      return false;
    }
  }
  return true;
}

}  // namespace

int wrap_raw_image(const char* path, unsigned char* out, int capacity) {
  FILE* fp = host_open_container(path);
  if (fp == nullptr) {
    return 0;
  }
  const int cylinders = raw_tool_cylinders(host_file_size(fp));
  const int tracks = cylinders * 2;
  const int length = D88Image::kHeaderSize + tracks * kTrackSize;
  bool whole = cylinders != 0 && length <= capacity && host_seek(fp, 0) == 0;
  if (whole) {
    memset(out, 0, D88Image::kHeaderSize);
    out[kMediaTypeOffset] = k2HD;
    put_le32(out + kDiskSizeOffset, static_cast<uint32_t>(length));
  }
  // The raw image holds the sectors track after track, R 1 to 15 each.
  for (int t = 0; whole && t < tracks; ++t) {
    whole = wrap_track(fp, t, out);
  }
  // Only ever read: a failed close loses nothing.
  static_cast<void>(fclose(std::exchange(fp, nullptr)));
  return whole ? length : 0;
}
