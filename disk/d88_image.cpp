// D88 container reader: image index, header selection and sector lookups.
#include "d88_image.h"

#include <climits>
#include <cstring>
#include <utility>

#include "byte_order.h"
#include "os.h"

namespace {

// Image header fields, as offsets from the start of an image.
constexpr int kDiskNameOffset = 0;     // 16 name bytes; a NUL ends the name early
constexpr int kMediaTypeOffset = 27;   // media type byte
constexpr int kDiskSizeOffset = 28;    // length of the whole image, header included
constexpr int kTrackTableOffset = 32;  // 164 track offsets of 4 bytes each
constexpr int kTrackEntrySize = 4;

// Sector record header fields, as offsets from the start of a record.
constexpr int kIdOffset = 0;  // C, H, R, N: the sector's ID
constexpr int kIdSize = 4;
constexpr int kSectorCountOffset = 4;  // records in this track
constexpr int kDeletedOffset = 7;      // deleted-data flag: 0x10 for a deleted data mark
constexpr int kStatusOffset = 8;       // what the controller reported for this sector
constexpr int kDataLengthOffset = 14;  // data bytes that follow the header

// Status bytes, the codes that D88 writers take from the PC-98 disk BIOS.
constexpr uint8_t kStatusNormal = 0x00;
constexpr uint8_t kStatusDeletedData = 0x10;  // read normally, from a deleted data mark
constexpr uint8_t kStatusIdCrcError = 0xA0;   // the ID field's CRC failed
constexpr uint8_t kStatusNoSector = 0xC0;     // no sector of the ID was found
constexpr uint8_t kStatusNoIdMark = 0xE0;     // no ID address mark
constexpr uint8_t kStatusNoDataMark = 0xF0;   // no data address mark

// Size codes whose unit fits an int: 128 << 23 is the largest.
constexpr int kMaxShiftableSizeCode = 23;

}  // namespace

// Only the fields with initializers are set; see the window and the index
// tables.
D88Image::D88Image() noexcept = default;

D88Image::~D88Image() { close_file(); }

void D88Image::close_file() {
  if (fp_ != nullptr) {
    // Only ever read: a failed close loses nothing, and the stream is gone
    // either way.
    static_cast<void>(fclose(std::exchange(fp_, nullptr)));
  }
  pos_ = 0;
  track_start_ = -1;
  window_len_ = 0;
  drop_indexes();
}

// The indexes describe the selected image of the open container; another
// selection or container makes them meaningless.
void D88Image::drop_indexes() {
  for (uint32_t& key : indexed_key_) {
    key = 0;
  }
}

// Nearly every read, a record header or a sector's data, lies wholly inside
// the window: one copy, small enough to be inlined into the track walks.
inline size_t D88Image::read_bytes(unsigned char* dest, size_t count, size_t refill) {
  const int64_t offset = pos_ - window_start_;
  if (offset >= 0 && count <= window_len_ && static_cast<size_t>(offset) <= window_len_ - count) {
    memcpy(dest, window_ + offset, count);
    pos_ += static_cast<int64_t>(count);
    return count;
  }
  return refill_and_read(dest, count, refill);
}

bool D88Image::open(const char* path) {
  if (path == nullptr) {
    close_file();
    image_count_ = 0;
    current_index_ = -1;
    media_type_ = -1;
    return true;
  }

  // A container still open from an earlier call is closed first, so that no
  // stream is left behind whatever this call finds.
  close_file();
  // A directory is no container: the host counts it as a file that cannot
  // be opened.
  fp_ = host_open_container(path);
  if (fp_ == nullptr) {
    return false;
  }
  // The reader keeps its own window of the file, so stdio's buffer would only
  // copy every byte twice. Should the host refuse, the stream keeps its
  // buffer and reads the same bytes.
  static_cast<void>(setvbuf(fp_, nullptr, _IONBF, 0));

  // Images lie end to end: each starts where the previous one's disk size
  // says it ends. Nothing else marks an image, so any full header counts.
  int32_t scan = 0;
  image_count_ = 0;
  unsigned char header[kHeaderSize];
  while (image_count_ < kMaxImages) {
    image_offsets_[image_count_] = scan;
    if (!seek_to(scan) || read_bytes(header, sizeof header) < sizeof header) {
      break;
    }
    // Positions wrap around as 32-bit values; a position that wraps negative
    // cannot be sought and ends the scan above.
    const auto next =
        static_cast<uint32_t>(scan) + static_cast<uint32_t>(read_le32(header + kDiskSizeOffset));
    scan = static_cast<int32_t>(next);
    ++image_count_;
  }
  return true;
}

