// What a dropped file is, as the module tells from its own bytes before the
// tool runs (d88web_identify): a D88 image, an archive, a raw sector image
// or none of them; and the D88 image of a raw image of the tool's layout,
// which the module writes (d88web_wrap_raw) so that the tool reads it.
import { kImagePath } from './tool.js';

// The kinds (FileKind), as the page names them.
export const kKinds = ['d88', 'empty', 'tooShort', 'notD88', 'zip', 'lzh', 'sevenZip', 'rar', 'gzip',
  'rawTool', 'rawOther', 'unreadable'];
// d88web_identify's fields, in order.
const kFields = ['kind', 'evidence', 'fileSize', 'tableEntries', 'images', 'lastImageShort', 'sizesDiffer',
  'cylinders', 'sides', 'sectors', 'sectorSize', 'media',
  'otherCylinders', 'otherSides', 'otherSectors', 'otherSectorSize', 'otherMedia', 'fat12', 'directory'];

// A raw image's layout as the page names layouts (layout_text.js): media,
// cylinders, sides and the one shape of every track; null where there is none.
function rawLayout(media, cylinders, sides, sectors, sectorSize) {
  if (!cylinders) return null;
  return { media, cylinders, sides, common: { count: sectors, groups: [[sectorSize, sectors]], other: 0 } };
}

// The facts of the file at kImagePath.
export function identify(mod) {
  const at = mod.ccall('d88web_identify', 'number', ['string'], [kImagePath]);
  const values = new Int32Array(mod.HEAPU8.buffer, at, kFields.length).slice();
  const f = {};
  kFields.forEach((field, i) => { f[field] = values[i]; });
  return {
    kind: kKinds[f.kind] ?? 'notD88',
    fileSize: f.fileSize,
    images: f.images,
    lastImageShort: f.lastImageShort === 1,
    sizesDiffer: f.sizesDiffer === 1,
    fat12: f.fat12 === 1,
    directory: f.directory,
    layout: rawLayout(f.media, f.cylinders, f.sides, f.sectors, f.sectorSize),
    otherLayout: rawLayout(f.otherMedia, f.otherCylinders, f.otherSides, f.otherSectors, f.otherSectorSize),
    cylinders: f.cylinders,
  };
}

// The D88 image of the raw image of the tool's layout at kImagePath, as
// new bytes, or null.
export function wrapRaw(mod) {
  const length = mod.ccall('d88web_wrap_raw', 'number', ['string'], [kImagePath]);
  if (length <= 0) return null;
  const at = mod._d88web_wrapped();
  return mod.HEAPU8.slice(at, at + length);
}
