// The zip of a run's offered files, as the page saves it: each file under
// the name the page saves it by (save_names.js), names as UTF-8.
import { zipSync } from 'fflate';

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

// The zip of every offered file, each read by `read(file)`, under its saved
// name (the names are all different: save_names.js), with how many it holds.
export function zipFiles(files, read) {
  const entries = {};
  for (const f of files) {
    const data = read(f);
    if (data) entries[f.saveName] = [data, { level: 6 }];
  }
  return { zip: markUtf8Names(zipSync(entries)), count: Object.keys(entries).length };
}
