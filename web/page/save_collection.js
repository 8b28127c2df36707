// Saving a collection: every disk read once more, a few at a time, and its
// files written as the command line writes them into FILE, with its
// listing as log.txt, in a folder per disk, and the report at the top;
// streamed into one zip, or, where the browser lets the page write into a
// folder the person chooses, straight into that folder, whole file by
// whole file. No disk's files are held longer than it takes to write them.
import { Zip, ZipPassThrough } from 'fflate';
import { busy, runJob, workerCount } from './pool.js';
import { reportChanged } from './report.js';
import { kReportNames, makeFileNames, makeFolders, safeComponent } from './save_paths.js';

// The zip library writes no ZIP64 records: a zip stops short of 4 GiB.
const kMaxZipBytes = 4 * 1024 * 1024 * 1024 - 64 * 1024 * 1024;
// Zip chunks are gathered into a Blob every this many bytes, so that the
// browser keeps them, not the page's arrays.
const kBlobStep = 32 * 1024 * 1024;

export const canSaveToFolder = () => typeof window.showDirectoryPicker === 'function';

class Stopped extends Error {}

// Reads each disk row's candidate again, a few ahead, and calls
// `write(candidate, result)` for each in the collection's order.
// `candidates` are { id, locator, rows }, `isStopped()` ends it.
async function eachResult(candidates, readBytes, write, isStopped, onProgress) {
  const ahead = workerCount() * 2;
  const started = [];
  let next = 0;
  const start = () => {
    while (next < candidates.length && started.length < ahead && busy() < ahead) {
      const c = candidates[next++];
      started.push(readBytes(c.locator).then((message) => (message.problem ? message
        : runJob({ ...message, type: 'collect', keep: c.keep }))));
    }
  };
  for (let i = 0; i < candidates.length; ++i) {
    start();
    const result = await started.shift();
    if (isStopped()) throw new Stopped();
    await write(candidates[i], result);
    onProgress(i + 1, candidates.length);
  }
}

// The folder of each disk row, in the collection's order.
function assignFolders(rows) {
  reportChanged();
  const folderOf = makeFolders();
  for (const r of [...rows].sort((a, b) => a.order - b.order)) if (r.hasFolder) r.folder = folderOf(r.label, r.image, r.images);
}

// Writes the disks of `candidates` through `out` ({ file(path, bytes,
// packed), folder(path) }); `report(rows)` gives the report's files once
// every disk is written. Each row's files get the path they were saved as.
async function writeCollection(rows, candidates, out, { readBytes, report, isStopped, onProgress }) {
  assignFolders(rows);
  await eachResult(candidates, readBytes, async (c, result) => {
    for (const row of c.rows) {
      const disk = result.disks?.[row.image];
      // The bytes must be those the table was made from.
      if (!disk || result.sha256 !== row.sha256) {
        row.saveProblem = result.problem ?? 'changed';
        continue;
      }
      await out.file(`${row.folder}/log.txt`, disk.log);
      if (disk.answer === 'notImage') continue;
      const nameOf = makeFileNames();
      if (!disk.files.some((f) => row.files.has(f.index))) await out.folder(`${row.folder}/FILE`);
      for (const f of disk.files) {
        const saved = row.files.get(f.index);
        if (!saved) continue;
        const path = `${row.folder}/FILE/${nameOf(safeComponent(saved.saveName))}`;
        await out.file(path, f.data, f.crc === undefined ? null : { crc: f.crc, size: f.size });
        saved.savedAs = path;
      }
    }
  }, isStopped, onProgress);
  reportChanged();
  for (const [name, blob] of await report(rows)) await out.file(name, new Uint8Array(await blob.arrayBuffer()));
}

// The collection as one zip, handed to `done(blob)`.
export async function saveZip(rows, candidates, options) {
  let parts = [];
  let partBytes = 0;
  let blob = new Blob([]);
  let total = 0;
  let failure = null;
  const zip = new Zip((error, chunk, final) => {
    if (error) {
      failure = error;
      return;
    }
    parts.push(chunk);
    partBytes += chunk.length;
    total += chunk.length;
    if (partBytes >= kBlobStep || final) {
      blob = new Blob([blob, ...parts]);
      parts = [];
      partBytes = 0;
    }
  });
  const mtime = new Date();
  const add = (name, bytes, packed) => {
    if (total + bytes.length > kMaxZipBytes) throw new Error('tooLargeZip');
    if (packed) {
      const entry = { filename: name, compression: 8, crc: packed.crc, size: packed.size, flag: 0, os: 0, attrs: 0, mtime };
      zip.add(entry);
      entry.ondata(null, bytes, true);
    } else {
      const entry = new ZipPassThrough(name);
      entry.mtime = mtime;
      zip.add(entry);
      entry.push(bytes, true);
    }
    if (failure) throw failure;
  };
  await writeCollection(rows, candidates, {
    file: add,
    folder: (path) => add(`${path}/`, new Uint8Array(0)),
  }, options);
  zip.end();
  if (failure) throw failure;
  return blob;
}

// The collection written into the folder `top` (a directory handle from
// the folder picker). Each file goes to a writer of its own and takes its
// name only when whole: Cancel or a failure leaves no part of a file.
export async function saveToFolder(top, rows, candidates, options) {
  const folders = new Map([['', top]]);
  const folderAt = async (path) => {
    if (folders.has(path)) return folders.get(path);
    const cut = path.lastIndexOf('/');
    const parent = await folderAt(cut < 0 ? '' : path.slice(0, cut));
    const handle = await parent.getDirectoryHandle(path.slice(cut + 1), { create: true });
    folders.set(path, handle);
    return handle;
  };
  const file = async (path, bytes) => {
    if (options.isStopped()) throw new Stopped();
    const cut = path.lastIndexOf('/');
    const folder = await folderAt(cut < 0 ? '' : path.slice(0, cut));
    const handle = await folder.getFileHandle(path.slice(cut + 1), { create: true });
    const writable = await handle.createWritable();
    try {
      await writable.write(bytes);
      if (options.isStopped()) throw new Stopped();
    } catch (error) {
      await writable.abort();
      throw error;
    }
    await writable.close();
  };
  await writeCollection(rows, candidates, { file, folder: folderAt }, options);
}

export const isStop = (error) => error instanceof Stopped;
export { kReportNames };
