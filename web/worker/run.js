// A run of the tool on an image the page handed over, and everything the
// page shows of it: the listing with each entry's state, the header facts,
// the survey and the sector map. The files the tool wrote stay where it
// wrote them until the next run: the page asks for one when it is saved,
// or for the zip of all, so only what the table shows crosses to the page.
import { identify, wrapRaw } from './identity.js';
import { parseListing } from './listing.js';
import { byteString, cString, showName } from './names.js';
import { assignSaveNames } from './save_names.js';
import { kWholeWalk, listImages, survey } from './survey.js';
import { catchStreams, kImagePath, kOutputPath, removeOutput } from './tool.js';

const kSlotsPerTrack = 15;
// What a status byte says of a record's data (d88web_status_class).
const kStatusError = 1;

// The files the last run offers: { index, path } for each, the path of its
// file in FILE, or null for an earlier entry of a name that a later entry
// took there, whose file the module writes again when it is asked for.
let lastFiles = [];
export const offeredFiles = () => lastFiles;
// The files the last run wrote in FILE, as the command line leaves them.
export const writtenFiles = () => lastFiles.filter((f) => f.path);

// Where the module writes an entry's file again, directly in the working
// directory, the file taken away as soon as it is read.
const kSaveDirectory = 'SAVED';

// The bytes of offered file `file`: read from FILE, or written again by the
// tool's own extraction and read from there; null if the module could not.
export function readOffered(mod, file) {
  const { FS } = mod;
  if (file.path) return FS.readFile(file.path);
  // The module takes the directory's name as bytes (post.js): ASCII here.
  const ok = mod.ccall('d88web_save_entry', 'number', ['number', 'string'], [file.index, kSaveDirectory]);
  const path = `/${kSaveDirectory}/${file.key}`;
  const data = ok ? FS.readFile(path) : null;
  if (FS.analyzePath(path).exists) FS.unlink(path);
  if (FS.analyzePath(`/${kSaveDirectory}`).exists) FS.rmdir(`/${kSaveDirectory}`);
  return data;
}

// Why entry `index` failed, told apart: the reason (1 missing, 2 larger
// than a disk, 3 the name, 4 short, 5 without data), and the track, R and
// recorded status of the sector that stops its run (track -1 where none
// does).
function failureOf(mod, index) {
  const at = mod._d88web_failure_detail(index);
  if (!at) return null;
  const [reason, track, sector, status] = new Int32Array(mod.HEAPU8.buffer, at, 4);
  return { reason, track, sector, status };
}

// Each entry's state, from the lines of standard error after its listing
// line: the failure line, or the line that says its file was written with
// a sector read with an error, which ends as the module's format does.
// Every entry that was written is offered: the last of each name from FILE,
// an earlier one written again when it is asked for.
function markStates(mod, disk, streams) {
  const readErrorTail = byteString(cString(mod.HEAPU8, mod._d88web_read_error_format())).slice('%-12s'.length);
  const failedAt = new Set();
  const warnedAt = new Set();
  streams.errLinesAt.forEach((at, i) => {
    (byteString(streams.errLines[i]).endsWith(readErrorTail) ? warnedAt : failedAt).add(at);
  });
  const written = new Map();  // file name (one character per byte) -> last entry written
  for (const e of disk.entries) {
    e.shownName = showName(e.nameBytes);
    e.key = byteString(e.nameBytes);
    e.failed = failedAt.has(e.end);
    e.readError = warnedAt.has(e.end);
    if (e.failed) {
      e.reason = mod._d88web_failure(e.index);
      e.failure = failureOf(mod, e.index);
    } else {
      written.set(e.key, e);
    }
  }
  // Two entries of one name write one file in FILE: the later entry's.
  for (const e of disk.entries) {
    if (e.failed) continue;
    const last = written.get(e.key);
    e.saved = true;
    if (last !== e) e.replacedBy = last.index;
    lastFiles.push({ index: e.index, key: e.key, path: last === e ? `${kOutputPath}/${e.key}` : null });
  }
}

// What a status byte says of a record's data, by status: the same for
// every run.
let statusClasses = null;
const classesOf = (mod) => {
  statusClasses ??= Uint8Array.from({ length: 256 }, (_, code) => mod._d88web_status_class(code));
  return statusClasses;
};

// The sectors the tool said were read with an error: those of an entry's
// run whose record the reader took says so. `run` is its slots in
// increasing order, `statuses` the map's recorded status of each slot.
const errorSlotsOf = (e, run, statuses, classes) => (e.readError
  ? run.filter((s) => classes[statuses[s]] === kStatusError) : []);

// The slots of entry `index`'s run, in increasing order, from the map last built.
function runSlots(mod, index, slots) {
  const ptr = mod._d88web_run_slots(index);
  const heap = mod.HEAPU8;
  const run = [];
  for (let s = 0; s < slots; ++s) if (heap[ptr + s]) run.push(s);
  return run;
}

