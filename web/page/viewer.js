// The view of one file, opened from its row without saving it: a dialog that
// shows the file as text or as bytes (it opens by the rule in view_file.js,
// and the person can switch), what the dump recorded of its sectors, why a
// failed file failed with the sectors that did read shown only as parts,
// and the file's checksums. Keyboard: it opens from the row's button,
// Escape or Close shuts it, and the focus goes back to the row.
import { escapeHtml } from './disk.js';
import { t } from './language.js';
import { copyText } from './clipboard.js';
import { copyOnClick, sumsHtml } from './checksums.js';
import { bytesRowsHtml, kRowBytes, layoutBytes, wholeDump } from './view_bytes.js';
import { fileOf, kAsText, kEmptyText, kHasNul, kTooOdd } from './view_file.js';
import { makeScroller } from './view_scroll.js';
import { copiedText, kColumns, layoutText, textRowsHtml, wholeText } from './view_text.js';
import { errorList, offsetText, unreadList } from './view_words.js';

const $ = (id) => document.getElementById(id);
const ui = {
  dialog: $('viewer'), title: $('viewer-title'), close: $('viewer-close'), facts: $('viewer-facts'),
  notes: $('viewer-notes'), modes: $('viewer-modes'), copy: $('viewer-copy'), said: $('viewer-said'),
  why: $('viewer-why'), summary: $('viewer-summary'), box: $('viewer-box'), legend: $('viewer-legend'),
  sums: $('viewer-sums'),
};
const scroller = makeScroller(ui.box);

// The failure reasons the module gives (Failure), by number.
const kReasonSector = 1;
const kReasonTooLarge = 2;
const kReasonName = 3;
const kReasons = new Map([[kReasonSector, 'reasonSector'], [kReasonTooLarge, 'reasonTooLarge'], [kReasonName, 'reasonName']]);
const kDiskBytes = 77 * 2 * 15 * 512;

// The view open: { disk, entry, started, file, mode, layouts, sums }; the
// file is null until the worker has read it.
let open = null;
let handlers = null;
// Whether closing gives the focus back to the row: not when a new disk
// replaces the one viewed.
let backToRow = true;

// `onRead(index, size)` asks the worker for entry `index`'s sectors, and
// `onClosed(index)` gives the focus back to its row.
export function initViewer(callbacks) {
  handlers = callbacks;
  ui.close.addEventListener('click', () => ui.dialog.close());
  ui.dialog.addEventListener('close', () => {
    // Opened again before the event came: the view is the new one's.
    if (ui.dialog.open) {
      backToRow = true;
      return;
    }
    const was = open;
    open = null;
    scroller.clear();
    if (was && backToRow) handlers.onClosed(was.entry.index);
    backToRow = true;
  });
  ui.modes.addEventListener('click', (ev) => {
    const mode = ev.target.closest('button')?.dataset.mode;
    if (open?.file && mode && mode !== open.mode) showMode(mode);
  });
  ui.copy.addEventListener('click', async () => {
    if (!open?.file?.whole) return;
    const done = await copyText(open.mode === 'text' ? wholeText(open.file) : wholeDump(open.file));
    ui.said.textContent = t(done ? 'viewCopied' : 'viewCopyFailed');
  });
  copyOnClick(ui.sums, ui.said);
  // A selection in the rows copies the text as the view stands for it: the
  // marks as their characters, lines ended as the file ends them.
  document.addEventListener('copy', (ev) => {
    const selection = getSelection();
    const block = ui.box.querySelector('.rows');
    if (!open || !block || !selection.rangeCount) return;
    const range = selection.getRangeAt(0);
    if (!block.contains(range.commonAncestorContainer)) return;
    ev.clipboardData.setData('text/plain', copiedText(range.cloneContents(), range.commonAncestorContainer === block));
    ev.preventDefault();
  });
  new ResizeObserver(() => open?.file && scroller.redraw()).observe(ui.box);
}

