// The folders a saved collection gives its disks: each named after the
// disk's path in the collection, which is only a label. `..`, `.`, a
// leading `/`, a drive letter and a backslash never lead outside the top,
// characters that some systems refuse become `_`, and names that differ
// only in case, or that would land inside another disk's folder, are made
// unique, so that the tree unpacks the same on any file system.
const kReservedDevice = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$/i;
// A component is cut to this many characters, well inside every file system's limit.
const kMaxComponent = 100;
// What a disk's folder holds, besides other disks' folders.
const kDiskParts = ['FILE', 'log.txt'];
export const kReportNames = ['report.csv', 'report.json'];

// One component of a path, as it may stand on any system.
export function safeComponent(part) {
  let s = part.normalize('NFC').replace(/[\u0000-\u001f\u007f<>:"|?*\\/]/g, '_');
  s = s.replace(/[. ]+$/, (tail) => '_'.repeat(tail.length));
  if (kReservedDevice.test(s)) s = `_${s}`;
  return s.slice(0, kMaxComponent) || '_';
}

// The components of a label: empty, `.` and `..` parts dropped, a drive
// letter kept only as a name.
export function safeParts(label) {
  return label.replace(/\\/g, '/').split('/').filter((p) => p !== '' && p !== '.' && p !== '..').map(safeComponent);
}

const key = (path) => path.toLowerCase();

// Hands out the disks' folders of one saved collection.
export function makeFolders() {
  // Lower-cased path -> 'dir' (holds disks' folders), 'disk', or 'opaque'
  // (a disk's FILE or log.txt, or a report: nothing may go inside or over it).
  const taken = new Map(kReportNames.map((n) => [n, 'opaque']));
  const free = (path) => {
    const k = key(path);
    if (taken.get(k) === 'disk' || taken.get(k) === 'opaque') return false;
    if (kDiskParts.some((p) => taken.has(`${k}/${p.toLowerCase()}`))) return false;
    const parts = k.split('/');
    for (let i = 1; i < parts.length; ++i) {
      if (taken.get(parts.slice(0, i).join('/')) === 'opaque') return false;
    }
    return true;
  };
  // The folder for a disk of that label; image `image` of `images` when
  // the file holds several.
  return (label, image, images) => {
    const parts = safeParts(label);
    if (!parts.length) parts.push('_');
    let last = parts.pop().replace(/\.[^.]*$/, '') || '_';
    if (images > 1) last = `${last}-image${image + 1}`;
    const base = [...parts, last].join('/');
    let path = base;
    for (let n = 2; !free(path); ++n) path = `${base} (${n})`;
    const k = key(path).split('/');
    for (let i = 1; i < k.length; ++i) if (!taken.has(k.slice(0, i).join('/'))) taken.set(k.slice(0, i).join('/'), 'dir');
    taken.set(key(path), 'disk');
    for (const p of kDiskParts) taken.set(`${key(path)}/${p.toLowerCase()}`, 'opaque');
    return path;
  };
}

// The names a disk's files take inside its FILE folder: each file's saved
// name, made unique where two differ only in case or save alike.
export function makeFileNames() {
  const used = new Set();
  return (name) => {
    const dot = name.lastIndexOf('.');
    const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
    let out = name;
    for (let n = 2; used.has(key(out)); ++n) out = `${stem} (${n})${ext}`;
    used.add(key(out));
    return out;
  };
}
