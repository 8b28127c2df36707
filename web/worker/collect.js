// A collection's disk in the worker: one candidate file (or zip entry) run
// through the tool once per image it holds, each image a disk of its own,
// and what the collection's table and report need of each: the answer and
// layout, every entry's state, the listing as the command line prints it,
// and the SHA-256 of the image and of every file the tool wrote. Asked to
// keep them, it also hands back each written file, deflated for the
// collection's zip or raw for a folder; otherwise nothing of the files
// leaves it.
import { deflateSync } from 'fflate';
import { crc32, sha256Hex } from './digest.js';
import { runTool, writtenFiles } from './run.js';
import { caughtStreams } from './tool.js';
import { unpack } from './unpack.js';

// The survey's facts a collection's row and report give.
const kSurveyFacts = ['answer', 'directoryBytes', 'fat12', 'cylinders', 'sides', 'emptyTracks', 'media',
  'diskSize', 'errorRecords', 'common'];
// The survey's answers (DiskAnswer) by number, as the report names them.
const kLayoutAnswers = ['tool', 'directoryMissing', 'otherLayout'];

// What a candidate is, decided in this one place: a D88 container of
// `count` images, or not an image, from the tool's first run on it (its
// status, and the images its reader indexed). Finer answers (raw images,
// archives) come in here when the module gives them.
function kindOf(firstRun) {
  if (firstRun.status !== 0 || firstRun.images === 0) return { kind: 'notImage', count: 0 };
  return { kind: 'd88', count: firstRun.list ? firstRun.list.length : 1 };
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

// One entry as the collection needs it; the statuses of its sectors read
// with an error go with it, to be named in words.
function entryOf(disk, e) {
  return {
    index: e.index, nameBytes: e.nameBytes, shownName: e.shownName, saveName: e.saveName, track: e.track,
    sector: e.sector, size: e.size, failed: e.failed, reason: e.reason, readError: e.readError,
    replacedBy: e.replacedBy, saved: e.saved === true,
    errorSlots: e.errorSlots, errorStatuses: (e.errorSlots ?? []).map((s) => disk.statuses[s]),
  };
}

// The disk of the tool's last run, image `image`, with its written files.
async function diskOf(mod, disk, image, keep) {
  const out = { image, log: logOf(caughtStreams()), answer: 'notImage', entries: [], files: [] };
  if (disk.status !== 0 || disk.images === 0) return out;
  out.name = disk.name;
  out.survey = {};
  for (const fact of kSurveyFacts) out.survey[fact] = disk.survey[fact];
  out.answer = kLayoutAnswers[disk.survey.answer] ?? 'otherLayout';
  out.entries = disk.entries.map((e) => entryOf(disk, e));
  for (const f of writtenFiles()) {
    const bytes = mod.FS.readFile(f.path);
    const file = { index: f.index, size: bytes.length, sha256: await sha256Hex(bytes) };
    if (keep === 'deflated') {
      file.crc = crc32(bytes);
      file.data = deflateSync(bytes, { level: 6 });
    } else if (keep === 'raw') {
      file.data = bytes;
    }
    out.files.push(file);
  }
  return out;
}

// Runs the tool on every image of `bytes`; `keep` is 'deflated', 'raw' or
// false. { sha256, size, kind, disks }.
export async function collectBytes(mod, bytes, job, keep) {
  const result = { size: bytes.length, sha256: await sha256Hex(bytes), disks: [] };
  // The tool's file system takes the bytes as they are: a copy for each
  // image would cost as much again.
  const first = runTool(mod, bytes, job, 0);
  const { kind, count } = kindOf(first);
  result.kind = kind;
  // Where each image lies, from the container's index after the first run.
  const offsets = Array.from({ length: count }, (_, i) => mod._d88web_image_offset(i));
  result.disks.push(await diskOf(mod, first, 0, keep));
  for (let image = 1; image < count; ++image) {
    result.disks.push(await diskOf(mod, runTool(mod, bytes, job, image), image, keep));
  }
  // A container's images each get the SHA-256 of their own bytes, from
  // where each starts to where the next does.
  if (count > 1) {
    for (let i = 0; i < count; ++i) {
      const end = i + 1 < count ? Math.max(offsets[i], offsets[i + 1]) : bytes.length;
      result.disks[i].imageSha256 = await sha256Hex(bytes.subarray(offsets[i], end));
    }
  }
  return result;
}

// The bytes of a candidate: read from its File, or from its zip entry's
// data; { bytes } or { problem }.
export async function candidateBytes(msg) {
  if (msg.bytes) return { bytes: msg.bytes };
  if (msg.packed) return unpack(msg.packed);
  try {
    return { bytes: new Uint8Array(await msg.file.arrayBuffer()) };
  } catch {
    return { problem: 'readInWorker' };
  }
}
