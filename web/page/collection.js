// A whole collection in the page: its sources read into candidates, each
// handed to the pool's workers, a row per disk as its answer comes, the
// progress and pace, Cancel, the summary, opening a row's disk view with a
// way back and keys for the next and previous disk, and saving the lot.
import { listedEntries } from './disk.js';
import { t } from './language.js';
import { busy, endIdleWorkers, runJob, stopAll, workerCount } from './pool.js';
import { prepareReport, reportCsv, reportJson } from './report.js';
import { download } from './save.js';
import { canSaveToFolder, isStop, kReportNames, saveToFolder, saveZip } from './save_collection.js';
import { readSources } from './sources.js';
import { drawTable, focusRowOf, initCollectionTable, isOtherLayout, needsAttention, setRows, shownRows, writeHeads } from './collection_table.js';
import { entryData } from './zip_source.js';

const $ = (id) => document.getElementById(id);
const ui = {
  section: $('collection'), summary: $('collection-summary'), progress: $('collection-progress'),
  pace: $('collection-pace'), cancel: $('collection-cancel'), saveZip: $('collection-save-zip'),
  saveFolder: $('collection-save-folder'), reportCsv: $('collection-report-csv'),
  reportJson: $('collection-report-json'), skipped: $('collection-skipped'), nav: $('disk-nav'),
  navLabel: $('disk-nav-label'), back: $('disk-back'), previous: $('disk-previous'), next: $('disk-next'),
  result: $('result'),
};
// The table is drawn again at most this often while disks come in.
const kDrawMs = 250;
// Time left is told once this share of the bytes is read, and this long.
const kPaceShare = 0.05;
const kPaceMs = 1000;

let run = 0;
// The collection: { run, rows, candidates, skipped, found, foundBytes, done,
// doneBytes, searching, started, state: 'reading'|'done'|'cancelled'|'saving' }
let coll = null;
let drawTimer = 0;
let openDisk = null;
let openedId = null;

const settle = () => new Promise((r) => { setTimeout(r, 1); });

function setState(state) {
  coll.state = state;
  document.body.dataset.collection = state;
  ui.cancel.hidden = state !== 'reading' && state !== 'saving';
  // What was read before a Cancel can be saved too.
  const ready = state === 'done' || state === 'cancelled';
  for (const b of [ui.saveZip, ui.reportCsv, ui.reportJson]) b.disabled = !ready;
  ui.saveFolder.hidden = !canSaveToFolder();
  ui.saveFolder.disabled = !ready;
}

// A row for each disk of a candidate's answer, or one naming why it has none.
function addRows(candidate, result) {
  const base = { label: candidate.label, size: candidate.size, locator: candidate.locator, candidate };
  const make = (fields) => {
    const row = { id: coll.rows.length, seq: candidate.seq, order: 0, images: 1, image: 0, listed: null, saved: null,
      failed: null, errorSectors: null, listedEntries: [], files: new Map(), ...base, ...fields };
    coll.rows.push(row);
    candidate.rows.push(row);
    prepareReport(row);
    return row;
  };
  if (result.problem) {
    make({ answer: result.problem, sha256: result.sha256 });
    return;
  }
  for (const d of result.disks) {
    const entries = d.survey ? listedEntries({ survey: d.survey, entries: d.entries }) : [];
    // The files of the entries the page lists: on a disk of another layout
    // none, whatever the tool wrote from where its directory would be.
    const listed = new Set(entries.map((e) => e.index));
    const files = new Map();
    for (const f of d.files) {
      if (listed.has(f.index)) files.set(f.index, { sha256: f.sha256, size: f.size, saveName: d.entries[f.index].saveName });
    }
    make({
      image: d.image, images: result.disks.length, sha256: result.sha256, imageSha256: d.imageSha256,
      answer: d.answer, survey: d.survey, layout: d.layout, raw: d.raw === true, name: d.name, listedEntries: entries, files, hasFolder: true,
      listed: d.survey ? entries.length : null, saved: d.survey ? entries.filter((e) => e.saved).length : null,
      failed: d.survey ? entries.filter((e) => e.failed).length : null, errorSectors: d.survey ? d.survey.errorRecords : null,
    });
  }
}

function problemRow(item) {
  const candidate = { label: item.label, size: item.size, locator: null, rows: [], seq: coll.candidates.length };
  coll.candidates.push(candidate);
  addRows(candidate, { problem: item.problem });
}

const mb = (bytes) => Number((bytes / 1e6).toFixed(1));

function showProgress() {
  const c = coll;
  ui.progress.max = Math.max(1, c.foundBytes);
  ui.progress.value = c.doneBytes;
  let pace = t(c.searching ? 'collProgressSearching' : 'collProgress', {
    done: c.done, found: c.found, doneMb: mb(c.doneBytes), foundMb: mb(c.foundBytes),
  });
  const elapsed = performance.now() - c.started;
  if (!c.searching && c.doneBytes >= c.foundBytes * kPaceShare && elapsed >= kPaceMs && c.doneBytes < c.foundBytes) {
    const left = Math.ceil((elapsed / c.doneBytes) * (c.foundBytes - c.doneBytes) / 1000);
    pace += t('collTimeLeft', { seconds: left });
  }
  ui.pace.textContent = pace;
}

