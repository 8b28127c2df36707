// A file as bytes: a row for each 16 bytes, with their offset in the file,
// their values in hexadecimal and the same as characters (ASCII and
// half-width katakana; any other byte as a dot), sectors that did not read
// as rows of their own, and the rows of a sector read with an error marked,
// with its track, sector and status beside them and in words for a screen
// reader. A sector's 512 bytes are 32 whole rows, so a row lies in one.
import { escapeHtml } from './disk.js';
import { kSectorSize } from './view_file.js';
import { errorList, errorWords, gapWords, hexByte } from './view_words.js';

export const kRowBytes = 16;

// The rows of `file`: each row's segment and its first byte there.
export function layoutBytes(file) {
  let count = 0;
  for (const s of file.segments) count += s.data ? Math.ceil(s.length / kRowBytes) : 1;
  const segment = new Uint16Array(count);
  const start = new Uint32Array(count);
  let r = 0;
  file.segments.forEach((s, k) => {
    if (!s.data) {
      segment[r++] = k;
      return;
    }
    for (let at = 0; at < s.length; at += kRowBytes) {
      segment[r] = k;
      start[r++] = at;
    }
  });
  return { count, segment, start };
}

// How a byte shows among the characters, as text and as HTML.
const kShown = Array.from({ length: 256 }, (_, b) => {
  if (b >= 0x20 && b < 0x7f) return String.fromCharCode(b);
  if (b >= 0xa1 && b <= 0xdf) return String.fromCharCode(0xff61 - 0xa1 + b);
  return '.';
});
const kShownHtml = kShown.map((c) => escapeHtml(c));

// The offset of a row as the view writes it: six hexadecimal digits, as
// many as the largest file needs.
const offsetColumn = (n) => n.toString(16).toUpperCase().padStart(6, '0');

// One row of bytes as the view shows it and a selection of it copies:
// offset, values, characters.
function rowText(bytes, from, to, offset, shownAs) {
  let values = '';
  let shown = '';
  for (let i = 0; i < kRowBytes; ++i) {
    if (i === 8) values += ' ';
    values += from + i < to ? `${hexByte(bytes[from + i])} ` : '   ';
    if (from + i < to) shown += shownAs[bytes[from + i]];
  }
  return `${offsetColumn(offset)}  ${values} ${shown}`;
}

// The HTML of rows [first, last) of `rows`, the layout of `file`.
export function bytesRowsHtml(file, rows, first, last) {
  const { bytes, segments, errors } = file;
  let html = '';
  for (let r = first; r < last; ++r) {
    const s = segments[rows.segment[r]];
    if (!s.data) {
      html += `<div class="r gap" data-copy="">${escapeHtml(gapWords(s))}</div>`;
      continue;
    }
    const offset = s.offset + rows.start[r];
    const from = s.at + rows.start[r];
    const to = Math.min(from + kRowBytes, s.at + s.length);
    const hits = errors.filter((e) => offset >= e.from && offset < e.to);
    const text = rowText(bytes, from, to, offset, kShownHtml);
    if (hits.length) {
      // The first row of such a sector names it beside it; every row says
      // it in words for a screen reader.
      const label = offset % kSectorSize === 0
        ? `<span class="label" aria-hidden="true" data-copy="">${escapeHtml(errorList(hits))}</span>` : '';
      html += '<div class="r rerr">' +
        `<span class="sr" data-copy="">${escapeHtml(errorWords(hits))}</span><mark>${text}</mark>${label}</div>`;
    } else {
      html += `<div class="r">${text}</div>`;
    }
  }
  return html;
}

// The whole dump of a file that reads whole, a row a line.
export function wholeDump(file) {
  const lines = [];
  for (let at = 0; at < file.bytes.length; at += kRowBytes) {
    lines.push(rowText(file.bytes, at, Math.min(at + kRowBytes, file.bytes.length), at, kShown));
  }
  return `${lines.join('\n')}\n`;
}
