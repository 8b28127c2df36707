// Fuzz target of the D88 reader: the input is a container, written to a
// temporary file and opened with a fresh D88Image. Every index is selected,
// as are -1 and image_count, and sectors, runs and track IDs are read with
// arguments drawn from the input.
//
// Besides the stated invariants (counts within 0..len, nothing written past
// `dest`), every result is compared with a model: a direct reading of the
// same bytes in memory that follows the README and the reader's header
// comments. The reader goes through its own file window; the model does not.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d88_image.h"
#include "fuzz_support.h"

namespace {

constexpr int kTrackCount = D88Image::kTrackCount;
constexpr int kHeaderSize = D88Image::kHeaderSize;
constexpr int kRecordHeaderSize = D88Image::kSectorHeaderSize;

// Every destination is a heap block of exactly the size the call may use.
// Under AddressSanitizer a write past it stops the run at the write itself;
// in other builds (the replay under `make test`) guard bytes follow it, which
// the reader must leave untouched.
#if defined(__SANITIZE_ADDRESS__)
#define D88_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define D88_FUZZ_ASAN 1
#endif
#endif
#ifdef D88_FUZZ_ASAN
constexpr size_t kGuardSize = 0;
#else
constexpr size_t kGuardSize = 32;
#endif
constexpr uint8_t kGuardByte = 0xA5;

// What a run may cost. The reader walks a track once per C/H/N asked of it,
// but the model walks the track afresh for every lookup, as far as the whole
// input, so it is the model that a crafted container makes slow: the harness
// stops calling once the model has walked this many records, or after
// kCallBudget calls. Calls per selected image and run lengths are bounded
// too.
constexpr int64_t kRecordBudget = 2000000;
constexpr int kCallBudget = 256;
constexpr int kCallsPerImage = 16;
constexpr int kMaxRunLength = 16 * 1024;
constexpr int kMaxIdsLength = 1024;

// What a record's status byte says, as the README gives it: no data was
// read (the bytes are filler, and the record counts as missing), or the data
// was read with an error; 0x00 and a deleted data mark, 0x10, are neither.
bool holds_no_data(uint8_t status) {
  return status == 0xA0 || status == 0xC0 || status == 0xE0 || status == 0xF0;
}
bool read_with_error(uint8_t status) {
  return status != 0x00 && status != 0x10 && !holds_no_data(status);
}

// A run's sector read with an error: track, R and status.
struct RunError {
  int track, r, status;
};

// The container as the model sees it.
class Model {
 public:
  Model(const uint8_t* data, size_t size) : data_(data), size_(static_cast<int64_t>(size)) {}

  // The image index that open() builds.
  void open() {
    offsets_.clear();
    int32_t scan = 0;
    while (static_cast<int>(offsets_.size()) < D88Image::kMaxImages) {
      if (scan < 0 || available(scan, kHeaderSize) < kHeaderSize) {
        break;
      }
      offsets_.push_back(scan);
      const auto next = static_cast<uint32_t>(scan) + static_cast<uint32_t>(le32(scan + 28));
      scan = static_cast<int32_t>(next);
    }
  }

  int image_count() const { return static_cast<int>(offsets_.size()); }
  int32_t image_offset(int index) const { return offsets_[static_cast<size_t>(index)]; }

  bool select(int index) {
    base_ = -1;
    media_type_ = -1;
    disk_size_ = 0;
    name_.clear();
    if (index < 0 || index >= image_count()) {
      return false;  // the track offsets stay as they were
    }
    base_ = image_offset(index);
    for (int t = 0; t < kTrackCount; ++t) {
      track_offsets_[static_cast<size_t>(t)] = le32(base_ + 32 + 4 * t);
    }
    media_type_ = data_[base_ + 27];
    disk_size_ = le32(base_ + 28);
    for (int i = 0; i < D88Image::kDiskNameSize && data_[base_ + i] != 0; ++i) {
      name_.push_back(static_cast<char>(data_[base_ + i]));
    }
    return true;
  }

  void set_sector_range(int first, int last) {
    first_sector_ = first;
    last_sector_ = last;
  }