// Opens the view of entry `index` of `disk`; `started` is when it was asked for.
export function openView(disk, index, started = performance.now()) {
  if (ui.dialog.open) {
    backToRow = false;
    ui.dialog.close();
  }
  const entry = disk.entries[index];
  open = { disk, entry, started, file: null, mode: null, layouts: {}, sums: null };
  delete document.body.dataset.viewMs;
  writeHead();
  ui.notes.innerHTML = `<p>${escapeHtml(t('viewReading'))}</p>`;
  for (const el of [ui.modes, ui.copy, ui.why, ui.summary, ui.box, ui.legend]) el.hidden = true;
  ui.sums.innerHTML = '';
  ui.said.textContent = '';
  ui.dialog.showModal();
  handlers.onRead(index, entry.size);
}

// Closes the view without giving the focus back: its disk is gone.
export function closeView() {
  if (!ui.dialog.open) return;
  backToRow = false;
  ui.dialog.close();
}

// The worker's reading of the entry viewed (worker/view.js).
export function receiveView(view) {
  if (!open || open.file || view.index !== open.entry.index) return;
  open.file = fileOf(open.disk, open.entry, view);
  const { file } = open;
  writeNotes();
  const shown = file.segments.some((s) => s.data);
  ui.modes.hidden = !shown;
  if (shown) showMode(file.rule.asText ? 'text' : 'bytes');
  writeSums();
  // The view is open once the browser has laid it out.
  requestAnimationFrame(() => {
    if (open?.file === file) document.body.dataset.viewMs = (performance.now() - open.started).toFixed(1);
  });
}

export function receiveSums(index, sums) {
  if (!open?.file || index !== open.entry.index) return;
  open.sums = sums;
  writeSums();
}

function writeHead() {
  const { entry } = open;
  ui.title.textContent = t('viewTitle', { number: entry.index + 1, name: entry.shownName });
  ui.facts.textContent = t('viewFacts', {
    bytes: entry.size, hex: `0x${entry.sizeHex.toUpperCase()}`, track: entry.track, sector: entry.sector,
  });
}

// What the page says of the file above the rows: why it failed and what did
// not read, whose file the command line keeps, the sectors read with an
// error.
function writeNotes() {
  const { entry, file } = open;
  const notes = [];
  if (file.tooLarge) {
    notes.push(t('viewNoteTooLarge', { bytes: entry.size, disk: kDiskBytes }));
  } else if (!file.whole) {
    const unread = file.segments.filter((s) => !s.data).flatMap((s) => s.sectors);
    const reason = t(kReasons.get(entry.reason) ?? 'reasonSector');
    notes.push(file.segments.some((s) => s.data) ? t('viewNotePart', { reason }) : t('viewNoteNothing', { reason }));
    notes.push(t('viewNoteUnread', { list: unreadList(unread) }));
  } else if (entry.failed && entry.reason === kReasonName) {
    notes.push(t('viewNoteName'));
  } else if (entry.replacedBy !== undefined) {
    notes.push(t('viewNoteReplaced', { number: entry.replacedBy + 1 }));
  }
  if (file.errors.length) {
    const ranges = file.errors.map((e) => t('viewErrorRange', {
      sectors: errorList([e]), from: offsetText(e.from), to: offsetText(e.to - 1),
    })).join(t('listSeparator'));
    notes.push(t('viewNoteErrors', { list: ranges }));
  }
  ui.notes.innerHTML = notes.map((n, i) => `<p${i === 0 && !file.whole ? ' class="failed"' : ''}>${escapeHtml(n)}</p>`).join('');
}

function writeSums() {
  const { entry, file } = open;
  if (!file) return;
  ui.sums.innerHTML = file.whole ? sumsHtml(open.sums, entry.shownName) : `<p>${escapeHtml(t('sumsNone'))}</p>`;
}