bool D88Image::select(int index) {
  if (fp_ == nullptr) {
    return false;
  }
  image_base_ = -1;
  current_index_ = -1;
  media_type_ = -1;
  disk_size_ = 0;
  disk_name_[0] = '\0';
  drop_indexes();
  if (index < 0 || index >= image_count_) {
    return false;
  }

  image_base_ = image_offsets_[index];
  track_start_ = -1;
  // Every indexed position held a full header when the container was opened.
  unsigned char header[kHeaderSize] = {};
  if (seek_to(image_base_)) {
    read_bytes(header, sizeof header);
  }
  const unsigned char* entry = header + kTrackTableOffset;
  for (int i = 0; i < kTrackCount; ++i, entry += kTrackEntrySize) {
    track_offsets_[i] = read_le32(entry);
  }
  media_type_ = header[kMediaTypeOffset];
  disk_size_ = read_le32(header + kDiskSizeOffset);
  // The name ends at its first NUL; the rest of the 16 bytes is NUL, and
  // byte 16 stays the terminator.
  bool ended = false;
  for (int i = 0; i < kDiskNameSize; ++i) {
    ended = ended || header[kDiskNameOffset + i] == 0;
    disk_name_[i] = ended ? '\0' : static_cast<char>(header[kDiskNameOffset + i]);
  }
  return true;
}

D88Image::ReadStatus D88Image::classify_status(uint8_t status) {
  switch (status) {
    case kStatusNormal:
    case kStatusDeletedData:
      return ReadStatus::kGood;
    case kStatusIdCrcError:
    case kStatusNoSector:
    case kStatusNoIdMark:
    case kStatusNoDataMark:
      return ReadStatus::kNoData;
    default:
      return ReadStatus::kError;
  }
}

void D88Image::set_sector_range(int first, int last) {
  first_sector_ = first;
  last_sector_ = last;
}

int32_t D88Image::image_offset(int index) const {
  return index >= 0 && index < kMaxImages ? image_offsets_[index] : 0;
}

int32_t D88Image::track_offset(int track) const {
  return track >= 0 && track < kTrackCount ? track_offsets_[track] : 0;
}

// Finds the first sector record of `track` of the selected image and keeps
// its position in track_start_. A track offset of 0 means the track is
// absent; one past the disk size cannot belong to the image. After a failed
// selection the disk size is 0, so every lookup fails.
bool D88Image::locate_track(int track) {
  if (fp_ == nullptr || track < 0 || track >= kTrackCount) {
    return false;
  }
  const int32_t offset = track_offsets_[track];
  if (offset == 0 || offset > disk_size_) {
    return false;
  }
  track_start_ = static_cast<int64_t>(image_base_) + offset;
  return true;
}

// Walks the records of `track` from its start, as a lookup does, and notes
// for every R where the first record with ID (C, H, R, N) of `key` that
// holds data keeps it. The walk ends where every lookup's walk ends when no record matches:
// at a header cut short by the end of the file, at a record whose sector
// count is 0 (before its ID counts), or after the record whose position in
// the walk is its own sector count less one. A lookup's walk uses the ID
// only to stop early at a match, so the first match of each R lies inside
// this walk, and a lookup of an R not found here would have walked to the
// same end and found nothing either.
void D88Image::index_track(int track, uint32_t key) {
  indexed_key_[track] = key;
  uint64_t* const found = found_[track];
  uint64_t* const no_data = no_data_[track];
  for (int word = 0; word < kSectorNumbers / kWordBits; ++word) {
    found[word] = 0;
    no_data[word] = 0;
  }
  errors_found_[track] = false;
  const unsigned char c = static_cast<unsigned char>(key);
  const unsigned char h = static_cast<unsigned char>(key >> 8);
  const unsigned char n = static_cast<unsigned char>(key >> 16);
  if (!seek_to(track_start_)) {
    return;
  }
  unsigned char header[kSectorHeaderSize];
  // Every record repeats the track's sector count; the walk trusts the
  // current one and never looks past that many records.
  for (int64_t i = 0;; ++i) {
    if (read_bytes(header, sizeof header) < sizeof header) {
      return;
    }
    const int count = read_le16(header + kSectorCountOffset);
    const int size = read_le16(header + kDataLengthOffset);
    if (count == 0) {
      return;
    }
    const unsigned char r = header[kIdOffset + 2];
    const uint64_t bit = uint64_t{1} << (r % kWordBits);
    if (header[kIdOffset] == c && header[kIdOffset + 1] == h && header[kIdOffset + 3] == n &&
        (found[r / kWordBits] & bit) == 0) {
      const uint8_t status = header[kStatusOffset];
      data_status_[r][track] = status;
      // Nearly every record was read normally: one comparison passes it.
      const ReadStatus kind = status == kStatusNormal ? ReadStatus::kGood : classify_status(status);
      if (kind == ReadStatus::kNoData) {
        no_data[r / kWordBits] |= bit;
      } else {
        found[r / kWordBits] |= bit;
        data_pos_[r][track] = pos_;
        data_len_[r][track] = static_cast<uint16_t>(size);
        if (kind == ReadStatus::kError) {
          errors_found_[track] = true;
        }
      }
    }
    if (!skip(size) || i == count - 1) {
      return;
    }
  }
}