  int32_t image_base() const { return base_; }
  int32_t disk_size() const { return disk_size_; }
  int media_type() const { return media_type_; }
  const std::string& disk_name() const { return name_; }
  int32_t track_offset(int track) const {
    return track >= 0 && track < kTrackCount ? track_offsets_[static_cast<size_t>(track)] : 0;
  }
  int64_t records_walked() const { return walked_; }
  const uint8_t* data() const { return data_; }

  // read_sector: the count, and where its bytes start in the container;
  // `status` gets the status of the record read, or else of the last record
  // of that ID without data, or else 0.
  int read_sector(int track, int c, int h, int r, int n, int len, int64_t* data_pos,
                  uint8_t* status) {
    *status = 0;
    int64_t pos = 0;
    if (len < 0 || !track_start(track, &pos)) {
      return 0;
    }
    const bool id_in_range = c >= 0 && c <= UCHAR_MAX && h >= 0 && h <= UCHAR_MAX && r >= 0 &&
                             r <= UCHAR_MAX && n >= 0 && n <= UCHAR_MAX;
    for (int i = 0;; ++i) {
      ++walked_;
      if (available(pos, kRecordHeaderSize) < kRecordHeaderSize) {
        return 0;
      }
      const int count = le16(pos + 4);
      const int size = le16(pos + 14);
      if (count == 0) {
        return 0;
      }
      if (id_in_range && data_[pos] == c && data_[pos + 1] == h && data_[pos + 2] == r &&
          data_[pos + 3] == n) {
        *status = data_[pos + 8];
        if (!holds_no_data(*status)) {
          *data_pos = pos + kRecordHeaderSize;
          return static_cast<int>(available(*data_pos, std::min(size, len)));
        }
      }
      pos += kRecordHeaderSize + size;
      if (i == count - 1) {
        return 0;
      }
    }
  }

