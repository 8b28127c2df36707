// The browser edition's entry points: the page writes the image to the
// in-memory file system, runs the tool on it with d88web_run, and asks these
// functions for the header facts, the sector map and the failure reasons.
// Everything is read by the tool's own reader, after the tool's own run.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "extract.h"
#include "sector_map.h"

namespace {

SectorMap g_map;
uint8_t g_run_slots[SectorMap::kMaxSlots];

}  // namespace

extern "C" {

// Runs the tool as `d88extract PATH` in the working directory and returns its
// exit status; the streams are flushed, so the page has every byte.
EMSCRIPTEN_KEEPALIVE int d88web_run(char* path) {
  char program[] = "d88extract";
  char* argv[] = {program, path, nullptr};
  const int status = run_d88extract(2, argv);
  static_cast<void>(fflush(stdout));
  static_cast<void>(fflush(stderr));
  return status;
}

// The container's facts, as the reader holds them after the run.
EMSCRIPTEN_KEEPALIVE int d88web_image_count() { return g_image.image_count(); }
EMSCRIPTEN_KEEPALIVE int d88web_media_type() { return g_image.media_type(); }
EMSCRIPTEN_KEEPALIVE const char* d88web_disk_name() { return g_image.disk_name(); }

// Builds the map and returns its track count; the states and owners lie at
// the addresses the next two functions give, 15 slots a track.
EMSCRIPTEN_KEEPALIVE int d88web_build_map() {
  build_sector_map(g_map);
  return g_map.tracks;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_map_states() { return g_map.state; }
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_map_owners() { return g_map.owner; }

// The slots of entry `index`'s run, one byte each, at the returned address;
// null when there is no such entry.
EMSCRIPTEN_KEEPALIVE const uint8_t* d88web_run_slots(int index) {
  DirectoryEntry entry;
  if (!directory_entry(index, entry)) {
    return nullptr;
  }
  mark_run(entry, g_run_slots);
  return g_run_slots;
}

// Why entry `index`, which the run reported as failed, failed (a Failure);
// 0 when there is no such entry.
EMSCRIPTEN_KEEPALIVE int d88web_failure(int index) {
  DirectoryEntry entry;
  return directory_entry(index, entry) ? static_cast<int>(failure_of(entry)) : 0;
}

}  // extern "C"