function showSummary() {
  const rows = coll.rows;
  const count = (f) => rows.filter(f).length;
  const sum = (key) => rows.reduce((n, r) => n + (r[key] ?? 0), 0);
  const parts = [t('collSummaryDisks', {
    disks: rows.length, tool: count((r) => r.answer === 'tool' || r.answer === 'directoryMissing'),
    other: count(isOtherLayout), notImage: count((r) => r.answer === 'notImage'),
    notRead: count((r) => !r.survey && r.answer !== 'notImage' && !isOtherLayout(r)),
  }), t('collSummaryFiles', { files: sum('listed'), saved: sum('saved'), failed: sum('failed') }),
  t('collSummaryErrors', { sectors: sum('errorSectors'), attention: count(needsAttention) })];
  if (coll.skipped.length) parts.push(t('collSummarySkipped', { count: coll.skipped.length }));
  ui.summary.textContent = parts.join(t('sentenceSeparator'));
  ui.skipped.hidden = !coll.skipped.length;
  if (coll.skipped.length) {
    ui.skipped.querySelector('summary').textContent = t('collSkipped', { count: coll.skipped.length });
    ui.skipped.querySelector('ul').textContent = '';
    ui.skipped.querySelector('ul').append(...coll.skipped.map((s) => {
      const li = document.createElement('li');
      li.textContent = t('collSkippedItem', { label: s.label, size: s.size });
      return li;
    }));
  }
}

// Draws the table, the summary and the progress, at most every kDrawMs.
function redraw(now = false) {
  if (now) {
    clearTimeout(drawTimer);
    drawTimer = 0;
  } else if (drawTimer) {
    return;
  } else {
    drawTimer = setTimeout(() => redraw(true), kDrawMs);
    return;
  }
  // Rows are numbered in the order their disks were found, whichever
  // worker finished first.
  const found = [...coll.rows].sort((a, b) => a.seq - b.seq || a.image - b.image);
  found.forEach((r, i) => { r.order = i; });
  setRows(coll.rows);
  drawTable();
  showSummary();
  showProgress();
}

// Reads `input` (see sources.js) as a new collection.
export async function startCollection(input) {
  if (coll && (coll.state === 'reading' || coll.state === 'saving')) stopAll();
  const mine = ++run;
  coll = { run: mine, rows: [], candidates: [], skipped: [], found: 0, foundBytes: 0, done: 0, doneBytes: 0,
    searching: true, started: performance.now() };
  setState('reading');
  ui.section.hidden = false;
  ui.result.hidden = true;
  ui.nav.hidden = true;
  redraw(true);
  const jobs = [];
  const live = () => run === mine && coll.state === 'reading';
  const sink = {
    candidate(item) {
      const candidate = { ...item, rows: [], seq: coll.candidates.length };
      delete candidate.packed;
      coll.candidates.push(candidate);
      coll.found += 1;
      coll.foundBytes += item.size;
      const message = item.packed ? { packed: item.packed } : { file: item.locator.file };
      jobs.push(runJob({ type: 'collect', keep: false, ...message }).then((result) => {
        if (!live()) return;
        addRows(candidate, result);
        coll.done += 1;
        coll.doneBytes += item.size;
        redraw();
      }));
    },
    skipped(item) {
      coll.skipped.push(item);
    },
    problem(item) {
      problemRow(item);
      redraw();
    },
    async room() {
      while (live() && busy() >= workerCount() * 2) await settle();
      if (!live()) throw new Error('stopped');
    },
  };
  try {
    await readSources(input, sink);
  } catch {
    if (!live()) return;
  }
  if (!live()) return;
  coll.searching = false;
  await Promise.all(jobs);
  if (!live()) return;
  endIdleWorkers();
  setState('done');
  redraw(true);
  document.body.dataset.collectionMs = (performance.now() - coll.started).toFixed(0);
}

export function cancelCollection() {
  if (!coll || (coll.state !== 'reading' && coll.state !== 'saving')) return false;
  stopAll();
  const wasSaving = coll.state === 'saving';
  setState(wasSaving ? 'done' : 'cancelled');
  coll.searching = false;
  redraw(true);
  ui.pace.textContent = t(wasSaving ? 'collSaveCancelled' : 'collCancelled', { done: coll.done, found: coll.found });
  return true;
}

// What a row's bytes are for a worker: { file } or { packed }, or { problem }.
async function readBytes(locator) {
  if (!locator) return { problem: 'reopen' };
  if (locator.file) return { file: locator.file };
  const data = await entryData(locator.zip, locator);
  return data ? { packed: { data, method: locator.method, crc: locator.crc, size: locator.size } } : { problem: 'reopen' };
}

// The candidates to read again for saving, each once, with its rows.
const savedCandidates = (keep) => coll.candidates.filter((c) => c.rows.some((r) => r.hasFolder))
  .map((c) => ({ ...c, keep }));

