// A file as text, as the machine wrote it: Shift_JIS through TextDecoder,
// lines ended by CR LF, LF or CR, rows of 80 columns as the machines'
// screens had (a longer line goes on in the next row), tabs to every 8th
// column, control bytes and bytes that form no character as marks of their
// values, the 0x1A that ends the text shown where it stands with what
// follows set apart, sectors that did not read as rows of their own, and
// the bytes read with an error marked. Rows are laid out once, as offsets;
// their HTML is made only for the rows in sight.
import { escapeHtml } from './disk.js';
import { t } from './language.js';
import { kEndMark } from './view_file.js';
import { errorWords, gapWords, hex } from './view_words.js';
import { kChar, kControl, kInvalid, kUserDefined, readUnit, unit, unitColumns } from './shift_jis.js';

export const kColumns = 80;
const kTab = 8;

// What a row is.
const kLine = 0;  // the first row of a line, numbered
const kMore = 1;  // a line's next row, beyond 80 columns
const kGap = 2;  // sectors that did not read
const kAfter = 3;  // the note that what follows the end mark is no text
// How a row ends, as the copied text ends it: a line's own end, nothing
// (the line goes on in the next row), or a new line.
const kEnds = ['', '\n', '\r', '\r\n', '\n'];
const kEndNames = [null, 'lf', 'cr', 'crlf', null];
// How the row shows its line's end, faint after it.
const kEndWords = [null, 'LF', 'CR', 'CR LF', null];
const kNoEnd = 0;
const kBreak = 4;

// The rows of `file`'s text: typed arrays of each row's bytes [start, stop)
// (for a gap, its segment), kind, end and line number, and the counts the
// summary gives.
export function layoutText(file) {
  const { bytes, segments } = file;
  let size = Math.max(64, (bytes.length >> 4) + segments.length + 2);
  let start = new Uint32Array(size);
  let stop = new Uint32Array(size);
  let kind = new Uint8Array(size);
  let end = new Uint8Array(size);
  let line = new Uint32Array(size);
  let segment = new Uint16Array(size);
  let count = 0;
  let lines = 0;
  let afterEnd = -1;
  let gapSeen = false;
  const ends = [0, 0, 0, 0];
  const marks = { control: 0, invalid: 0 };
  const push = (k, from, to, e, seg, numbered = true) => {
    if (count === size) {
      size *= 2;
      const grow = (a) => {
        const b = new a.constructor(size);
        b.set(a);
        return b;
      };
      [start, stop, kind, end, line, segment] = [start, stop, kind, end, line, segment].map(grow);
    }
    start[count] = from;
    stop[count] = to;
    kind[count] = k;
    end[count] = e;
    segment[count] = seg;
    // After sectors that did not read, which line a row is cannot be known.
    line[count] = k === kLine && afterEnd < 0 && numbered && !gapSeen ? ++lines : 0;
    if (e > kNoEnd && e < kBreak && afterEnd < 0) ends[e] += 1;
    count += 1;
  };
  segments.forEach((s, k) => {
    if (!s.data) {
      push(kGap, k, k, kBreak, k);
      gapSeen = true;
      return;
    }
    const last = s.at + s.length;
    const mark = file.endMark >= s.offset && file.endMark < s.offset + s.length ? s.at + file.endMark - s.offset : -1;
    let from = s.at;
    let col = 0;
    let more = false;
    const row = (to, e, numbered = true) => {
      push(more ? kMore : kLine, from, to, e, k, numbered);
      from = to;
      col = 0;
      more = e === kNoEnd;
    };
    for (let i = s.at; i < last;) {
      const b = bytes[i];
      if (b === 0x0a || b === 0x0d) {
        const crlf = b === 0x0d && i + 1 < last && bytes[i + 1] === 0x0a;
        row(i, crlf ? 3 : b === 0x0a ? 1 : 2);
        i += crlf ? 2 : 1;
        from = i;
        continue;
      }
      let width = 1;
      let length = 1;
      if (b === 0x09) width = kTab - (col % kTab);
      else if (b < 0x20 || b >= 0x7f) {
        readUnit(bytes, i, last);
        width = unitColumns();
        length = unit.length;
        if (unit.kind === kControl && i !== mark && afterEnd < 0) marks.control += 1;
        if (unit.kind === kInvalid && afterEnd < 0) marks.invalid += length;
      }
      if (col + width > kColumns && col > 0) {
        row(i, kNoEnd);
        if (b === 0x09) width = kTab;
      }
      col += width;
      i += length;
      if (i - 1 === mark) {
        // The end mark ends the text's last row (a row of its own is no
        // line); a note sets apart what follows, which is laid out as
        // before but counted for nothing.
        row(i, kBreak, from !== mark);
        afterEnd = last - i + segments.slice(k + 1).reduce((n, x) => n + (x.data ? x.length : 0), 0);
        push(kAfter, i, i, kBreak, k);
      }
    }
    if (from < last) row(last, kBreak);
  });
  return { start, stop, kind, end, line, segment, count, lines, ends, marks, afterEnd };
}

