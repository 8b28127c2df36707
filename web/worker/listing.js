// The tool's listing as the worker reads it from standard output: a line an
// entry, "%-12s  trk=%-3d  sec=%2d  size=%5x\n".
import { stringBytes } from './names.js';

// A name holds no space (a space ends it), so the first run of spaces ends
// it, whatever other bytes it holds.
const kListingLine = /([^ ]*) +trk=(\d+) +sec= *(\d+)  size= *([0-9a-f]+)\n/y;

// The entries of the listing `text` (one character per byte), each with
// where its line ends in the output. The names' bytes are views of one copy
// of the text, rather than a buffer each.
export function parseListing(text) {
  const entries = [];
  const bytes = stringBytes(text);
  kListingLine.lastIndex = 0;
  for (let m; kListingLine.lastIndex < text.length && (m = kListingLine.exec(text));) {
    entries.push({
      index: entries.length,
      nameBytes: bytes.subarray(m.index, m.index + m[1].length),
      track: Number(m[2]),
      sector: Number(m[3]),
      sizeHex: m[4],
      size: parseInt(m[4], 16),
      end: kListingLine.lastIndex,
    });
  }
  return entries;
}
