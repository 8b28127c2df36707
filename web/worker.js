// The browser edition's worker: runs the command-line tool, compiled to
// WebAssembly, on the image the page hands over, away from the page's own
// thread, and sends back the listing, the written files, the header facts,
// the sector map and why each failed entry failed. The tool does all the
// reading: this only writes the image to the in-memory file system, parses
// what the tool prints, and reads back the files it wrote to FILE. The page
// ends a worker to stop a run and starts a fresh one.
/* global createD88Web, fflate */
'use strict';

// The image's name in the in-memory file system; the tool writes FILE beside it.
const kImagePath = '/disk.d88';
const kOutputPath = '/FILE';
const kSlotsPerTrack = 15;
// The survey's shape (DiskSurvey): tracks, records kept per track, sizes
// counted per track; and the disk-wide facts in the order d88web_survey
// gives them.
const kTrackCount = 164;
const kKeptRecords = 32;
const kGroups = 3;
const kSurveyFields = ['answer', 'directoryBytes', 'fat12', 'tracks', 'cylinders', 'sides',
  'commonTrack', 'emptyTracks', 'media', 'diskSize', 'errorRecords'];
// What a status byte says of a record's data (d88web_status_class).
const kStatusError = 1;
// The images of a container are listed from walks of at most this many
// records a track, and no sector is read for them: enough to name any real
// layout, and 64 crafted images cost no more than one.
const kListWalk = 256;
const kWholeWalk = 65536;

// --------------------------------------------------------------- names

const shiftJis = new TextDecoder('shift_jis');

// A name from the disk as the page shows it: its code page 932 characters,
// with every control character and every byte that forms no character as
// '?', as a terminal shows it.
function showName(bytes) {
  return shiftJis.decode(bytes).replace(/[\u0000-\u001f\u007f-\u009f\ufffd]/g, '?');
}

