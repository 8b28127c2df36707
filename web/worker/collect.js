// A collection's disk in the worker: one candidate file (or zip entry) run
// through the tool once per image it holds, each image a disk of its own,
// and what the collection's table and report need of each, and no more:
// the answer and layout, every entry's state, and the SHA-256 of the image
// and of every file the tool wrote (the map and the whole survey wait for
// a row's disk view). Asked to keep them, for saving, it also hands back
// the listing as the command line prints it and each written file,
// deflated for the collection's zip or raw for a folder; otherwise nothing
// of the files leaves it.
import { deflateSync } from 'fflate';
import { crc32, sha256Hex } from './digest.js';
import { letGo } from './buffers.js';
import { readFile } from './read_file.js';
import { runTool, writtenFiles } from './run.js';
import { catchStreams, caughtStreams, kImagePath } from './tool.js';
import { unpack } from './unpack.js';

// The survey's facts a collection's row and report give.
const kSurveyFacts = ['answer', 'directoryBytes', 'fat12', 'cylinders', 'sides', 'emptyTracks', 'media',
  'diskSize', 'errorRecords', 'common'];
// The survey's answers (DiskAnswer) by number, as the report names them.
const kLayoutAnswers = ['tool', 'directoryMissing', 'otherLayout'];

// What a candidate is, decided in this one place, as the disk view decides
// it: by the module's identification of its bytes (identity.js), then the
// tool's first run on it. A D88 container of `count` images, or a raw image
// of the tool's layout, which the tool reads as the D88 image of its
// sectors; a raw image of another layout, named with its layout; or not an
// image.
function kindOf(firstRun) {
  const identified = firstRun.identity.kind;
  if (identified === 'rawOther') return { kind: 'rawOther', count: 1 };
  if ((identified !== 'd88' && identified !== 'rawTool') || firstRun.status !== 0 || firstRun.images === 0) {
    return { kind: 'notImage', count: 1 };
  }
  return { kind: identified, count: Math.max(1, firstRun.count) };
}

// The listing as the command line prints it with both streams in one file,
// as the collection recipe's log.txt holds it: the tool flushes its listing
// line before each line of standard error about that entry.
function logOf(s) {
  const parts = [];
  let from = 0;
  s.errLinesAt.forEach((at, i) => {
    parts.push(...s.out.slice(from, at), ...s.errLines[i]);
    from = at;
  });
  for (let i = from; i < s.out.length; ++i) parts.push(s.out[i]);
  return Uint8Array.from(parts);
}

// The log of the command line on a file the page does not read as a disk,
// which runTool leaves to the identification alone: the tool run on it as
// it stands (still at kImagePath), for what it prints. What it writes goes
// with the next run's removeOutput.
function commandLineLog(mod, job) {
  catchStreams(job);
  mod.ccall('d88web_run', 'number', ['string'], [kImagePath]);
  return logOf(caughtStreams());
}

// One entry as the collection needs it, its name's bytes as a plain list:
// a message of plain values is quicker for the page to take in than one of
// many small typed arrays. The statuses of its sectors read with an error
// go with it, to be named in words.
function entryOf(e) {
  return {
    index: e.index, nameBytes: Array.from(e.nameBytes), shownName: e.shownName, saveName: e.saveName, track: e.track,
    sector: e.sector, size: e.size, failed: e.failed, reason: e.reason, readError: e.readError,
    replacedBy: e.replacedBy,
    // Saved as the command line saves it: in FILE, which holds the last entry of a name.
    saved: e.saved === true && e.replacedBy === undefined, errorSlots: e.errorSlots, errorStatuses: e.errorStatuses ?? [],
  };
}

// The bytes of a file the tool wrote, as the in-memory file system holds
// them (in the worker's arena, see file_arena.js, or memory of its own):
// a view, valid until the next run takes FILE away. Opening, sizing and
// reading each file through the file system cost more than its digest.
function writtenBytes(FS, path) {
  const { node } = FS.lookupPath(path);
  return node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
}

// The disk of the tool's last run, image `image`, with its written files,
// their digests still to come (`pending`); its listing only when its files
// are kept, for saving.
function diskOf(mod, disk, image, kind, keep, pending, job) {
  const out = { image, answer: kind === 'rawOther' ? 'rawOther' : 'notImage', entries: [], files: [] };
  if (kind === 'rawOther') out.layout = disk.identity.layout;
  const ran = kind === 'd88' || kind === 'rawTool';
  if (keep) out.log = ran ? logOf(caughtStreams()) : commandLineLog(mod, job);
  if (!ran || disk.status !== 0 || disk.images === 0) return out;
  out.raw = kind === 'rawTool';
  out.name = disk.name;
  out.survey = {};
  for (const fact of kSurveyFacts) out.survey[fact] = disk.survey[fact];
  out.answer = kLayoutAnswers[disk.survey.answer] ?? 'otherLayout';
  out.entries = disk.entries.map(entryOf);
  for (const f of writtenFiles()) {
    // The digest takes its copy of the bytes when asked, as deflating or
    // slicing them does.
    const bytes = writtenBytes(mod.FS, f.path);
    const file = { index: f.index, size: bytes.length };
    pending.push(sha256Hex(bytes).then((hex) => { file.sha256 = hex; }));
    if (keep === 'deflated') {
      file.crc = crc32(bytes);
      file.data = deflateSync(bytes, { level: 6 });
    } else if (keep === 'raw') {
      file.data = bytes.slice();
    }
    out.files.push(file);
  }
  return out;
}

// Runs the tool on every image of `bytes`; `keep` is 'deflated', 'raw' or
// false. { sha256, size, kind, disks }. Every digest runs while the tool
// goes on, and is awaited at the end.
export async function collectBytes(mod, bytes, job, keep) {
  const result = { size: bytes.length, disks: [] };
  const pending = [sha256Hex(bytes).then((hex) => { result.sha256 = hex; })];
  // The tool's file system takes the bytes as they are: a copy for each
  // image would cost as much again.
  const first = runTool(mod, bytes, job, 0, false, true);
  const { kind, count } = kindOf(first);
  result.kind = kind;
  // Where each image lies, from the container's index after the first run.
  const offsets = Array.from({ length: count }, (_, i) => mod._d88web_image_offset(i));
  result.disks.push(diskOf(mod, first, 0, kind, keep, pending, job));
  for (let image = 1; image < count; ++image) {
    result.disks.push(diskOf(mod, runTool(mod, bytes, job, image, false, true), image, kind, keep, pending, job));
  }
  // A container's images each get the SHA-256 of their own bytes, from
  // where each starts to where the next does.
  if (count > 1) {
    for (let i = 0; i < count; ++i) {
      const end = i + 1 < count ? Math.max(offsets[i], offsets[i + 1]) : bytes.length;
      const disk = result.disks[i];
      pending.push(sha256Hex(bytes.subarray(offsets[i], end)).then((hex) => { disk.imageSha256 = hex; }));
    }
  }
  await Promise.all(pending);
  return result;
}

// The bytes of a candidate: read from its File, or from its zip entry's
// data; { bytes } or { problem }.
export async function candidateBytes(msg) {
  if (msg.bytes) return { bytes: msg.bytes };
  if (msg.packed) {
    const got = unpack(msg.packed);
    // The stored data is let go once inflated, unless it is the image itself.
    if (got.bytes?.buffer !== msg.packed.data.buffer) letGo(msg.packed.data);
    return got;
  }
  try {
    return { bytes: await readFile(msg.file) };
  } catch {
    return { problem: 'readInWorker' };
  }
}
