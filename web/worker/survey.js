// The survey of a disk, as the module gives it: the disk-wide facts, and
// per track the records kept, their sizes and the shape; and the list of a
// container's images, each named by a survey of its tracks alone.
import { cString, showName } from './names.js';

// The survey's shape (DiskSurvey): tracks, records kept per track, sizes
// counted per track; and the disk-wide facts in the order d88web_survey
// gives them.
const kTrackCount = 164;
const kKeptRecords = 32;
const kGroups = 3;
const kSurveyFields = ['answer', 'directoryBytes', 'fat12', 'tracks', 'cylinders', 'sides',
  'commonTrack', 'emptyTracks', 'media', 'diskSize', 'errorRecords', 'readErrorRecords', 'noDataRecords',
  'tableEntries', 'cutTracks', 'holdingTracks', 'toolShapedTracks', 'toolTracks', 'directoryVerdict', 'otherReason'];
// The images of a container are listed from walks of at most this many
// records a track, and no sector is read for them: enough to name any real
// layout, and 64 crafted images cost no more than one.
const kListWalk = 256;
export const kWholeWalk = 65536;
// What the list says of an image from its tracks (TrackAnswer): the tool's.
const kToolTracks = 0;

// Typed copies of the module's arrays; its memory never grows, so a view
// of its buffer stays valid until the copy is made.
const copyOf = (mod, Type, ptr, length) => new Type(mod.HEAPU8.buffer, ptr, length).slice();

// A track's shape: its record count, the records of each of its first sizes
// as [length, count], and those of other sizes.
function shapeOf(s, track) {
  const groups = [];
  for (let g = 0; g < kGroups; ++g) {
    const count = s.groupCounts[track * kGroups + g];
    if (count) groups.push([s.groupLengths[track * kGroups + g], count]);
  }
  return { count: s.counts[track], groups, other: s.others[track] };
}

// Surveys image `index` (-1: the one the reader has selected). `whole`
// gives every track's records and shape, and the answer; else only the
// common shape, from the tracks alone.
export function survey(mod, index, maxRecords, whole) {
  const at = mod._d88web_survey(index, maxRecords, whole ? 1 : 0);
  const facts = copyOf(mod, Int32Array, at, kSurveyFields.length);
  const s = {};
  kSurveyFields.forEach((field, i) => { s[field] = facts[i]; });
  s.counts = copyOf(mod, Int32Array, mod._d88web_survey_counts(), kTrackCount);
  s.groupLengths = copyOf(mod, Uint32Array, mod._d88web_survey_group_lengths(), kTrackCount * kGroups);
  s.groupCounts = copyOf(mod, Uint32Array, mod._d88web_survey_group_counts(), kTrackCount * kGroups);
  s.others = copyOf(mod, Uint32Array, mod._d88web_survey_others(), kTrackCount);
  s.common = s.commonTrack >= 0 ? shapeOf(s, s.commonTrack) : null;
  if (whole) {
    s.bytes = copyOf(mod, Uint32Array, mod._d88web_survey_bytes(), kTrackCount);
    s.ids = copyOf(mod, Uint8Array, mod._d88web_survey_ids(), kTrackCount * kKeptRecords * 4);
    s.lengths = copyOf(mod, Uint16Array, mod._d88web_survey_lengths(), kTrackCount * kKeptRecords);
    s.statuses = copyOf(mod, Uint8Array, mod._d88web_survey_statuses(), kTrackCount * kKeptRecords * 2);
    s.shapes = copyOf(mod, Int32Array, mod._d88web_survey_shapes(), kTrackCount);
    s.trackShapes = [];
    for (let t = 0; t < s.tracks; ++t) s.trackShapes.push(s.shapes[t] >= 0 ? shapeOf(s, t) : null);
  }
  delete s.groupLengths;
  delete s.groupCounts;
  delete s.others;
  if (!whole) delete s.counts;
  return s;
}

// Every image of the open container: its number, name, media type, size
// and common layout.
export function listImages(mod, count) {
  const list = [];
  for (let i = 0; i < count; ++i) {
    const s = survey(mod, i, kListWalk, false);
    // Whether the image is the tool's by its tracks, from the same walks:
    // its directory is never read here.
    const toolTracks = mod._d88web_list_answer(kListWalk) === kToolTracks;
    list.push({ name: showName(cString(mod.HEAPU8, mod._d88web_disk_name())), media: s.media,
      diskSize: s.diskSize, cylinders: s.cylinders, sides: s.sides, common: s.common,
      emptyTracks: s.emptyTracks, capped: s.common?.count === kListWalk, toolTracks });
  }
  return list;
}