int D88Image::read_sector(int track, int c, int h, int r, int n, unsigned char* dest, int len) {
  if (len < 0 || !locate_track(track)) {
    return 0;
  }
  // An ID outside one byte matches no record: its walk would find nothing.
  if (c < 0 || c > UCHAR_MAX || h < 0 || h > UCHAR_MAX || r < 0 || r > UCHAR_MAX || n < 0 ||
      n > UCHAR_MAX) {
    return 0;
  }
  const uint32_t key = kIndexedBit | static_cast<uint32_t>(n) << 16 |
                       static_cast<uint32_t>(h) << 8 | static_cast<uint32_t>(c);
  if (indexed_key_[track] != key) {
    index_track(track, key);
  }
  if ((found_[track][r / kWordBits] & uint64_t{1} << (r % kWordBits)) == 0 ||
      !seek_to(data_pos_[r][track])) {
    return 0;
  }
  const int size = data_len_[r][track];
  const int want = size < len ? size : len;
  // A record cut short by the end of the container yields fewer bytes, and
  // the count says so: nothing stale in `dest` passes as data.
  return static_cast<int>(read_bytes(dest, static_cast<size_t>(want), kDataRefill));
}

// Lists sector (track, r), which a run has just read, when its record was
// read with an error: a sector found has a valid track index and an R of
// one byte, and the index of its track, just used, holds its status.
void D88Image::note_run_error(RunErrors& errors, int track, int r) const {
  const uint8_t status = data_status_[r][track];
  if (classify_status(status) != ReadStatus::kError) {
    return;
  }
  if (errors.count < errors.capacity) {
    errors.sectors[errors.count] = {track, static_cast<uint8_t>(r), status};
  }
  ++errors.count;
}

// The lookup leaves the track indexed for the ID whenever it got as far as
// the index; the status is read from there, so that the plain lookup, which
// the runs make, costs nothing more.
int D88Image::read_sector(int track, int c, int h, int r, int n, unsigned char* dest, int len,
                          uint8_t* status) {
  const int got = read_sector(track, c, h, r, n, dest, len);
  *status = 0;
  // A lookup that stopped before the index (a negative length, a track
  // outside the table or an ID outside one byte) found no record, whatever an
  // earlier lookup left indexed.
  if (len < 0 || track < 0 || track >= kTrackCount || c < 0 || c > UCHAR_MAX || h < 0 ||
      h > UCHAR_MAX || r < 0 || r > UCHAR_MAX || n < 0 || n > UCHAR_MAX) {
    return got;
  }
  const uint32_t key = kIndexedBit | static_cast<uint32_t>(n) << 16 |
                       static_cast<uint32_t>(h) << 8 | static_cast<uint32_t>(c);
  const uint64_t bit = uint64_t{1} << (r % kWordBits);
  if (indexed_key_[track] == key &&
      ((found_[track][r / kWordBits] | no_data_[track][r / kWordBits]) & bit) != 0) {
    *status = data_status_[r][track];
  }
  return got;
}

int D88Image::read_sectors(int track, int c, int h, int r, int n, unsigned char* dest, int len,
                           RunErrors* errors) {
  if (errors != nullptr) {
    errors->count = 0;
  }
  if (n < 0 || len < 0) {
    return 0;
  }
  // A size code too large to shift gives a unit no step can fill, except the
  // last one, which asks only for what is left.
  int unit = n <= kMaxShiftableSizeCode ? 128 << n : INT_MAX;
  int total = 0;
  while (total < len) {
    if (unit > len - total) {
      unit = len - total;
    }
    const int got = read_sector(track, c, h, r, n, dest + total, unit);
    if (got < unit) {
      return total;
    }
    total += unit;
    // A track whose index holds no error costs one test.
    if (errors != nullptr && errors_found_[track]) {
      note_run_error(*errors, track, r);
    }
    // The run steps by the sector range alone, whatever sectors the next
    // track really holds: head 0 goes on to head 1 of the same cylinder,
    // head 1 to head 0 of the next cylinder.
    if (r == last_sector_) {
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = first_sector_;
    } else {
      ++r;
    }
  }
  return total;
}