// The sector map: each slot's state, owner and recorded status, and each
// entry's slots.
function markMap(mod, disk) {
  disk.tracks = mod._d88web_build_map();
  const slots = disk.tracks * kSlotsPerTrack;
  disk.states = mod.HEAPU8.slice(mod._d88web_map_states(), mod._d88web_map_states() + slots);
  disk.owners = mod.HEAPU8.slice(mod._d88web_map_owners(), mod._d88web_map_owners() + slots);
  // The owners again, with the slots not known to be unused marked.
  disk.claims = mod.HEAPU8.slice(mod._d88web_map_claims(), mod._d88web_map_claims() + slots);
  disk.statuses = mod.HEAPU8.slice(mod._d88web_map_statuses(), mod._d88web_map_statuses() + slots);
  disk.statusClasses = classesOf(mod).slice();
  for (const e of disk.entries) {
    const run = runSlots(mod, e.index, slots);
    e.run = Uint16Array.from(run);
    e.errorSlots = errorSlotsOf(e, run, disk.statuses, disk.statusClasses);
  }
}

// Only the sectors read with an error of the entries that hold one, with
// the status each was recorded with, as a collection's report names them;
// the map is built only for a disk that has such an entry.
function markErrorSlots(mod, disk) {
  for (const e of disk.entries) e.errorSlots = [];
  if (!disk.entries.some((e) => e.readError)) return;
  const slots = mod._d88web_build_map() * kSlotsPerTrack;
  const statuses = new Uint8Array(mod.HEAPU8.buffer, mod._d88web_map_statuses(), slots);
  for (const e of disk.entries) {
    if (!e.readError) continue;
    e.errorSlots = errorSlotsOf(e, runSlots(mod, e.index, slots), statuses, classesOf(mod));
    e.errorStatuses = e.errorSlots.map((slot) => statuses[slot]);
  }
}

// Runs the tool on image `image` of `bytes` as run number `run` and gathers
// everything the page shows; for the first image, or with `withList`, the
// list of a container's images as well. A file that is no D88 image is
// named, and the tool does not run on it; a raw image of the tool's layout
// is read as the D88 image of its sectors. `brief` gathers only what a
// collection's row and report give: the survey's answer and disk-wide
// facts, each entry's state, and the sectors read with an error of the
// entries that hold one (with their statuses, as errorStatuses); no map,
// no list and no listing text.
export function runTool(mod, bytes, run, image, withList = false, brief = false) {
  const { FS } = mod;
  removeOutput(FS);
  lastFiles = [];
  // The file system keeps the worker's copy of the image instead of making one.
  FS.writeFile(kImagePath, bytes, { canOwn: true });
  const identity = identify(mod);
  const wrapped = identity.kind === 'rawTool' ? wrapRaw(mod) : null;
  if (wrapped) {
    FS.unlink(kImagePath);
    FS.writeFile(kImagePath, wrapped, { canOwn: true });
  } else if (identity.kind !== 'd88') {
    return { identity };
  }
  // The reader indexes the container; the tool reads its first image, so
  // for another it runs on the container from that image on, which the
  // reader reads exactly as it reads that image in place.
  const count = mod.ccall('d88web_open', 'number', ['string'], [kImagePath]);
  const list = !brief && count > 1 && (image === 0 || withList) ? listImages(mod, count) : null;
  // Where the image lies in the file, for its checksums.
  let imageFrom = 0;
  if (image > 0 && image < count) {
    imageFrom = mod._d88web_image_offset(image);
    FS.unlink(kImagePath);
    FS.writeFile(kImagePath, bytes.subarray(imageFrom), { canOwn: true });
  }
  const streams = catchStreams(run);
  const status = mod.ccall('d88web_run', 'number', ['string'], [kImagePath]);
  const images = mod._d88web_image_count();
  const disk = {
    identity, status, images, count,
    name: showName(cString(mod.HEAPU8, mod._d88web_disk_name())),
    media: mod._d88web_media_type(),
    entries: parseListing(byteString(streams.out)),
    list,
    imageFrom,
  };
  if (status !== 0 || images === 0) return disk;
  disk.survey = survey(mod, -1, kWholeWalk, brief ? 'disk' : 'whole');
  if (!brief) {
    // The listing as the command line prints it, a line an entry, names as
    // the page shows them: for a disk of another layout, behind a disclosure.
    let from = 0;
    disk.listingText = disk.entries.map((e) => {
      const line = showName(Uint8Array.from(streams.out.slice(from, e.end - 1)));
      from = e.end;
      return line;
    }).join('\n');
  }
  markStates(mod, disk, streams);
  if (brief) markErrorSlots(mod, disk);
  else markMap(mod, disk);
  assignSaveNames(disk.entries);
  for (const f of lastFiles) f.saveName = disk.entries[f.index].saveName;
  return disk;
}
