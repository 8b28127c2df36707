// Fuzz target of what the browser edition's module does with a dropped
// file beyond the tool's run: it names the file (identify_file), wraps a raw
// image of the tool's layout into a D88 image, runs the tool on the image in
// a temporary working directory, then surveys it, lists it as a container's
// image would be listed, builds the sector map and asks why each entry
// failed, as the page's worker does.
//
// The last input byte may make the input a raw image: its low bits choose
// to pad the input with zeros to 1,182,720 or 1,228,800 bytes, the sizes of
// the tool's raw images, so that the raw paths are reached from small
// inputs.
//
// The target checks what every caller relies on: a kind the page knows,
// with facts that fit it; a wrapped image of exactly its length that is
// itself named a D88 image; a survey whose counts fit the image's tables; a
// map of at most the image's tracks whose claims differ from its owners
// only where a slot is not known to be unused; and failure details that
// name a sector of the tool's layout or none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "d88_image.h"
#include "disk_survey.h"
#include "extract.h"
#include "file_kind.h"
#include "fuzz_support.h"
#include "raw_image.h"
#include "sector_map.h"

namespace {

// The raw sizes of the tool's layout: 77 and 80 cylinders of two sides of
// 15 sectors of 512 bytes.
constexpr size_t kRaw77 = size_t{77} * 2 * 15 * 512;
constexpr size_t kRaw80 = size_t{80} * 2 * 15 * 512;
// The walks of a container's list, as the worker takes them.
constexpr int kListWalk = 256;

struct Paths {
  std::string work;     // the tool's working directory
  std::string input;    // the dropped file
  std::string wrapped;  // the D88 image of a raw one
};

const Paths& paths() {
  static const Paths p = [] {
    Paths q;
    const std::string root = make_temp_dir("d88fuzz_page");
    q.work = root + "/work";
    FUZZ_CHECK(mkdir(q.work.c_str(), 0700) == 0);
    q.input = root + "/input";
    q.wrapped = root + "/wrapped.d88";
    return q;
  }();
  return p;
}

// The input as the file the page is given: padded to a raw image's size
// where the last byte asks for it.
std::vector<uint8_t> dropped_file(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t choice = size == 0 ? 0 : data[size - 1];
  const size_t raw = (choice & 3) == 1 ? kRaw77 : (choice & 3) == 2 ? kRaw80 : 0;
  if (raw > size) {
    bytes.resize(raw, 0);
  }
  return bytes;
}

void check_facts(const FileFacts& f, size_t size) {
  FUZZ_CHECK(static_cast<int>(f.kind) <= static_cast<int>(FileKind::kUnreadable));
  FUZZ_CHECK(f.size == static_cast<int64_t>(size));
  if (f.kind == FileKind::kD88) {
    FUZZ_CHECK(f.evidence != D88Evidence::kNone);
    FUZZ_CHECK(f.images >= 1 && f.images <= D88Image::kMaxImages);
  }
  if (f.kind == FileKind::kRawTool) {
    FUZZ_CHECK(raw_tool_cylinders(f.size) != 0);
  }
}

// The tool's run on `path`, its streams to /dev/null, in the working
// directory of its own.
void run_tool(const Paths& p, const std::string& path) {
  const int cwd = open(".", O_RDONLY | O_DIRECTORY);
  FUZZ_CHECK(cwd >= 0);
  FUZZ_CHECK(chdir(p.work.c_str()) == 0);
  FILE* sink = fopen("/dev/null", "wb");
  FUZZ_CHECK(sink != nullptr);
  FILE* out = stdout;
  FILE* err = stderr;
  stdout = sink;
  stderr = sink;
  char program[] = "d88extract";
  std::string image = path;
  char* argv[] = {program, image.data(), nullptr};
  const int status = run_d88extract(2, argv);
  stdout = out;
  stderr = err;
  FUZZ_CHECK(fclose(sink) == 0);
  FUZZ_CHECK(status == 0);
  FUZZ_CHECK(fchdir(cwd) == 0);
  FUZZ_CHECK(close(cwd) == 0);
  remove_tree(p.work + "/FILE");
}

void check_survey(const DiskSurvey& s) {
  FUZZ_CHECK(s.tracks >= 0 && s.tracks <= DiskSurvey::kTracks);
  FUZZ_CHECK(s.cylinders == (s.tracks == 0 ? 0 : (s.tracks - 1) / 2 + 1));
  FUZZ_CHECK(s.common_track < s.tracks);
  FUZZ_CHECK(s.read_error_records + s.no_data_records == s.error_records);
  FUZZ_CHECK(s.directory_bytes >= 0 && s.directory_bytes <= 11 * 512);
  FUZZ_CHECK(s.tool_shaped_tracks <= s.holding_tracks && s.holding_tracks <= s.tracks);
  FUZZ_CHECK(s.table_entries <= DiskSurvey::kTracks);
  FUZZ_CHECK(static_cast<int>(s.answer) <= static_cast<int>(DiskAnswer::kOtherLayout));
}

void check_map(const SectorMap& map) {
  FUZZ_CHECK(map.tracks >= 154 && map.tracks <= D88Image::kTrackCount);
  for (int s = 0; s < map.tracks * SectorMap::kSlotsPerTrack; ++s) {
    FUZZ_CHECK(map.state[s] <= static_cast<uint8_t>(SlotState::kMissing));
    FUZZ_CHECK(map.owner[s] <= 64 || map.owner[s] == kDirectoryOwner);
    FUZZ_CHECK(map.claim[s] == map.owner[s] ||
               (map.owner[s] == kUnclaimed && map.claim[s] == kUnknownOwner));
  }
}

void check_failures() {
  DirectoryEntry entry;
  for (int i = 0; i < 64 && directory_entry(i, entry); ++i) {
    const FailureDetail d = failure_detail_of(entry);
    FUZZ_CHECK(d.reason >= Failure::kSectorMissing && d.reason <= Failure::kSectorNoData);
    FUZZ_CHECK(d.track >= -1);
    // The run starts at the entry's R, a nibble: 0 is asked too.
    FUZZ_CHECK(d.track == -1 ? d.r == -1 : d.r >= 0 && d.r <= 15);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Paths& p = paths();
  const std::vector<uint8_t> file = dropped_file(data, size);
  FUZZ_CHECK(write_file(p.input, file.data(), file.size()));

  FileFacts facts;
  const FileKind kind = identify_file(p.input.c_str(), facts);
  FUZZ_CHECK(kind == facts.kind);
  check_facts(facts, file.size());

  std::string image = p.input;
  if (kind == FileKind::kRawTool) {
    static std::unique_ptr<unsigned char[]> wrapped(new unsigned char[kLongestWrappedImage]);
    const int length = wrap_raw_image(p.input.c_str(), wrapped.get(), kLongestWrappedImage);
    const int cylinders = raw_tool_cylinders(facts.size);
    FUZZ_CHECK(length ==
               D88Image::kHeaderSize + cylinders * 2 * 15 * (D88Image::kSectorHeaderSize + 512));
    FUZZ_CHECK(write_file(p.wrapped, wrapped.get(), static_cast<size_t>(length)));
    FileFacts again;
    FUZZ_CHECK(identify_file(p.wrapped.c_str(), again) == FileKind::kD88);
    image = p.wrapped;
  } else if (kind != FileKind::kD88) {
    return 0;
  }

  run_tool(p, image);
  static DiskSurvey survey;
  // The container's list: each image's tracks alone, with the same walks.
  for (int i = 0; i < g_image.image_count(); ++i) {
    if (g_image.select(i)) {
      survey_tracks(survey, kListWalk);
      check_survey(survey);
      FUZZ_CHECK(static_cast<int>(answer_by_tracks(survey, kListWalk)) <= 2);
    }
  }
  // The image shown: the tool's run selected its first image.
  FUZZ_CHECK(g_image.select(0));
  survey_disk(survey);
  check_survey(survey);
  static SectorMap map;
  build_sector_map(map);
  check_map(map);
  check_failures();
  g_image.open(nullptr);
  return 0;
}