const kPictures = (b) => String.fromCharCode(b === 0x7f ? 0x2421 : b < 0x20 ? 0x2400 + b : b);

// The HTML of rows [first, last) of `rows`, the layout of `file`.
export function textRowsHtml(file, rows, first, last) {
  const { bytes, segments, errors } = file;
  let html = '';
  for (let r = first; r < last; ++r) {
    const k = rows.kind[r];
    const s = segments[rows.segment[r]];
    if (k === kGap) {
      html += `<div class="r gap" data-copy="">${escapeHtml(gapWords(s))}</div>`;
      continue;
    }
    if (k === kAfter) {
      html += `<div class="r note" data-copy="">${escapeHtml(t('viewAfterEnd', { count: rows.afterEnd }))}</div>`;
      continue;
    }
    const from = rows.start[r];
    const to = rows.stop[r];
    const offset = (i) => s.offset + i - s.at;
    const after = file.endMark >= 0 && offset(from) > file.endMark;
    const hits = errors.filter((e) => e.from < offset(to) && e.to > offset(from));
    let text = hits.length ? `<span class="sr" data-copy="">${escapeHtml(errorWords(hits))}</span>` : '';
    let open = false;
    for (let i = from; i < to;) {
      const inError = hits.some((e) => offset(i) >= e.from && offset(i) < e.to);
      if (inError !== open) {
        text += inError ? '<mark>' : '</mark>';
        open = inError;
      }
      const b = bytes[i];
      if (b >= 0x20 && b < 0x7f) {
        text += b === 0x26 ? '&amp;' : b === 0x3c ? '&lt;' : b === 0x3e ? '&gt;' : String.fromCharCode(b);
        i += 1;
        continue;
      }
      if (b === 0x09) {
        text += '\t';
        i += 1;
        continue;
      }
      readUnit(bytes, i, s.at + s.length);
      const codes = hex(bytes.subarray(i, i + unit.length));
      if (unit.kind === kChar) text += String.fromCharCode(unit.code);
      else if (offset(i) === file.endMark) text += `<span class="m e" data-copy="${kPictures(kEndMark)}">${codes}</span>`;
      else if (unit.kind === kControl) text += `<span class="m c" data-copy="${kPictures(b)}">${codes}</span>`;
      else if (unit.kind === kInvalid) text += `<span class="m x" data-copy="\ufffd">${codes}</span>`;
      else if (unit.kind === kUserDefined) text += `<span class="m u" data-copy="${String.fromCharCode(unit.code)}">${codes}</span>`;
      i += unit.length;
    }
    if (open) text += '</mark>';
    const end = rows.end[r];
    if (kEndWords[end]) text += `<span class="le" aria-hidden="true" data-copy="">${kEndWords[end]}</span>`;
    const classes = `r${k === kMore ? ' more' : ''}${after ? ' after' : ''}${hits.length ? ' rerr' : ''}`;
    const number = k === kMore ? '↪' : rows.line[r] && !after ? rows.line[r] : '';
    html += `<div class="${classes}" data-e="${end}"${kEndNames[end] ? ` data-end="${kEndNames[end]}"` : ''}>` +
      `<span class="n" aria-hidden="true">${number}</span><span class="t">${text}</span></div>`;
  }
  return html;
}

// The text a selection in the view copies: each character as it stands,
// each mark as its data-copy, and the notes and the words for screen
// readers left out; over several rows (`rows`), each row ended as its line
// ends, but the last.
export function copiedText(fragment, rows) {
  let text = '';
  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) text += child.data;
      else if (child.classList?.contains('n')) continue;
      else if (child.dataset?.copy !== undefined) text += child.dataset.copy;
      else walk(child);
    }
  };
  if (!rows) {
    walk(fragment);
    return text;
  }
  const list = [...fragment.childNodes].filter((n) => n.nodeType === Node.ELEMENT_NODE);
  list.forEach((row, i) => {
    if (row.dataset.copy !== undefined) return;
    walk(row);
    if (i < list.length - 1) text += kEnds[Number(row.dataset.e ?? kBreak)];
  });
  return text;
}

// The whole text of a file that reads whole, up to its end mark, as a
// selection of every row of it copies.
export function wholeText(file) {
  const end = file.endMark >= 0 ? file.endMark : file.bytes.length;
  return new TextDecoder('shift_jis').decode(file.bytes.subarray(0, end))
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, (c) => kPictures(c.charCodeAt(0)));
}
