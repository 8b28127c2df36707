// The collection's report: a row per file, and a row per disk that holds
// no file, with the disk's path, SHA-256, answer and layout, and each
// file's entry number, name as shown and as its stored bytes in hex, size,
// state and SHA-256; as CSV (UTF-8 with a byte order mark and CR LF, as
// Excel on a Japanese Windows opens it) and as JSON.
import { slotsText, statusText } from './disk.js';
import { t } from './language.js';
import { answerText } from './collection_table.js';
import { layoutText } from './layout_text.js';

// The texts for the module's failure reasons, by number (as the disk view's table).
const kReasons = new Map([[1, 'reasonSector'], [2, 'reasonTooLarge'], [3, 'reasonName']]);
const kColumns = ['path', 'image', 'disk_sha256', 'container_sha256', 'answer', 'answer_text', 'layout', 'entry',
  'name', 'name_hex', 'size', 'state', 'detail', 'sha256', 'saved_as'];

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

// An entry's state: 'saved', 'readError' (saved, with sectors the dump
// recorded as read with an error), 'failed' or 'replaced' (a later entry of
// the same name takes its file), with the words that say why.
function stateOf(e) {
  if (e.failed) return ['failed', t(kReasons.get(e.reason) ?? 'reasonUnknown')];
  if (e.replacedBy !== undefined && !e.saved) return ['replaced', t('reportReplaced', { number: e.replacedBy + 1 })];
  if (e.errorSlots?.length) {
    const groups = new Map();
    e.errorSlots.forEach((slot, i) => {
      const words = statusText(e.errorStatuses[i]);
      if (!groups.has(words)) groups.set(words, []);
      groups.get(words).push(slot);
    });
    return ['readError', [...groups].map(([status, list]) => t('sectorsWithStatus', { list: slotsText(list), status }))
      .join(t('listSeparator'))];
  }
  return ['saved', ''];
}

// The report's records: a disk's with each of its files, or alone.
function records(rows) {
  const out = [];
  for (const r of [...rows].sort((a, b) => a.order - b.order)) {
    const disk = {
      path: r.label, image: r.images > 1 ? r.image + 1 : '', images: r.images,
      disk_sha256: r.imageSha256 ?? r.sha256 ?? '', container_sha256: r.images > 1 ? r.sha256 : '',
      answer: r.answer, answer_text: answerText(r), layout: r.survey ? layoutText(r.survey, false) : '',
      size: r.size, folder: r.folder ?? '',
    };
    const files = r.listedEntries.map((e) => {
      const [state, detail] = stateOf(e);
      const file = r.files.get(e.index);
      return {
        entry: e.index + 1, name: e.shownName, name_hex: hex(e.nameBytes), size: e.size, state, detail,
        sha256: file?.sha256 ?? '', saved_as: file?.savedAs ?? '',
        read_error_sectors: (e.errorSlots ?? []).map((slot, i) => ({
          track: Math.floor(slot / 15), sector: slot % 15 + 1, status: e.errorStatuses[i],
        })),
      };
    });
    out.push({ disk, files });
  }
  return out;
}

// A field as CSV takes it. A text that a spreadsheet would read as a
// formula gets a leading apostrophe: a name on a disk is no command.
function field(value) {
  let s = String(value);
  if (/^[=+\-@\t\r]/.test(s) && typeof value === 'string') s = `'${s}`;
  return /[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

// The report as CSV bytes.
export function reportCsv(rows) {
  const lines = [kColumns.join(',')];
  for (const { disk, files } of records(rows)) {
    const diskPart = [disk.path, disk.image, disk.disk_sha256, disk.container_sha256, disk.answer, disk.answer_text,
      disk.layout];
    if (!files.length) lines.push([...diskPart, '', '', '', '', '', '', '', ''].map(field).join(','));
    for (const f of files) {
      lines.push([...diskPart, f.entry, f.name, f.name_hex, f.size, f.state, f.detail, f.sha256, f.saved_as]
        .map(field).join(','));
    }
  }
  return new TextEncoder().encode(`\ufeff${lines.join('\r\n')}\r\n`);
}

// The report as JSON bytes; `skipped` lists the files that were no candidates.
export function reportJson(rows, skipped) {
  const disks = records(rows).map(({ disk, files }) => ({ ...disk, files }));
  const skippedFiles = skipped.map(({ label, size }) => ({ path: label, size }));
  return new TextEncoder().encode(`${JSON.stringify({ disks, skipped: skippedFiles }, null, 1)}\n`);
}
