// The browser edition's worker: runs the command-line tool, compiled to
// WebAssembly, on the image the page hands over, away from the page's own
// thread, and sends back the listing, the written files, the header facts,
// the sector map and why each failed entry failed. The tool does all the
// reading: the worker only writes the image to the in-memory file system,
// parses what the tool prints, and reads back the files it wrote to FILE,
// or that it wrote again for an entry whose file FILE no longer holds, or
// asks the tool's reader for an entry's sectors, for the page's view. The
// page ends a worker to stop a run and starts a fresh one. A worker of the
// page's pool takes a collection's disks, one at a time (collect.js).
import { candidateBytes, collectBytes } from './collect.js';
import { release } from './buffers.js';
import { digests, stopDigests } from './digests.js';
import { readFile } from './read_file.js';
import { offeredFiles, readOffered, runTool } from './run.js';
import { modulePromise } from './tool.js';
import { unpack } from './unpack.js';
import { readEntry } from './view.js';
import { zipFiles } from './zip.js';

// A D88 image starts with a header of this many bytes.
const kHeaderSize = 688;

// The last run's file as the page handed it over, and where its image lies
// in it: { run, bytes, from, size, raw }.
let last = null;

// A disk of a collection: { type: 'collect', job, file | bytes | packed, keep }.
async function collect(msg) {
  const got = await candidateBytes(msg);
  // Where the worker may not read the file, the page reads it and asks again.
  if (got.problem === 'readInWorker') {
    postMessage({ type: 'readFailed', job: msg.job });
    return;
  }
  if (got.problem) {
    postMessage({ type: 'collected', job: msg.job, result: { problem: got.problem } });
    return;
  }
  const mod = await modulePromise;
  let result;
  try {
    result = await collectBytes(mod, got.bytes, msg.job, msg.keep);
  } catch (error) {
    postMessage({ type: 'runFailed', job: msg.job, error: String(error.message ?? error) });
    return;
  }
  // Every digest has taken its copy, and the tool is done with the image.
  release(got.bytes);
  const transfer = [];
  for (const d of result.disks) for (const f of d.files) if (f.data) transfer.push(f.data.buffer);
  postMessage({ type: 'collected', job: msg.job, result }, transfer);
}

// The checksums of the file as dropped and, where its bytes are not the
// same, of the image shown: from its place in the file, as many bytes as
// its header's disk size gives, cut at the file's end. A size shorter than
// a header gives no image to hash.
async function imageSums() {
  const { run, bytes, from, size, raw } = last;
  const file = await digests(bytes, true);
  if (!file) return;
  const to = Math.min(bytes.length, from + size);
  const image = raw ? null : size < kHeaderSize ? { from, size, none: true }
    : from === 0 && to === bytes.length ? null : { from, size, to, sums: await digests(bytes.subarray(from, to), true) };
  if (image?.sums === null) return;
  postMessage({ type: 'imageSums', run, file, fileSize: bytes.length, image });
}

onmessage = async (ev) => {
  const msg = ev.data;
  if (msg.type === 'collect') {
    collect(msg);
    return;
  }
  // A zip entry's bytes, for the disk view of a collection's row.
  if (msg.type === 'unpack') {
    const got = unpack(msg.packed);
    postMessage({ type: 'unpacked', job: msg.job, ...got }, got.bytes ? [got.bytes.buffer] : []);
    return;
  }
  if (msg.type === 'zip') {
    const mod = await modulePromise;
    const { zip, count } = zipFiles(offeredFiles(), (f) => readOffered(mod, f));
    postMessage({ type: 'zip', data: zip, count }, [zip.buffer]);
    return;
  }
  if (msg.type === 'view') {
    const view = readEntry(await modulePromise, msg.index);
    if (!view) return;
    // A file that reads whole is hashed from the worker's own copy while the
    // page draws the view; a part of a file gets no checksum.
    const whole = view.stepped * 512 === msg.size && view.got.every((n) => n === 512);
    const bytes = whole ? view.bytes.slice() : null;
    postMessage({ type: 'view', view }, [view.bytes.buffer]);
    if (whole) postMessage({ type: 'viewSums', index: msg.index, sums: await digests(bytes, false) });
    return;
  }
  if (msg.type === 'imageSums') {
    if (last?.run === msg.run) imageSums();
    return;
  }
  if (msg.type === 'file') {
    const file = offeredFiles().find((f) => f.index === msg.index);
    const data = file ? readOffered(await modulePromise, file) : null;
    if (data) postMessage({ type: 'file', index: msg.index, data }, [data.buffer]);
    return;
  }
  // { type: 'run', run, file, image, withList } or, once the page has read it,
  // { ..., bytes }
  let { bytes } = msg;
  if (!bytes) {
    try {
      bytes = await readFile(msg.file);
    } catch {
      // The page tries for itself, and says why when it fails too.
      postMessage({ type: 'readFailed', run: msg.run });
      return;
    }
  }
  const mod = await modulePromise;
  stopDigests();
  let disk;
  try {
    disk = runTool(mod, bytes, msg.run, msg.image ?? 0, msg.withList);
  } catch (error) {
    // The program stopped (the module aborts on what it cannot go on from):
    // the page says so, and starts a fresh worker for the next image.
    postMessage({ type: 'runFailed', run: msg.run, error: String(error.message ?? error) });
    return;
  }
  // A raw image's file is its sectors, with no header of its own: the page
  // hashes the file as dropped, and no D88 image made of it.
  last = { run: msg.run, bytes, from: disk.imageFrom ?? 0, size: disk.survey?.diskSize ?? 0,
    raw: disk.identity?.kind === 'rawTool' };
  postMessage({ type: 'result', run: msg.run, disk });
};

modulePromise.then(() => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'loadFailed', error: String(error.message ?? error) }));