  // read_sectors: the count, the bytes the whole steps delivered and the
  // sectors among them read with an error.
  int read_sectors(int track, int c, int h, int r, int n, int len, std::string* bytes,
                   std::vector<RunError>* errors) {
    bytes->clear();
    errors->clear();
    if (n < 0 || len < 0) {
      return 0;
    }
    int unit = n <= 23 ? 128 << n : INT_MAX;
    int total = 0;
    while (total < len) {
      unit = std::min(unit, len - total);
      int64_t at = 0;
      uint8_t status = 0;
      const int got = read_sector(track, c, h, r, n, unit, &at, &status);
      if (got < unit) {
        return total;
      }
      if (read_with_error(status)) {
        errors->push_back({track, r, status});
      }
      bytes->append(reinterpret_cast<const char*>(data_ + at), static_cast<size_t>(unit));
      total += unit;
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

  // read_track_ids: the IDs, four bytes a record.
  int read_track_ids(int track, int len, std::string* ids) {
    ids->clear();
    int64_t pos = 0;
    if (!track_start(track, &pos)) {
      return 0;
    }
    for (int64_t i = 0; 4 * i < len; ++i) {
      ++walked_;
      if (available(pos, kRecordHeaderSize) < kRecordHeaderSize) {
        break;
      }
      ids->append(reinterpret_cast<const char*>(data_ + pos), 4);
      const int count = le16(pos + 4);
      pos += kRecordHeaderSize + le16(pos + 14);
      if (i == count - 1) {
        break;
      }
    }
    return static_cast<int>(ids->size());
  }

 private:
  int64_t available(int64_t pos, int64_t count) const {
    if (pos < 0 || pos >= size_) {
      return 0;
    }
    return std::min(count, size_ - pos);
  }
  int le16(int64_t pos) const { return data_[pos] | (data_[pos + 1] << 8); }
  int32_t le32(int64_t pos) const {
    const uint32_t v = static_cast<uint32_t>(data_[pos]) |
                       (static_cast<uint32_t>(data_[pos + 1]) << 8) |
                       (static_cast<uint32_t>(data_[pos + 2]) << 16) |
                       (static_cast<uint32_t>(data_[pos + 3]) << 24);
    return static_cast<int32_t>(v);
  }
  bool track_start(int track, int64_t* pos) const {
    if (track < 0 || track >= kTrackCount) {
      return false;
    }
    const int32_t offset = track_offsets_[static_cast<size_t>(track)];
    if (offset == 0 || offset > disk_size_) {
      return false;
    }
    *pos = static_cast<int64_t>(base_) + offset;
    return *pos >= 0;
  }

  const uint8_t* data_;
  int64_t size_;
  std::vector<int32_t> offsets_;
  int32_t base_ = 0;
  int32_t disk_size_ = 0;
  int media_type_ = -1;
  std::string name_;
  int32_t track_offsets_[kTrackCount] = {};
  int first_sector_ = 1;
  int last_sector_ = 16;
  int64_t walked_ = 0;
};

// A destination of `len` bytes followed by the guard bytes; `len` may be
// negative, in which case the reader must write nothing at all.
class Destination {
 public:
  explicit Destination(int len)
      : len_(len < 0 ? 0 : static_cast<size_t>(len)), bytes_(new uint8_t[len_ + kGuardSize]) {
    std::fill_n(bytes_.get() + len_, kGuardSize, kGuardByte);
  }
  uint8_t* data() { return bytes_.get(); }
  bool guard_intact() const {
    for (size_t i = 0; i < kGuardSize; ++i) {
      if (bytes_[len_ + i] != kGuardByte) {
        return false;
      }
    }
    return true;
  }
  bool starts_with(const std::string& expected) const {
    return expected.size() <= len_ && memcmp(bytes_.get(), expected.data(), expected.size()) == 0;
  }

 private:
  size_t len_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// The room read_track_ids may use: `len` rounded up to four.
int ids_room(int len) { return len <= 0 ? 0 : (len + 3) / 4 * 4; }

// Small values most of the time, with the edges and a few wild ones.
int draw_id_byte(ArgSource& args) {
  const uint8_t kind = args.byte();
  if (kind < 240) {
    return kind % 16;
  }
  const int edges[] = {0, 255, -1, 256, INT_MIN, INT_MAX, 1000, 2, 1, 15, 16, 23, 24, 31, 200, 3};
  return edges[kind % 16];
}

int draw_track(ArgSource& args) {
  const uint8_t kind = args.byte();
  if (kind < 248) {
    return static_cast<int>(args.in_range(0, kTrackCount - 1));
  }
  const int edges[] = {-1, kTrackCount, INT_MIN, INT_MAX, 0, 1, kTrackCount - 1, 2};
  return edges[kind % 8];
}

int draw_length(ArgSource& args, int max) {
  const uint8_t kind = args.byte();
  if (kind < 16) {
    const int edges[] = {0, -1, INT_MIN, 1, 3, 4, 5, 127, 128, 129, 255, 256, 511, 512, 513, max};
    return edges[kind % 16];
  }
  return static_cast<int>(args.in_range(0, max));
}

struct Id {
  int c, h, r, n;
};

class Harness {
 public:
  Harness(const uint8_t* data, size_t size, const std::string& path)
      : model_(data, size), args_(data, size), path_(path) {}

  void run() {
    auto image = std::make_unique<D88Image>();
    open(*image);
    for (const int index : indexes_to_select()) {
      const bool selected = image->select(index);
      FUZZ_CHECK(selected == model_.select(index));
      check_selection(*image);
      if (!selected) {
        check_reads_fail(*image);
        continue;
      }
      if (index < 2) {
        systematic(*image);
      }
      exercise(*image);
    }
    close(*image);
  }

 private:
  void open(D88Image& image) {
    FUZZ_CHECK(image.open(path_.c_str()));
    FUZZ_CHECK(image.is_open());
    model_.open();
    FUZZ_CHECK(image.image_count() == model_.image_count());
    for (int i = 0; i < model_.image_count(); ++i) {
      FUZZ_CHECK(image.image_offset(i) == model_.image_offset(i));
    }
    // Nothing is selected yet: every lookup fails.
    check_reads_fail(image);
  }

  // Every index, and -1, image_count and a few more out of range.
  std::vector<int> indexes_to_select() const {
    std::vector<int> indexes = {-1};
    for (int i = 0; i <= model_.image_count(); ++i) {
      indexes.push_back(i);
    }
    indexes.push_back(D88Image::kMaxImages);
    indexes.push_back(INT_MIN);
    indexes.push_back(INT_MAX);
    return indexes;
  }

  // Closing: nothing can be selected or read afterwards.
  void close(D88Image& image) {
    FUZZ_CHECK(image.open(nullptr));
    FUZZ_CHECK(!image.is_open());
    FUZZ_CHECK(image.image_count() == 0);
    FUZZ_CHECK(image.current_index() == -1);
    FUZZ_CHECK(!image.select(0));
    check_reads_fail(image);
  }

  void check_selection(const D88Image& image) const {
    // current_index is reset at every selection and never set (README of the
    // reader: nothing reads it).
    FUZZ_CHECK(image.current_index() == -1);
    FUZZ_CHECK(image.image_base() == model_.image_base());
    FUZZ_CHECK(image.disk_size() == model_.disk_size());
    FUZZ_CHECK(image.media_type() == model_.media_type());
    FUZZ_CHECK(model_.disk_name() == image.disk_name());
    for (int t = -1; t <= kTrackCount; ++t) {
      FUZZ_CHECK(image.track_offset(t) == model_.track_offset(t));
    }
  }

  // Without a selected image (or file) every read returns 0 and writes
  // nothing.
  void check_reads_fail(D88Image& image) {
    const int track = draw_track(args_);
    Destination dest(512);
    FUZZ_CHECK(image.read_sector(track, track >> 1, track & 1, 1, 2, dest.data(), 512) == 0);
    FUZZ_CHECK(image.read_sectors(track, track >> 1, track & 1, 1, 2, dest.data(), 512) == 0);
    FUZZ_CHECK(image.read_track_ids(track, dest.data(), 512) == 0);
    FUZZ_CHECK(dest.guard_intact());
  }

  bool within_budget() const {
    return model_.records_walked() < kRecordBudget && calls_ < kCallBudget;
  }

  // A drawn sequence of calls on the selected image.
  void exercise(D88Image& image) {
    std::vector<Id> seen;  // IDs listed by read_track_ids, to hit real sectors
    const int calls = static_cast<int>(args_.in_range(1, kCallsPerImage));
    for (int call = 0; call < calls && within_budget(); ++call) {
      ++calls_;
      switch (args_.byte() % 5) {
        case 0:
          track_ids(image, &seen);
          break;
        case 1:
        case 2:
          sector(image, seen, false);
          break;
        case 3:
          sector(image, seen, true);
          break;
        default: {
          const int first = draw_id_byte(args_);
          const int last = draw_id_byte(args_);
          image.set_sector_range(first, last);
          model_.set_sector_range(first, last);
          FUZZ_CHECK(image.first_sector() == first && image.last_sector() == last);
          break;
        }
      }
    }
  }

  void track_ids(D88Image& image, std::vector<Id>* seen) {
    const int track = draw_track(args_);
    check_track_ids(image, track, draw_length(args_, kMaxIdsLength), seen);
  }

  void sector(D88Image& image, const std::vector<Id>& seen, bool run) {
    const int track = draw_track(args_);
    Id id{};
    if (!seen.empty() && args_.byte() < 192) {
      id = seen[args_.byte() % seen.size()];
    } else {
      id = {draw_id_byte(args_), draw_id_byte(args_), draw_id_byte(args_), draw_id_byte(args_)};
    }
    const int len = draw_length(args_, run ? kMaxRunLength : 2048);
    if (run) {
      check_run(image, track, id, len);
    } else {
      check_sector(image, track, id, len);
    }
  }

  // Whatever the drawn arguments, every present track of the first images is
  // listed (with a short and a longer `len`), each sector listed is read with
  // a length around its size, and runs start at the first and the last one:
  // so that every seed reaches the hits, the short reads and the steps to the
  // next track, not only the misses.
  void systematic(D88Image& image) {
    static constexpr int kLengths[] = {512, 511, 513, 0, 1, 256, 128, 1024};
    // The tool's range, so that runs cross from one track to the next.
    image.set_sector_range(1, 15);
    model_.set_sector_range(1, 15);
    for (int track = 0; track < kTrackCount && within_budget(); ++track) {
      if (model_.track_offset(track) == 0) {
        continue;
      }
      std::vector<Id> ids;
      calls_ += 2;
      check_track_ids(image, track, 4 * (1 + track % 3), &ids);
      ids.clear();
      check_track_ids(image, track, 64, &ids);
      for (size_t i = 0; i < ids.size() && within_budget(); ++i) {
        ++calls_;
        const int unit = ids[i].n <= 3 ? 128 << ids[i].n : 512;
        const int len = kLengths[(static_cast<size_t>(track) + i) % 8];
        check_sector(image, track, ids[i], len == 512 ? unit : len);
      }
      if (!ids.empty() && within_budget()) {
        calls_ += 2;
        check_run(image, track, ids.front(), 3 * 512 + 100);
        check_run(image, track, ids.back(), 3 * 512 + 100);
      }
    }
  }

  void check_track_ids(D88Image& image, int track, int len, std::vector<Id>* seen) {
    const int room = ids_room(len);
    Destination out(room);
    std::string expected;
    const int got = image.read_track_ids(track, out.data(), len);
    FUZZ_CHECK(got == model_.read_track_ids(track, len, &expected));
    FUZZ_CHECK(got >= 0 && got <= room && got % 4 == 0);
    FUZZ_CHECK(out.guard_intact());
    FUZZ_CHECK(out.starts_with(expected));
    for (size_t i = 0; i + 4 <= expected.size() && seen->size() < 64; i += 4) {
      const auto* id = reinterpret_cast<const uint8_t*>(expected.data() + i);
      seen->push_back({id[0], id[1], id[2], id[3]});
    }
  }

  void check_sector(D88Image& image, int track, const Id& id, int len) {
    Destination dest(len);
    int64_t at = 0;
    uint8_t status = 0;
    uint8_t expected_status = 0;
    const int got = image.read_sector(track, id.c, id.h, id.r, id.n, dest.data(), len, &status);
    FUZZ_CHECK(got ==
               model_.read_sector(track, id.c, id.h, id.r, id.n, len, &at, &expected_status));
    FUZZ_CHECK(status == expected_status);
    FUZZ_CHECK(got >= 0 && got <= std::max(len, 0));
    FUZZ_CHECK(dest.guard_intact());
    if (got > 0) {
      FUZZ_CHECK(dest.starts_with(std::string(reinterpret_cast<const char*>(model_.data() + at),
                                              static_cast<size_t>(got))));
    }
  }

  void check_run(D88Image& image, int track, const Id& id, int len) {
    Destination dest(len);
    std::string expected;
    std::vector<RunError> expected_errors;
    // Room for a drawn number of errors, guarded like the data.
    const int room = static_cast<int>(args_.in_range(0, 4));
    std::vector<D88Image::SectorError> listed(static_cast<size_t>(room) + 1, {-1, 0, 0});
    D88Image::RunErrors errors{listed.data(), room, -1};
    const int got = image.read_sectors(track, id.c, id.h, id.r, id.n, dest.data(), len, &errors);
    FUZZ_CHECK(got == model_.read_sectors(track, id.c, id.h, id.r, id.n, len, &expected,
                                          &expected_errors));
    FUZZ_CHECK(got >= 0 && got <= std::max(len, 0));
    FUZZ_CHECK(dest.guard_intact());
    FUZZ_CHECK(dest.starts_with(expected));
    FUZZ_CHECK(errors.count == static_cast<int>(expected_errors.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
      const D88Image::SectorError& e = listed[i];
      if (i < expected_errors.size() && static_cast<int>(i) < room) {
        FUZZ_CHECK(e.track == expected_errors[i].track && e.r == expected_errors[i].r &&
                   e.status == expected_errors[i].status);
      } else {
        FUZZ_CHECK(e.track == -1);
      }
    }
  }

  Model model_;
  ArgSource args_;
  int calls_ = 0;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = make_temp_dir("d88fuzz_reader") + "/input.d88";
  FUZZ_CHECK(write_file(path, data, size));
  Harness harness(data, size, path);
  harness.run();
  return 0;
}
