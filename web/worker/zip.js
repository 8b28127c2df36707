// The zip of a run's written files, as the page saves it: each file under
// the name the page saves it by, names as UTF-8.
import { zipSync } from 'fflate';
import { saveName } from './names.js';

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
export function zipFiles(FS, files) {
  const entries = {};
  for (const f of files) {
    let name = saveName(f.shownName);
    for (let n = 2; name in entries; ++n) name = `${saveName(f.shownName)} (${n})`;
    entries[name] = [FS.readFile(f.path), { level: 6 }];
  }
  return markUtf8Names(zipSync(entries));
}