async function save(how) {
  let folder = null;
  if (how === 'folder') {
    try {
      folder = await window.showDirectoryPicker({ mode: 'readwrite' });
    } catch {
      return;
    }
  }
  const mine = run;
  setState('saving');
  const started = performance.now();
  const options = {
    readBytes,
    report: async (rows) => [[kReportNames[0], await reportCsv(rows)], [kReportNames[1], await reportJson(rows, coll.skipped)]],
    isStopped: () => run !== mine || coll.state !== 'saving',
    onProgress(done, count) {
      ui.progress.max = count;
      ui.progress.value = done;
      ui.pace.textContent = t('collSaving', { done, count });
    },
  };
  try {
    if (folder) await saveToFolder(folder, coll.rows, savedCandidates('raw'), options);
    else download('collection.zip', await saveZip(coll.rows, savedCandidates('deflated'), options), 'application/zip');
  } catch (error) {
    if (isStop(error) || run !== mine) return;
    setState('done');
    ui.pace.textContent = error.message === 'tooLargeZip' ? t('collZipTooLarge')
      : t('collSaveFailed', { error: String(error.message ?? error) });
    return;
  }
  endIdleWorkers();
  setState('done');
  const notSaved = coll.rows.filter((r) => r.saveProblem).length;
  ui.pace.textContent = t(folder ? 'collSavedFolder' : 'collSavedZip', { count: coll.rows.filter((r) => r.hasFolder).length - notSaved }) +
    (notSaved ? t('collNotSaved', { count: notSaved }) : '');
  document.body.dataset.savedMs = (performance.now() - started).toFixed(0);
}

// Downloads the report `make(stillWanted)` makes, unless another
// collection has begun meanwhile.
async function downloadReport(name, make) {
  const mine = run;
  const blob = await make(() => run === mine);
  if (blob && run === mine) download(name, blob, blob.type);
}

// ---------------------------------------------------------------- disk view

function navigate(step) {
  const list = shownRows();
  const at = list.findIndex((r) => r.id === openedId);
  const next = list[at + step];
  if (next) openRow(next.id);
}

function showNav(row) {
  const list = shownRows();
  const at = list.findIndex((r) => r.id === row.id);
  ui.nav.hidden = false;
  ui.navLabel.textContent = t('collNavLabel', { number: at + 1, count: list.length, label: row.label });
  ui.previous.disabled = at <= 0;
  ui.next.disabled = at < 0 || at >= list.length - 1;
}

// Opens the disk view of row `id`.
async function openRow(id) {
  const row = coll.rows[id];
  if (!row.survey) return;
  openedId = id;
  const got = await readBytes(row.locator);
  let file = row.locator?.file;
  if (!file && got.packed) {
    const unpacked = await runJob({ type: 'unpack', packed: got.packed });
    if (!unpacked.bytes || openedId !== id) return;
    file = new File([unpacked.bytes], row.label.slice(row.label.lastIndexOf('/') + 1));
  }
  if (!file || openedId !== id) return;
  ui.section.hidden = true;
  showNav(row);
  openDisk(file, row.image);
}

export function backToCollection() {
  if (!coll) return;
  ui.nav.hidden = true;
  ui.result.hidden = true;
  ui.section.hidden = false;
  if (openedId !== null) focusRowOf(openedId);
  openedId = null;
}

// The disk view leaves the collection: a single image was dropped.
export function leaveCollection() {
  ui.nav.hidden = true;
  ui.section.hidden = true;
  openedId = null;
}

// The collection's texts in the page's language.
export function applyCollectionLanguage() {
  writeHeads();
  if (!coll) return;
  redraw(true);
  if (openedId !== null) showNav(coll.rows[openedId]);
}

// `open(file, image)` opens a disk's view, as the page opens a dropped image.
export function initCollection({ open }) {
  openDisk = open;
  initCollectionTable({ onOpen: openRow });
  ui.cancel.addEventListener('click', cancelCollection);
  ui.saveZip.addEventListener('click', () => save('zip'));
  ui.saveFolder.addEventListener('click', () => save('folder'));
  ui.reportCsv.addEventListener('click', () => downloadReport('report.csv', (wanted) => reportCsv(coll.rows, wanted)));
  ui.reportJson.addEventListener('click', () => downloadReport('report.json', (wanted) => reportJson(coll.rows, coll.skipped, wanted)));
  ui.back.addEventListener('click', backToCollection);
  ui.previous.addEventListener('click', () => navigate(-1));
  ui.next.addEventListener('click', () => navigate(1));
  // [ and ] move to the previous and next disk wherever the focus is, but
  // in a control that takes text or a choice.
  document.addEventListener('keydown', (ev) => {
    if (ui.nav.hidden || ev.altKey || ev.ctrlKey || ev.metaKey || ev.target.closest?.('input, select, textarea')) return;
    if (ev.key === '[' || ev.key === ']') {
      ev.preventDefault();
      navigate(ev.key === '[' ? -1 : 1);
    }
  });
}

export const collectionRunning = () => coll?.state === 'reading' || coll?.state === 'saving';
