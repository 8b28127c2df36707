// What a file is: a D88 image by its header and records, an archive by its
// signature, a raw sector image by its size and boot sector or directory.
#include "file_kind.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "byte_order.h"
#include "extract.h"
#include "os.h"

namespace {

using disk_layout::kDirectorySector;
using disk_layout::kFirstSector;
using disk_layout::kLastSector;
using disk_layout::kSectorSize;

// D88 image header.
constexpr int kHeaderSize = D88Image::kHeaderSize;  // 0x2B0: 164 track entries
constexpr int kDiskSizeOffset = 28;
constexpr int kTrackTableOffset = 32;
constexpr int kTrackEntrySize = 4;
// The shortest track table a writer makes: 160 entries, the first track at
// 0x2A0.
constexpr int kShortestTable = 160;
constexpr int kShortHeaderSize = kTrackTableOffset + kTrackEntrySize * kShortestTable;

// Sector record header.
constexpr int kRecordHeaderSize = 16;
constexpr int kCountOffset = 4;    // records in the track, the same in each
constexpr int kDensityOffset = 6;  // 0x00 double, 0x40 single, 0x01 high density
constexpr int kDeletedOffset = 7;  // 0x00, or 0x10 for a deleted data mark
constexpr int kLengthOffset = 14;
constexpr unsigned char kDoubleDensity = 0x00;
constexpr unsigned char kSingleDensity = 0x40;
constexpr unsigned char kHighDensity = 0x01;
constexpr unsigned char kDeletedMark = 0x10;
// How much of an image the record check reads: the first records of the
// first tracks that lie in the file.
constexpr int kTracksChecked = 4;
constexpr int kRecordsChecked = 32;

// Archive signatures at the start of the file.
struct Signature {
  FileKind kind;
  unsigned char bytes[6];
  int length;
};
constexpr Signature kSignatures[] = {
    {FileKind::kZip, {'P', 'K', 0x03, 0x04}, 4},  // a local file header
    {FileKind::kZip, {'P', 'K', 0x05, 0x06}, 4},  // the end record of an empty archive
    {FileKind::kZip, {'P', 'K', 0x07, 0x08}, 4},  // a split archive's first part
    {FileKind::kSevenZip, {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, 6},
    {FileKind::kRar, {'R', 'a', 'r', '!', 0x1A, 0x07}, 6},  // RAR 4 and RAR 5 alike
    {FileKind::kGzip, {0x1F, 0x8B, 0x08}, 3},               // deflate, the only method
};
// An LZH header names its method in bytes 2 to 6: "-lh5-", "-lz4-" and the
// like.
constexpr int kLzhMethodOffset = 2;
constexpr int kLzhMethodLength = 5;
constexpr int kLongestSignature = 8;

// The raw image sizes of common layouts, each with a second layout where the
// size fits two.
struct RawSize {
  int64_t size;
  RawLayout layout;
  RawLayout other;
};
constexpr uint8_t k1D = 0x30;
constexpr uint8_t k2D = 0x00;
constexpr uint8_t k2DD = 0x10;
constexpr uint8_t k2HD = 0x20;
constexpr RawSize kRawSizes[] = {
    {163840, {40, 1, 16, 256, k1D}, {40, 1, 8, 512, k1D}},
    {184320, {40, 1, 9, 512, k1D}, {}},
    {327680, {40, 2, 16, 256, k2D}, {40, 2, 8, 512, k2D}},
    {368640, {40, 2, 9, 512, k2D}, {}},
    {655360, {80, 2, 16, 256, k2DD}, {80, 2, 8, 512, k2DD}},
    {737280, {80, 2, 9, 512, k2DD}, {}},
    {1025024, {77, 2, 26, 256, k2HD}, {}},
    {1182720, {77, 2, 15, 512, k2HD}, {}},  // the tool's, 77 cylinders
    {1228800, {80, 2, 15, 512, k2HD}, {}},  // the tool's, 80 cylinders; MS-DOS 1.2 MB too
    {1261568, {77, 2, 8, 1024, k2HD}, {}},
    {1474560, {80, 2, 18, 512, k2HD}, {}},
};
// The largest sector of those layouts, which a boot sector fills.
constexpr int kLargestRawSector = 1024;

constexpr int kToolSides = 2;
constexpr int kToolSectors = kLastSector - kFirstSector + 1;
constexpr int kToolTrackBytes = kToolSectors * kSectorSize;
constexpr int kDirectoryBytes = (kLastSector - kDirectorySector + 1) * kSectorSize;

// Reads `length` bytes at `position`; the bytes read.
size_t read_at(FILE* fp, int64_t position, unsigned char* dest, size_t length) {
  if (host_seek(fp, position) != 0) {
    return 0;
  }
  return fread(dest, 1, length, fp);
}

// Whether the records of the track at `at` parse: each of its first ones
// (at most kRecordsChecked, at most its own count) gives the same count, not
// 0, a density and a deleted flag that a writer writes; a track the file
// cuts short parses when at least two records before the cut do, since one
// header's length could send the walk anywhere.
bool track_parses(FILE* fp, int64_t size, int64_t at) {
  unsigned char header[kRecordHeaderSize];
  int count = 0;
  for (int k = 0; k < kRecordsChecked && (k == 0 || k < count); ++k) {
    if (at > size - kRecordHeaderSize || read_at(fp, at, header, sizeof header) != sizeof header) {
      return k >= 2;
    }
    const int records = read_le16(header + kCountOffset);
    count = k == 0 ? records : count;
    const unsigned char density = header[kDensityOffset];
    const unsigned char deleted = header[kDeletedOffset];
    if (records == 0 || records != count ||
        (density != kDoubleDensity && density != kSingleDensity && density != kHighDensity) ||
        (deleted != 0 && deleted != kDeletedMark)) {
      return false;
    }
    at += kRecordHeaderSize + read_le16(header + kLengthOffset);
  }
  return true;
}

// The evidence that the file, `size` bytes from its `header` on, is a D88
// image; `entries` receives its track table's entries.
D88Evidence d88_evidence(FILE* fp, int64_t size, const unsigned char* header, int32_t& entries) {
  // The table ends where the first track starts: entries from there on are
  // that track's bytes.
  int64_t first = INT64_MAX;
  bool in_order = true;
  uint32_t last = 0;
  entries = 0;
  for (; entries < D88Image::kTrackCount &&
         kTrackTableOffset + kTrackEntrySize * static_cast<int64_t>(entries + 1) <= first;
       ++entries) {
    const auto offset = static_cast<uint32_t>(
        read_le32(header + kTrackTableOffset + kTrackEntrySize * static_cast<ptrdiff_t>(entries)));
    if (offset == 0) {
      continue;
    }
    in_order = in_order && offset > last;
    last = offset;
    first = offset < first ? offset : first;
  }
  if (entries < kShortestTable) {
    return D88Evidence::kNone;
  }
  if (first == INT64_MAX) {
    const int32_t disk_size = read_le32(header + kDiskSizeOffset);
    return disk_size == kHeaderSize || disk_size == kShortHeaderSize ? D88Evidence::kBlank
                                                                     : D88Evidence::kNone;
  }
  int checked = 0;
  for (int t = 0; t < entries && checked < kTracksChecked; ++t) {
    const auto offset = static_cast<uint32_t>(
        read_le32(header + kTrackTableOffset + kTrackEntrySize * static_cast<ptrdiff_t>(t)));
    if (offset == 0 || offset > size - kRecordHeaderSize) {
      continue;
    }
    ++checked;
    if (track_parses(fp, size, offset)) {
      return D88Evidence::kRecords;
    }
  }
  const bool right_after_table = first == kTrackTableOffset + kTrackEntrySize * int64_t{entries};
  return right_after_table && in_order ? D88Evidence::kHeader : D88Evidence::kNone;
}

// The images the reader indexes, as it indexes them, and how their sizes
// meet the end of the file.
void index_images(FILE* fp, int64_t size, FileFacts& facts) {
  int32_t scan = 0;
  int64_t end = 0;
  facts.images = 0;
  unsigned char field[4];
  while (facts.images < D88Image::kMaxImages && scan >= 0 && scan <= size - kHeaderSize &&
         read_at(fp, int64_t{scan} + kDiskSizeOffset, field, sizeof field) == sizeof field) {
    const auto disk_size = static_cast<uint32_t>(read_le32(field));
    end = int64_t{scan} + disk_size;
    ++facts.images;
    // Positions wrap around as 32-bit values, as the reader's do.
    scan = static_cast<int32_t>(static_cast<uint32_t>(scan) + disk_size);
  }
  facts.last_image_short = end > size;
  facts.sizes_differ = end != size;
}

FileKind archive_kind(const unsigned char* start, size_t length) {
  for (const Signature& signature : kSignatures) {
    if (length >= static_cast<size_t>(signature.length) &&
        memcmp(start, signature.bytes, static_cast<size_t>(signature.length)) == 0) {
      return signature.kind;
    }
  }
  if (length >= kLzhMethodOffset + kLzhMethodLength) {
    const unsigned char* m = start + kLzhMethodOffset;
    const bool named = (m[3] >= '0' && m[3] <= '9') || (m[3] >= 'a' && m[3] <= 'z');
    if (m[0] == '-' && m[1] == 'l' && (m[2] == 'h' || m[2] == 'z') && named && m[4] == '-') {
      return FileKind::kLzh;
    }
  }
  return FileKind::kNotD88;
}

bool is_tool_geometry(const RawLayout& layout) {
  return raw_tool_cylinders(int64_t{layout.cylinders} * layout.sides * layout.sectors *
                            layout.sector_size) == layout.cylinders &&
         layout.sides == kToolSides && layout.sectors == kToolSectors &&
         layout.sector_size == kSectorSize;
}

// The directory rule on a raw image of the tool's geometry, `tracks`
// tracks: every sector of those tracks reads whole, and none past them.
DirectoryVerdict raw_directory(FILE* fp, int tracks) {
  static unsigned char directory[kDirectoryBytes];
  const int delivered = static_cast<int>(read_at(
      fp, int64_t{kDirectorySector - kFirstSector} * kSectorSize, directory, sizeof directory));
  if (delivered != kDirectoryBytes) {
    return DirectoryVerdict::kNotRead;
  }
  int entries = 0;
  const DirectoryVerdict verdict = judge_entries(directory, delivered, entries);
  if (verdict != DirectoryVerdict::kNames) {
    return verdict;
  }
  DirectoryEntry entry;
  int whole = 0;
  for (int i = 0; i < entries && directory_entry_in(directory, i, entry); ++i) {
    // The run steps R 1 to 15 and on to the next track: one slot after
    // another.
    const int64_t first = int64_t{entry.track} * kToolSectors + entry.sector - kFirstSector;
    const int64_t end = first + entry.size / kSectorSize;
    whole += entry.size > 0 && end <= int64_t{tracks} * kToolSectors ? 1 : 0;
  }
  return 2 * whole > entries ? DirectoryVerdict::kNames : DirectoryVerdict::kRunsUnread;
}

// Names a raw image of a size in kRawSizes: its layout, MS-DOS where the
// boot sector proves it, and the tool's where the directory rule says so.
FileKind raw_kind(FILE* fp, const RawSize& raw, FileFacts& facts) {
  facts.layout = raw.layout;
  facts.other_layout = raw.other;
  static unsigned char boot[kLargestRawSector];
  for (int i = 0; i < 2 && !facts.fat12; ++i) {
    const RawLayout& layout = i == 0 ? raw.layout : raw.other;
    const int sector = layout.sector_size;
    if (sector == 0 ||
        read_at(fp, 0, boot, static_cast<size_t>(sector)) != static_cast<size_t>(sector)) {
      continue;
    }
    facts.fat12 = is_fat12_boot_sector(boot, sector, layout.sectors, layout.sides,
                                       layout.cylinders * layout.sides * layout.sectors);
    if (facts.fat12 && i == 1) {
      std::swap(facts.layout, facts.other_layout);
    }
  }
  if (facts.fat12 || !is_tool_geometry(facts.layout)) {
    return FileKind::kRawOther;
  }
  facts.directory = raw_directory(fp, facts.layout.cylinders * kToolSides);
  return facts.directory == DirectoryVerdict::kNames ? FileKind::kRawTool : FileKind::kRawOther;
}

FileKind identify_open(FILE* fp, FileFacts& facts) {
  const int64_t size = host_file_size(fp);
  facts.size = size;
  if (size < 0) {
    return FileKind::kUnreadable;
  }
  if (size == 0) {
    return FileKind::kEmpty;
  }
  unsigned char header[kHeaderSize];
  const size_t got = read_at(fp, 0, header, sizeof header);
  if (got == sizeof header) {
    facts.evidence = d88_evidence(fp, size, header, facts.table_entries);
    if (facts.evidence != D88Evidence::kNone) {
      index_images(fp, size, facts);
      return FileKind::kD88;
    }
    // A file that is no D88 image has no track table.
    facts.table_entries = 0;
  }
  const FileKind archive = archive_kind(header, got < kLongestSignature ? got : kLongestSignature);
  if (archive != FileKind::kNotD88) {
    return archive;
  }
  for (const RawSize& raw : kRawSizes) {
    if (raw.size == size) {
      return raw_kind(fp, raw, facts);
    }
  }
  return size < kHeaderSize ? FileKind::kTooShort : FileKind::kNotD88;
}

}  // namespace

int raw_tool_cylinders(int64_t size) {
  for (const int cylinders : {77, 80}) {
    if (size == int64_t{cylinders} * kToolSides * kToolTrackBytes) {
      return cylinders;
    }
  }
  return 0;
}

FileKind identify_file(const char* path, FileFacts& facts) {
  facts = FileFacts{};
  FILE* fp = host_open_container(path);
  if (fp == nullptr) {
    facts.size = -1;
    facts.kind = FileKind::kUnreadable;
  } else {
    facts.kind = identify_open(fp, facts);
    // Only ever read: a failed close loses nothing.
    static_cast<void>(fclose(std::exchange(fp, nullptr)));
  }
  return facts.kind;
}
