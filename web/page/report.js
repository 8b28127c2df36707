// The collection's report: a row per file, and a row per disk that holds
// no file, with the disk's path, SHA-256, answer and layout, and each
// file's entry number, name as shown and as its stored bytes in hex, size,
// state and SHA-256; as CSV (UTF-8 with a byte order mark and CR LF, as
// Excel on a Japanese Windows opens it) and as JSON.
//
// Each disk's part of the report is made once and kept: its CSV lines as
// its answer comes, so that the report is ready when asked; its JSON when
// first asked. A part is made again only in another language, or once a
// save has named the disk's folder and files. The parts are put together
// a few at a time, so that no task of the page's thread runs long.
import { slotsText, statusText } from './disk.js';
import { language, t } from './language.js';
import { answerText } from './collection_table.js';
import { layoutText } from './layout_text.js';
import { nextTask } from './steps.js';

// The texts for the module's failure reasons, by number (as the disk view's table).
const kReasons = new Map([[1, 'reasonSector'], [2, 'reasonTooLarge'], [3, 'reasonName']]);
const kColumns = ['path', 'image', 'disk_sha256', 'container_sha256', 'answer', 'answer_text', 'layout', 'entry',
  'name', 'name_hex', 'size', 'state', 'detail', 'sha256', 'saved_as'];
// A task makes parts only while it stays within this many milliseconds.
const kTaskMs = 20;

const kHex = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, '0'));
const hex = (bytes) => Array.from(bytes, (b) => kHex[b]).join('');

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

// A disk's record: the disk with each of its files.
function recordOf(r) {
  const disk = {
    path: r.label, image: r.images > 1 ? r.image + 1 : '', images: r.images,
    disk_sha256: r.imageSha256 ?? r.sha256 ?? '', container_sha256: r.images > 1 ? r.sha256 : '',
    answer: r.answer, answer_text: answerText(r), layout: r.survey || r.layout ? layoutText(r.survey ?? r.layout, false) : '',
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
  return { disk, files };
}

// A field as CSV takes it. A text that a spreadsheet would read as a
// formula gets a leading apostrophe: a name on a disk is no command.
function field(value) {
  let s = String(value);
  if (/^[=+\-@\t\r]/.test(s) && typeof value === 'string') s = `'${s}`;
  return /[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

// A disk's CSV lines, joined by CR LF.
function csvOf({ disk, files }) {
  const diskPart = [disk.path, disk.image, disk.disk_sha256, disk.container_sha256, disk.answer, disk.answer_text,
    disk.layout].map(field).join(',');
  if (!files.length) return `${diskPart},,,,,,,,`;
  return files.map((f) => `${diskPart},${[f.entry, f.name, f.name_hex, f.size, f.state, f.detail, f.sha256,
    f.saved_as].map(field).join(',')}`).join('\r\n');
}

// A disk's record in the JSON report, as JSON.stringify(report, null, 1)
// writes it two levels down: a string holds no line break, so each line
// of the record moves in by two spaces.
const jsonOf = ({ disk, files }) => `  ${JSON.stringify({ ...disk, files }, null, 1).replace(/\n/g, '\n  ')}`;

let generation = 0;
const kept = new WeakMap();

// The report's parts kept for `row`, made again where they no longer hold.
function partsOf(row) {
  const key = `${language()} ${generation}`;
  let parts = kept.get(row);
  if (parts?.key !== key) {
    parts = { key, record: null, csv: null, json: null };
    kept.set(row, parts);
  }
  return parts;
}

function partOf(row, kind) {
  const parts = partsOf(row);
  if (parts[kind] === null) {
    parts.record ??= recordOf(row);
    parts[kind] = kind === 'csv' ? csvOf(parts.record) : jsonOf(parts.record);
    if (parts.csv !== null && parts.json !== null) parts.record = null;
  }
  return parts[kind];
}

// Makes `row`'s CSV lines now, as its answer comes.
export const prepareReport = (row) => partOf(row, 'csv');

// The rows' folders and saved names have changed: every part is made again.
export const reportChanged = () => {
  generation += 1;
};

// The parts of `kind` of every row in the collection's order, made a few
// at a time; `stillWanted()` false stops it (resolving to null).
async function partsInOrder(rows, kind, stillWanted) {
  const list = [...rows].sort((a, b) => a.order - b.order);
  const out = [];
  let taskStart = performance.now();
  for (const row of list) {
    if (performance.now() - taskStart > kTaskMs) {
      await nextTask();
      if (!stillWanted()) return null;
      taskStart = performance.now();
    }
    out.push(partOf(row, kind));
  }
  return out;
}

// The report as a CSV Blob; null when no longer wanted.
export async function reportCsv(rows, stillWanted = () => true) {
  const parts = await partsInOrder(rows, 'csv', stillWanted);
  if (!parts) return null;
  const lines = [`\ufeff${kColumns.join(',')}`];
  for (const p of parts) lines.push('\r\n', p);
  lines.push('\r\n');
  return new Blob(lines, { type: 'text/csv' });
}

// The report as a JSON Blob; `skipped` lists the files that were no
// candidates. Null when no longer wanted.
export async function reportJson(rows, skipped, stillWanted = () => true) {
  const parts = await partsInOrder(rows, 'json', stillWanted);
  if (!parts) return null;
  const skippedPart = skipped.map(({ label, size }) => `  ${JSON.stringify({ path: label, size }, null, 1).replace(/\n/g, '\n  ')}`);
  const list = (items) => (items.length ? ['[\n', ...items.flatMap((p, i) => (i ? [',\n', p] : [p])), '\n ]'] : ['[]']);
  return new Blob(['{\n "disks": ', ...list(parts), ',\n "skipped": ', ...list(skippedPart), '\n}\n'],
    { type: 'application/json' });
}