// Shows the file as 'text' or 'bytes', laid out the first time.
function showMode(mode) {
  const { file, layouts } = open;
  open.mode = mode;
  layouts[mode] ??= mode === 'text' ? layoutText(file) : layoutBytes(file);
  for (const el of [ui.why, ui.summary, ui.box, ui.legend]) el.hidden = false;
  ui.copy.hidden = !file.whole;
  writeMode();
  const rows = layouts[mode];
  // The line numbers' column: as wide as the last number.
  if (mode === 'text') ui.box.style.setProperty('--view-gutter', `${Math.max(2, String(rows.lines).length)}ch`);
  ui.box.classList.toggle('text', mode === 'text');
  ui.box.classList.toggle('bytes', mode === 'bytes');
  scroller.show(rows.count, (first, last) => (open.mode === 'text' ? textRowsHtml(file, rows, first, last)
    : bytesRowsHtml(file, rows, first, last)));
}

const kWhy = { [kAsText]: 'viewWhyText', [kEmptyText]: 'viewWhyEmpty', [kHasNul]: 'viewWhyNul', [kTooOdd]: 'viewWhyOdd' };

// The words that go with the mode: the buttons' state, why the file opened
// as it did, what the rows hold, and the legend of their marks.
function writeMode() {
  const { file, mode, layouts, entry } = open;
  for (const b of ui.modes.querySelectorAll('button')) b.setAttribute('aria-pressed', String(b.dataset.mode === mode));
  const { rule } = file;
  const why = rule.why === kAsText && rule.odd > 0 ? 'viewWhyTextOdd' : kWhy[rule.why];
  ui.why.textContent = t(why, { offset: offsetText(rule.at), odd: rule.odd, total: rule.total });
  ui.copy.textContent = t(mode === 'text' ? 'viewCopyText' : 'viewCopyBytes');
  ui.box.setAttribute('aria-label', t(mode === 'text' ? 'viewRegionText' : 'viewRegionBytes', { name: entry.shownName }));
  const rows = layouts[mode];
  const parts = [];
  if (mode === 'text') {
    parts.push(t(file.whole ? 'viewSumLines' : 'viewSumLinesPart', { lines: rows.lines, columns: kColumns }));
    const [, lf, cr, crlf] = rows.ends;
    parts.push(t('viewSumEnds', { crlf, lf, cr }));
    if (file.endMark < 0) parts.push(t('viewSumNoEnd'));
    else parts.push(t(rows.afterEnd ? 'viewSumEnd' : 'viewSumEndLast', { offset: offsetText(file.endMark), after: rows.afterEnd }));
    parts.push(t('viewSumMarks', { control: rows.marks.control, invalid: rows.marks.invalid }));
  } else {
    const shown = { bytes: file.bytes.length, size: file.size, rows: Math.ceil(file.bytes.length / kRowBytes) };
    parts.push(t(file.whole ? 'viewSumBytes' : 'viewSumParts', shown));
  }
  ui.summary.textContent = parts.join(t('partSeparator'));
  writeLegend(mode);
}

// The legend: a sample of each mark, drawn as the rows draw it.
function writeLegend(mode) {
  const { file } = open;
  const item = (sample, key) => `<li><span class="sample">${sample}</span> ${escapeHtml(t(key))}</li>`;
  let html = '';
  if (mode === 'text') {
    html += item('<span class="m c">1B</span>', 'viewLegendControl');
    html += item('<span class="m x">82</span>', 'viewLegendInvalid');
    html += item('<span class="m u">F040</span>', 'viewLegendUser');
    html += item('<span class="m e">1A</span>', 'viewLegendEnd');
    html += item('<span class="ends">CR LF · LF · CR</span>', 'viewLegendEnds');
    html += item('<span class="more-mark">↪</span>', 'viewLegendMore');
  } else {
    html += item('<span class="dot">.</span>', 'viewLegendDot');
  }
  if (file.errors.length) html += item('<mark>0x</mark>', mode === 'text' ? 'viewLegendErrorText' : 'viewLegendError');
  if (!file.whole) html += item('<span class="gap-mark">⋯</span>', 'viewLegendGap');
  ui.legend.innerHTML = html;
}
