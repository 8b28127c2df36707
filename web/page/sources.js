// Where a collection's images come from: files dropped or chosen together,
// folders read through their subfolders, and zip archives read entry by
// entry. In a folder, a zip or a group of files, a file is a candidate by
// its extension; every other file is counted and listed as skipped, and an
// archive inside an archive is named, not opened.
import { nextTask } from './steps.js';
import { streamZip } from './zip_source.js';

// A task takes the next file only while it has run less than this many
// milliseconds: an engine may ask the system for each chosen file's size
// when it is first read (Chromium took 0.25 ms a file), and hundreds of
// files in one task would hold the page's thread.
const kTaskMs = 20;

// D88 images and the raw sector images of common sizes, by extension.
const kImageExtensions = new Set(['d88', 'd77', 'd68', 'd98', '88d', 'd8u', '1dd',
  'img', 'ima', 'hdm', '2hd', 'xdf', 'dsk']);
// Archives the page names but does not open; a zip inside a zip is one.
const kArchiveExtensions = new Set(['zip', 'lzh', 'lha', '7z', 'rar', 'gz', 'tgz', 'bz2', 'xz', 'tar', 'cab', 'arj']);

const extensionOf = (name) => {
  const base = name.slice(name.lastIndexOf('/') + 1);
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(dot + 1).toLowerCase() : '';
};

// What a file of that name is to a collection: 'image', 'zip', 'archive'
// (another kind, not opened) or 'other'.
export function kindByName(name) {
  const ext = extensionOf(name);
  if (kImageExtensions.has(ext)) return 'image';
  if (ext === 'zip') return 'zip';
  return kArchiveExtensions.has(ext) ? 'archive' : 'other';
}

// Whether a file dropped or chosen alone opens a collection rather than
// the disk view: a zip archive does.
export const opensCollection = (file) => kindByName(file.name) === 'zip';

// The entries of a dropped folder, all of them: an engine hands them over
// in batches.
function readAll(reader) {
  return new Promise((resolve, reject) => {
    const all = [];
    const more = () => reader.readEntries((batch) => {
      if (!batch.length) resolve(all);
      else {
        all.push(...batch);
        more();
      }
    }, reject);
    more();
  });
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

// Calls `onFile(file, label)` for every file under the dropped entries,
// folders in name order; `onUnreadable(label)` for one that cannot be read.
async function walkEntries(entries, prefix, onFile, onUnreadable) {
  for (const entry of [...entries].sort(byName)) {
    const label = prefix + entry.name;
    if (entry.isDirectory) {
      let children;
      try {
        children = await readAll(entry.createReader());
      } catch {
        onUnreadable(`${label}/`);
        continue;
      }
      await walkEntries(children, `${label}/`, onFile, onUnreadable);
    } else {
      let file;
      try {
        file = await fileOf(entry);
      } catch {
        onUnreadable(label);
        continue;
      }
      await onFile(file, label);
    }
  }
}

// Reads `input` into `sink`: { dropped: [FileSystemEntry or File] } from a
// drop, or { files: [File] } from a file or folder control (a folder's
// files carry their paths), or { zip: File }, a file the module found to be
// a zip archive whatever its name. The sink takes candidate(item), skipped(item)
// and problem(item), and its room() is awaited before each slice of an
// archive. A candidate item is { label, size, locator, packed? }: the
// locator finds its bytes again (its File, or its archive and place), and
// packed holds a zip entry's data as stored, for the first reading.
export async function readSources(input, sink) {
  let taskStart = performance.now();
  const onFile = async (file, label) => {
    if (performance.now() - taskStart > kTaskMs) {
      await nextTask();
      taskStart = performance.now();
    }
    const kind = kindByName(label);
    if (kind === 'image') sink.candidate({ label, size: file.size, locator: { file } });
    else if (kind === 'zip') await readZip(file, label, sink);
    else if (kind === 'archive') sink.problem({ label, size: file.size, problem: 'archive' });
    else sink.skipped({ label, size: file.size });
  };
  const onUnreadable = (label) => sink.problem({ label, size: 0, problem: 'unreadable' });
  if (input.zip) {
    await readZip(input.zip, input.zip.name, sink);
    return;
  }
  if (input.files) {
    const files = [...input.files].map((file) => ({ file, label: file.webkitRelativePath || file.name }))
      .sort((a, b) => (a.label < b.label ? -1 : a.label > b.label ? 1 : 0));
    for (const { file, label } of files) await onFile(file, label);
    return;
  }
  const entries = input.dropped.filter((x) => !(x instanceof File));
  for (const file of input.dropped.filter((x) => x instanceof File)) await onFile(file, file.name);
  await walkEntries(entries, '', onFile, onUnreadable);
}

// Reads the zip `file`, labelled `label`, into `sink`: each entry labelled
// with the archive's label and its own name.
async function readZip(file, label, sink) {
  const at = (name) => `${label}/${name.replace(/^\/+/, '')}`;
  const why = await streamZip(file, {
    wants: (e) => kindByName(e.name) === 'image',
    room: () => sink.room(),
    onEntry(e) {
      const entryLabel = at(e.name);
      const size = e.size ?? 0;
      if (e.problem) {
        sink.problem({ label: entryLabel, size, problem: e.problem });
      } else if (e.data) {
        const locator = e.offset === undefined ? null
          : { zip: file, offset: e.offset, packedSize: e.packedSize, method: e.method, crc: e.crc, size: e.size };
        // The size the directory gives, where it could be read, as the CRC-32.
        const packed = { data: e.data, method: e.method, crc: e.crc, size: e.crc === null ? null : e.size };
        sink.candidate({ label: entryLabel, size, locator, packed });
      } else if (kindByName(e.name) === 'other') {
        sink.skipped({ label: entryLabel, size });
      } else {
        // An archive inside the archive.
        sink.problem({ label: entryLabel, size, problem: 'nested' });
      }
    },
  });
  if (why) sink.problem({ label, size: file.size, problem: why === 'directory' ? 'zipDirectory' : 'zipDamaged' });
}