int D88Image::read_track_ids(int track, unsigned char* out, int len) {
  if (len <= 0) {
    return 0;
  }
  // Four bytes a record, the last one whole even when `len` ends inside it.
  const int records = len / 4 + (len % 4 != 0 ? 1 : 0);
  const int64_t total = 4 * static_cast<int64_t>(read_track_records(track, out, nullptr, records));
  // At most `len` rounded up to four, and never more than INT_MAX.
  return total < INT_MAX ? static_cast<int>(total) : INT_MAX;
}

int D88Image::read_track_records(int track, unsigned char* ids, uint16_t* lengths, int max,
                                 uint8_t* statuses) {
  if (!locate_track(track) || !seek_to(track_start_)) {
    return 0;
  }
  unsigned char header[kSectorHeaderSize];
  int i = 0;
  // A sector count of 0 has no special meaning here: the walk then goes on
  // until `max` records are stored or the records end.
  while (i < max) {
    if (read_bytes(header, sizeof header) < sizeof header) {
      break;
    }
    memcpy(ids + 4 * static_cast<size_t>(i), header + kIdOffset, kIdSize);
    const int length = read_le16(header + kDataLengthOffset);
    if (lengths != nullptr) {
      lengths[i] = static_cast<uint16_t>(length);
    }
    if (statuses != nullptr) {
      statuses[2 * static_cast<size_t>(i)] = header[kStatusOffset];
      statuses[2 * static_cast<size_t>(i) + 1] = header[kDeletedOffset];
    }
    ++i;
    if (!skip(length) || i == read_le16(header + kSectorCountOffset)) {
      break;
    }
  }
  return i;
}

bool D88Image::seek_to(int64_t pos) {
  if (fp_ == nullptr || pos < 0) {
    return false;
  }
  pos_ = pos;
  return true;
}

bool D88Image::skip(int64_t count) { return seek_to(pos_ + count); }

// The reads that leave the window or run past its end, piece by piece. A
// walk's header reads refill the whole window; a sector's data, which a
// lookup reads straight from where the index put it, refills only `refill`
// bytes, so that a disk whose sectors lie far apart costs a short read per
// lookup, not a window's worth.
size_t D88Image::refill_and_read(unsigned char* dest, size_t count, size_t refill) {
  size_t done = 0;
  while (done < count) {
    const int64_t window_end = window_start_ + static_cast<int64_t>(window_len_);
    if (pos_ >= window_start_ && pos_ < window_end) {
      const size_t available = static_cast<size_t>(window_end - pos_);
      const size_t take = count - done < available ? count - done : available;
      memcpy(dest + done, window_ + (pos_ - window_start_), take);
      done += take;
      pos_ += static_cast<int64_t>(take);
      continue;
    }
    // A long read goes straight to the caller, and so does one outside any
    // track: an image header, read once, would only cost a window's worth of
    // reading for each image of a container.
    if (count - done >= refill || track_start_ < 0) {
      if (host_seek(fp_, pos_) != 0) {
        break;
      }
      const size_t got = fread(dest + done, 1, count - done, fp_);
      done += got;
      pos_ += static_cast<int64_t>(got);
      break;
    }
    // A walk that runs off the window refills it from the start of its
    // track, when that lies less than half a window back: the lookups that
    // follow the walk then find the track's data inside the new window.
    const bool walking = refill == kWindowSize;
    const bool near_track_start = walking && track_start_ <= pos_ &&
                                  pos_ - track_start_ < static_cast<int64_t>(kWindowSize / 2);
    const int64_t start = near_track_start ? track_start_ : pos_;
    if (host_seek(fp_, start) != 0) {
      break;
    }
    window_start_ = start;
    window_len_ = fread(window_, 1, refill, fp_);
    // The file may end at the position, or before it when the window starts
    // at the track start.
    if (pos_ >= window_start_ + static_cast<int64_t>(window_len_)) {
      break;
    }
  }
  return done;
}