// The name a file is saved under: its shown name, with '_' for each
// character that some systems refuse in a file name or read as a path.
function saveName(shown) {
  return shown.replace(/[\\/:*?"<>|]/g, '_') || '_';
}

// Bytes as a string of one character per byte: the tool's output is parsed
// this way, and the in-memory file system keeps file names this way (post.js).
function byteString(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return s;
}

function stringBytes(s) {
  return Uint8Array.from(s, (c) => c.charCodeAt(0));
}

// --------------------------------------------------------------- the module

// What the tool writes to its streams, byte by byte, and where in the
// standard output each line of standard error began, with its bytes: the
// tool flushes its listing line before it reports that entry's failure, or
// that its file holds a sector read with an error.
const streams = { out: [], errLinesAt: [], errLines: [], lines: 0, run: 0 };
let errAtLineStart = true;
let lastProgress = 0;

const modulePromise = createD88Web({
  preRun: [(m) => {
    m.FS.init(() => null, (b) => {
      streams.out.push(b & 0xff);
      // Each listing line ends with a newline: the page shows how many so far,
      // at most every 50 ms.
      if ((b & 0xff) === 10) {
        streams.lines += 1;
        const now = performance.now();
        if (now - lastProgress >= 50) {
          lastProgress = now;
          postMessage({ type: 'progress', run: streams.run, count: streams.lines });
        }
      }
    }, (b) => {
      if (errAtLineStart) {
        streams.errLinesAt.push(streams.out.length);
        streams.errLines.push([]);
      }
      streams.errLines[streams.errLines.length - 1].push(b & 0xff);
      errAtLineStart = (b & 0xff) === 10;
    });
  }],
});

function removeOutput(FS) {
  if (FS.analyzePath(kOutputPath).exists) {
    for (const name of FS.readdir(kOutputPath)) {
      if (name !== '.' && name !== '..') FS.unlink(`${kOutputPath}/${name}`);
    }
    FS.rmdir(kOutputPath);
  }
  if (FS.analyzePath(kImagePath).exists) FS.unlink(kImagePath);
}

// The tool's listing line: "%-12s  trk=%-3d  sec=%2d  size=%5x\n". A name
// holds no space (a space ends it), so the first run of spaces ends it,
// whatever other bytes it holds.
const kListingLine = /([^ ]*) +trk=(\d+) +sec= *(\d+)  size= *([0-9a-f]+)\n/y;

function parseListing(out) {
  const text = byteString(out);
  const entries = [];
  kListingLine.lastIndex = 0;
  for (let m; kListingLine.lastIndex < text.length && (m = kListingLine.exec(text));) {
    entries.push({
      index: entries.length,
      nameBytes: stringBytes(m[1]),
      track: Number(m[2]),
      sector: Number(m[3]),
      sizeHex: m[4],
      size: parseInt(m[4], 16),
      end: kListingLine.lastIndex,
    });
  }
  return entries;
}

function cString(heap, ptr) {
  let end = ptr;
  while (heap[end] !== 0) ++end;
  return heap.slice(ptr, end);
}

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
function survey(mod, index, maxRecords, whole) {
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

// Every image of the container at kImagePath: its number, name, media type,
// size and common layout.
function listImages(mod, count) {
  const list = [];
  for (let i = 0; i < count; ++i) {
    const s = survey(mod, i, kListWalk, false);
    list.push({ name: showName(cString(mod.HEAPU8, mod._d88web_disk_name())), media: s.media,
      diskSize: s.diskSize, cylinders: s.cylinders, sides: s.sides, common: s.common,
      emptyTracks: s.emptyTracks, capped: s.common?.count === kListWalk });
  }
  return list;
}

// The files of the last run, kept where the tool wrote them until the next
// run: the page asks for one when it is saved, or for the zip of all. Only
// what the table shows crosses to the page, so the page's thread never
// copies a disk's worth of files, and a drop reads none of them back.
let lastFiles = [];

// Runs the tool on image `image` of `bytes` and gathers everything the page
// shows; for the first image, the list of a container's images as well.
function runTool(mod, bytes, run, image) {
  const { FS } = mod;
  removeOutput(FS);
  lastFiles = [];
  // The file system keeps the worker's copy of the image instead of making one.
  FS.writeFile(kImagePath, bytes, { canOwn: true });
  // The reader indexes the container; the tool reads its first image, so
  // for another it runs on the container from that image on, which the
  // reader reads exactly as it reads that image in place.
  const count = mod.ccall('d88web_open', 'number', ['string'], [kImagePath]);
  const list = image === 0 && count > 1 ? listImages(mod, count) : null;
  if (image > 0 && image < count) {
    const from = mod._d88web_image_offset(image);
    FS.unlink(kImagePath);
    FS.writeFile(kImagePath, bytes.subarray(from), { canOwn: true });
  }
  streams.out = [];
  streams.errLinesAt = [];
  streams.errLines = [];
  streams.lines = 0;
  streams.run = run;
  errAtLineStart = true;
  const status = mod.ccall('d88web_run', 'number', ['string'], [kImagePath]);
  const images = mod._d88web_image_count();
  const disk = {
    status, images,
    name: showName(cString(mod.HEAPU8, mod._d88web_disk_name())),
    media: mod._d88web_media_type(),
    entries: parseListing(streams.out),
    list,
  };
  if (status !== 0 || images === 0) return disk;
  disk.survey = survey(mod, -1, kWholeWalk, true);
  // The listing as the command line prints it, a line an entry, names as
  // the page shows them: for a disk of another layout, behind a disclosure.
  let from = 0;
  disk.listingText = disk.entries.map((e) => {
    const line = showName(Uint8Array.from(streams.out.slice(from, e.end - 1)));
    from = e.end;
    return line;
  }).join('\n');

  // A line of standard error after a listing line is the entry's failure
  // line, unless it ends as the read-error line does: then the file was
  // written, and a sector of it was read with an error.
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
    if (e.failed) e.reason = mod._d88web_failure(e.index);
    else written.set(e.key, e);
  }
  // Two entries of one name write one file: the later entry's.
  for (const e of disk.entries) {
    if (e.failed) continue;
    const last = written.get(e.key);
    if (last !== e) {
      e.replacedBy = last.index;
    } else {
      e.saved = true;
      lastFiles.push({ index: e.index, shownName: e.shownName, path: `${kOutputPath}/${e.key}` });
    }
  }

  disk.tracks = mod._d88web_build_map();
  const slots = disk.tracks * kSlotsPerTrack;
  disk.states = mod.HEAPU8.slice(mod._d88web_map_states(), mod._d88web_map_states() + slots);
  disk.owners = mod.HEAPU8.slice(mod._d88web_map_owners(), mod._d88web_map_owners() + slots);
  disk.statuses = mod.HEAPU8.slice(mod._d88web_map_statuses(), mod._d88web_map_statuses() + slots);
  disk.statusClasses = Uint8Array.from({ length: 256 }, (_, code) => mod._d88web_status_class(code));
  // Each entry's slots, in increasing order.
  const heap = mod.HEAPU8;
  for (const e of disk.entries) {
    const ptr = mod._d88web_run_slots(e.index);
    const run = [];
    for (let s = 0; s < slots; ++s) if (heap[ptr + s]) run.push(s);
    e.run = Uint16Array.from(run);
    // The sectors the tool said were read with an error: those of its run
    // whose record the reader took says so.
    e.errorSlots = e.readError ? run.filter((s) => disk.statusClasses[disk.statuses[s]] === kStatusError) : [];
  }
  return disk;
}

// --------------------------------------------------------------- the zip

// Sets the UTF-8 flag (bit 11) of every local and central header: the zip
// library sets it only for names that are not ASCII.
function markUtf8Names(zip) {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;  // the end record; the zip has no comment
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  for (let i = 0; i < count; ++i) {
    view.setUint16(at + 8, view.getUint16(at + 8, true) | 0x800, true);
    const local = view.getUint32(at + 42, true);
    view.setUint16(local + 6, view.getUint16(local + 6, true) | 0x800, true);
    at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) +
      view.getUint16(at + 32, true);
  }
  return zip;
}

// The zip of every written file, read back from FS, under its saved name;
// names that save alike get a number.
function zipFiles(FS, files) {
  const entries = {};
  for (const f of files) {
    let name = saveName(f.shownName);
    for (let n = 2; name in entries; ++n) name = `${saveName(f.shownName)} (${n})`;
    entries[name] = [FS.readFile(f.path), { level: 6 }];
  }
  return markUtf8Names(fflate.zipSync(entries));
}

// --------------------------------------------------------------- messages

onmessage = async (ev) => {
  const msg = ev.data;
  if (msg.type === 'zip') {
    const zip = zipFiles((await modulePromise).FS, lastFiles);
    postMessage({ type: 'zip', data: zip }, [zip.buffer]);
    return;
  }
  if (msg.type === 'file') {
    const file = lastFiles.find((f) => f.index === msg.index);
    if (file) {
      const data = (await modulePromise).FS.readFile(file.path);
      postMessage({ type: 'file', index: msg.index, data }, [data.buffer]);
    }
    return;
  }
  // { type: 'run', run, file, image } or, once the page has read it,
  // { ..., bytes }
  let { bytes } = msg;
  if (!bytes) {
    try {
      bytes = new Uint8Array(await msg.file.arrayBuffer());
    } catch {
      // The page tries for itself, and says why when it fails too.
      postMessage({ type: 'readFailed', run: msg.run });
      return;
    }
  }
  const mod = await modulePromise;
  let disk;
  try {
    disk = runTool(mod, bytes, msg.run, msg.image ?? 0);
  } catch (error) {
    // The program stopped (the module aborts on what it cannot go on from):
    // the page says so, and starts a fresh worker for the next image.
    postMessage({ type: 'runFailed', run: msg.run, error: String(error.message ?? error) });
    return;
  }
  for (const e of disk.entries) {
    if (e.shownName !== undefined) e.saveName = saveName(e.shownName);
  }
  postMessage({ type: 'result', run: msg.run, disk });
};

modulePromise.then(() => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'loadFailed', error: String(error.message ?? error) }));
