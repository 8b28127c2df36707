// The browser edition's page: hands the image the user drops to the worker,
// which runs the command-line tool on it, and shows what comes back: the
// listing, the files to save, the header facts and a map of the disk's
// sectors, in Japanese or English (texts.js). The page never reads a disk
// itself, and its own thread only draws, so it answers while the tool works.
/* global kTexts */
'use strict';

// Larger files are refused before a byte of them is read.
const kMaxImageBytes = 64 * 1024 * 1024;
const kSlotsPerTrack = 15;
const kStandardTracks = 154;
// Slot owners besides the entries, which own slots as entry number + 1.
const kUnclaimed = 0;
const kDirectoryOwner = 0xff;
const kSlotStates = ['full', 'short', 'missing'];
const kMediaTypes = new Map([[0x00, '2D'], [0x10, '2DD'], [0x20, '2HD']]);
// The texts for the module's failure reasons, by number.
const kReasons = new Map([[1, 'reasonSector'], [2, 'reasonTooLarge'], [3, 'reasonName']]);
const kLanguageKey = 'd88extract-language';
// The survey's answers (DiskAnswer), and the records it keeps a track.
const kToolLayout = 0;
const kDirectoryMissing = 1;
const kOtherLayout = 2;
const kKeptRecords = 32;
// What a record's status byte says of its data (the module's classes).
const kStatusGood = 0;
const kStatusError = 1;
const kStatusNoData = 2;
const kEntrySize = 16;
const kMaxEntries = 64;
// A track's column on the map is as tall as 15 cells of 9 pixels, each with
// a pixel's gap: one revolution, whatever the track holds.
const kColumnPixels = 150;

const $ = (id) => document.getElementById(id);
const ui = {
  drop: $('drop'), file: $('file'), message: $('message'), result: $('result'),
  cancel: $('cancel'), language: $('language'),
  facts: { file: $('fact-file'), name: $('fact-name'), media: $('fact-media'), images: $('fact-images'),
    layout: $('fact-layout') },
  images: $('images'), imageSelect: $('image-select'), imageNote: $('image-note'),
  answer: $('answer'), filesPart: $('files-part'),
  rows: document.querySelector('#listing tbody'), saveAll: $('save-all'), map: $('map'), mapCell: $('map-cell'),
  legendError: $('legend-error'),
  textMapPart: $('text-map'), textMap: document.querySelector('#text-map ul'),
  textMapSummary: document.querySelector('#text-map summary'),
};

// --------------------------------------------------------------- language

// The stored choice, else Japanese when the browser lists any Japanese
// before English, else English.
function chooseLanguage() {
  try {
    const saved = localStorage.getItem(kLanguageKey);
    if (saved && saved in kTexts) return saved;
  } catch {
    // Storage may be refused (a file:// page in some engines): the browser's
    // languages decide then.
  }
  for (const tag of navigator.languages ?? [navigator.language]) {
    const primary = String(tag).toLowerCase().split('-')[0];
    if (primary === 'ja' || primary === 'en') return primary;
  }
  return 'en';
}

let lang = chooseLanguage();
let numbers = new Intl.NumberFormat(lang);

// A number as the page's language writes it. Both languages write whole
// numbers below 1,000 in plain digits, and the map's texts hold thousands
// of those: they skip the formatter, which costs far more.
const formatNumber = (n) => (Number.isInteger(n) && n >= 0 && n < 1000 ? String(n) : numbers.format(n));

// The text `key` in the page's language, with each {name} replaced by
// params[name]; numbers are written as the language writes them.
function t(key, params = {}) {
  return kTexts[lang][key].replace(/\{(\w+)\}/g, (_, name) => {
    const value = params[name];
    return typeof value === 'number' ? formatNumber(value) : String(value);
  });
}

// --------------------------------------------------------------- messages

// The message line, kept as texts and values so that a change of language
// writes it anew: sentences, each a list of [key, params] parts.
let message = { sentences: [[['loading']]], isError: false };

function showMessage() {
  ui.message.textContent = message.sentences
    .map((parts) => parts.map(([key, params]) => t(key, params)).join(''))
    .join(t('sentenceSeparator'));
  ui.message.classList.toggle('error', message.isError);
}

function say(sentences, isError = false) {
  message = { sentences, isError };
  showMessage();
}

// --------------------------------------------------------------- the worker

// The worker's script lies in the page itself (a file:// page may load no
// other script), and the worker starts from a blob: URL made of it.
const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
let worker = null;
let nextRun = 1;
// The run under way: { run, file, started, note }.
let running = null;
let pendingZip = null;
let handled = 0;
// Whether the workers read a dropped file themselves: false from the first
// time one could not.
let workersRead = true;

// A worker, with whether it has said it is ready. Only the current worker's
// messages reach the page.
function makeWorker() {
  const entry = { worker: new Worker(workerUrl), ready: false };
  entry.worker.onmessage = (ev) => {
    // Taking in a result takes a while (the engine copies it out of the
    // message): the task's time counts from here.
    const received = performance.now();
    if (ev.data.type === 'ready') entry.ready = true;
    if (entry.worker === worker) onWorkerMessage(ev.data, received);
  };
  entry.worker.onerror = (ev) => {
    if (entry.worker !== worker) return;
    ev.preventDefault();
    if (running) finishRun([[['readFailed', { name: running.file.name, error: ev.message }]]], true);
    else say([[['loadFailed', { error: ev.message }]]], true);
  };
  return entry;
}

// A second worker waits, loaded, to take over at once when a run is stopped.
let spare = null;

// Makes the spare the current worker when it is ready, else a new one.
function startWorker() {
  let next = spare?.ready ? spare : makeWorker();
  if (spare && next !== spare) spare.worker.terminate();
  spare = null;
  worker = next.worker;
  // The benchmark times a stopped run's successor from here.
  document.body.dataset.worker = next.ready ? 'ready' : 'starting';
  if (next.ready) spare = makeWorker();
}

// Ends the run under way, with the worker that runs it, and starts a fresh
// worker, which takes the next image as soon as it is handed over.
function stopRun() {
  worker.terminate();
  drawing += 1;
  pendingZip = null;
  startWorker();
  const stopped = running;
  running = null;
  ui.cancel.hidden = true;
  return stopped;
}

function setState(state) {
  document.body.dataset.state = state;
}

// Counts a handled image, whatever came of it: tests and the benchmark wait
// for the count.
function countHandled() {
  handled += 1;
  document.body.dataset.runs = String(handled);
}

function finishRun(sentences, isError) {
  if (running) {
    running = null;
    ui.cancel.hidden = true;
  }
  if (isError) ui.result.hidden = true;
  say(sentences, isError);
  setState('done');
  countHandled();
}

function onWorkerMessage(msg, received) {
  switch (msg.type) {
    case 'ready':
      document.body.dataset.worker = 'ready';
      spare ??= makeWorker();
      if (document.body.dataset.state === 'loading') {
        setState('ready');
        say([[['ready']]]);
      }
      break;
    case 'loadFailed':
      setState('error');
      say([[['loadFailed', { error: msg.error }]]], true);
      break;
    case 'progress':
      if (running && msg.run === running.run) {
        say([...running.note, [['working', { name: running.file.name, count: msg.count }]]]);
      }
      break;
    case 'result':
      if (running && msg.run === running.run) showResult(msg.disk, received);
      break;
    case 'readFailed':
      if (running && msg.run === running.run) {
        workersRead = false;
        readHere(running);
      }
      break;
    case 'runFailed':
      if (running && msg.run === running.run) {
        const { file, note } = stopRun();
        finishRun([...note, [['runFailed', { name: file.name, error: msg.error }]]], true);
      }
      break;
    case 'file':
      if (current) download(current.disk.entries[msg.index].saveName, msg.data);
      break;
    case 'zip':
      if (pendingZip) {
        download(`${pendingZip}.zip`, msg.data, 'application/zip');
        pendingZip = null;
      }
      break;
    default:
      break;
  }
}

// --------------------------------------------------------------- input

// The last result stays in sight a moment after the next image is handed
// over: a full disk's result is ready by then and takes its place as it
// stands, where hiding it at once would have the browser take down and
// build again the layout of the whole result. A longer run hides it, and
// while a run is under way the old result saves nothing.
const kResultLingerMs = 150;
let lingerTimer = 0;

// Hands image `image` of `file` to the worker; `note` is what the page says
// about how it was chosen, `list` the container's images when known. A run
// under way is stopped first.
function handle(file, note = [], image = 0, list = null) {
  const started = performance.now();
  if (running) {
    const stopped = stopRun();
    note = [[['replacedRun', { old: stopped.file.name, name: file.name }]], ...note];
    countHandled();
  }
  if (file.size > kMaxImageBytes) {
    ui.result.hidden = true;
    say([...note, [['tooBig', { name: file.name, size: Number((file.size / 1048576).toFixed(1)) }]]], true);
    setState('done');
    countHandled();
    return;
  }
  if (file.size === 0) {
    ui.result.hidden = true;
    say([...note, [['empty', { name: file.name }]]], true);
    setState('done');
    countHandled();
    return;
  }
  const run = nextRun++;
  running = { run, file, started, note, image, list };
  clearTimeout(lingerTimer);
  lingerTimer = setTimeout(() => {
    if (running) ui.result.hidden = true;
  }, kResultLingerMs);
  ui.cancel.hidden = false;
  setState('working');
  say([...note, [['working', { name: file.name, count: 0 }]]]);
  // The worker reads the file, away from the page's thread; where it may
  // not (WebKit, for a page opened from a folder), the page reads it, and
  // goes on doing so without asking the worker first.
  if (workersRead) worker.postMessage({ type: 'run', run, file, image });
  else readHere(running);
}

// Reads the file of the run under way on the page's thread and hands the
// bytes to the worker; a read that fails here too ends the run. It reads a
// slice at a time: an engine hands a read's bytes over on the page's thread,
// and a 64 MiB image read at once held it up for as much as 240 ms.
const kReadSlice = 4 * 1024 * 1024;
async function readHere({ run, file, note, image }) {
  const bytes = new Uint8Array(file.size);
  try {
    for (let at = 0; at < file.size; at += kReadSlice) {
      const slice = new Uint8Array(await file.slice(at, at + kReadSlice).arrayBuffer());
      if (running?.run !== run) return;
      bytes.set(slice, at);
    }
  } catch (error) {
    if (running?.run === run) finishRun([...note, [['readFailed', { name: file.name, error: String(error.message ?? error) }]]], true);
    return;
  }
  worker.postMessage({ type: 'run', run, image, bytes }, [bytes.buffer]);
}

function cancel() {
  if (!running) return;
  const stopped = stopRun();
  finishRun([[['cancelled', { name: stopped.file.name }]]], false);
  ui.result.hidden = true;
  ui.file.focus();
}

// What a drop holds: the first file, and a note when there was more, or a
// folder, or nothing to read.
function fromDrop(transfer) {
  const items = [...(transfer.items ?? [])].filter((item) => item.kind === 'file');
  const files = [...transfer.files];
  let first = null;
  let folder = null;
  for (let i = 0; i < items.length; ++i) {
    const entry = items[i].webkitGetAsEntry?.();
    if (entry?.isDirectory) folder ??= entry.name;
    else if (!first) first = items[i].getAsFile();
  }
  if (items.length === 0 && files.length > 0) first = files[0];
  const count = Math.max(items.length, files.length);
  if (!first) return { note: folder ? [[['folder', { name: folder }]]] : [[['noFile']]] };
  return { file: first, note: count > 1 ? [[['severalFiles', { count, name: first.name }]]] : [] };
}

// --------------------------------------------------------------- saving

function download(name, data, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// --------------------------------------------------------------- showing

let current = null;  // { disk, fileName, rows, map, cursor, selected, zipName }

// The class that gives entry `index` its hue (style.css).
const hueClass = (index) => `h${index}`;
const kEscapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => kEscapes[c]);

function showFacts() {
  const { disk, fileName, list, image } = current;
  ui.facts.file.textContent = fileName;
  ui.facts.name.textContent = disk.name.length ? disk.name : t('none');
  const media = kMediaTypes.get(disk.media) ?? t('unknownMedia');
  ui.facts.media.textContent = t('mediaValue', { media, byte: `0x${disk.media.toString(16).padStart(2, '0')}` });
  ui.facts.images.textContent = list ? t('imagesShown', { count: list.length, number: image + 1 }) : formatNumber(1);
  ui.facts.layout.textContent = layoutText(disk.survey, true);
  // The mark for read errors is explained only where the map shows one.
  ui.legendError.hidden = !disk.survey.errorRecords;
  showImages();
  showAnswer();
}

// --------------------------------------------------------------- layouts

// How the page names a media type: 2D, 2DD, 2HD, else its byte.
const mediaName = (media) => kMediaTypes.get(media) ?? `0x${media.toString(16).padStart(2, '0')}`;

// A track's records by size: "16 sectors of 256 bytes and 1 sector of
// 8,192 bytes".
function shapeText(shape, capped = false) {
  if (!shape) return t('layoutNoSectors');
  const parts = shape.groups.map(([length, count]) => t(count === 1 ? 'layoutSectorOne' : 'layoutSectors', { count, length }));
  if (shape.other) parts.push(t('layoutOtherSizes', { count: shape.other }));
  const text = parts.join(t('layoutAnd'));
  return capped ? t('layoutAtLeast', { shape: text }) : text;
}

// Tracks by number, runs of neighbours as one range; many runs are counted.
function tracksText(tracks) {
  const runs = [];
  for (let i = 0; i < tracks.length;) {
    let j = i;
    while (j + 1 < tracks.length && tracks[j + 1] === tracks[j] + 1) ++j;
    runs.push([tracks[i], tracks[j]]);
    i = j + 1;
  }
  if (runs.length > 4) return t('layoutTracksCount', { count: tracks.length });
  return runs.map(([a, b]) => (a === b ? t('layoutTrack', { track: a, cylinder: a >> 1, head: a & 1 })
    : t('layoutTrackRange', { first: a, last: b }))).join(t('listSeparator'));
}

// The layout as people name it: media type, cylinders, sides and the
// sectors most tracks hold; `full` adds the tracks that differ, by shape,
// and the empty tracks.
function layoutText(s, full, capped = false) {
  const head = [mediaName(s.media)];
  if (!s.common) return [...head, t('layoutNoTracks')].join(t('layoutSeparator'));
  head.push(t('layoutGeometry', {
    cylinders: t(s.cylinders === 1 ? 'layoutCylinderOne' : 'layoutCylinders', { count: s.cylinders }),
    sides: t(s.sides === 2 ? 'layoutTwoSides' : 'layoutOneSide'),
  }), shapeText(s.common, capped));
  const parts = [head.join(t('layoutSeparator'))];
  if (full) {
    const byShape = new Map();
    for (let track = 0; track < s.tracks; ++track) {
      const shape = s.shapes[track];
      if (shape >= 0 && shape !== s.commonTrack) {
        if (!byShape.has(shape)) byShape.set(shape, []);
        byShape.get(shape).push(track);
      }
    }
    const shapes = [...byShape.entries()];
    for (const [shape, tracks] of shapes.slice(0, 6)) {
      parts.push(t('layoutTrackShape', { tracks: tracksText(tracks), shape: shapeText(s.trackShapes[shape]) }));
    }
    const more = shapes.slice(6).reduce((n, [, tracks]) => n + tracks.length, 0);
    if (more) parts.push(t('layoutMoreTracks', { count: more }));
  }
  if (s.emptyTracks) parts.push(t(s.emptyTracks === 1 ? 'layoutEmptyOne' : 'layoutEmpty', { count: s.emptyTracks }));
  return parts.join(t('layoutPartSeparator'));
}

// The control that opens any image of a container, with what it shows.
function showImages() {
  const { list, image } = current;
  ui.images.hidden = !list;
  if (!list) return;
  let html = '';
  list.forEach((item, i) => {
    const name = item.name.length ? item.name : t('none');
    const text = t('imageOption', { number: i + 1, name, layout: layoutText(item, false, item.capped) });
    html += `<option value="${i}"${i === image ? ' selected' : ''}>${escapeHtml(text)}</option>`;
  });
  ui.imageSelect.innerHTML = html;
  ui.imageNote.textContent = t('imageNote', { number: image + 1, count: list.length });
}

// The entries the page lists: all but those of directory sectors the
// reader could not deliver, and none on a disk of another layout.
function listedEntries() {
  const { disk } = current;
  const { answer, directoryBytes } = disk.survey;
  if (answer === kOtherLayout) return [];
  if (answer === kDirectoryMissing) return disk.entries.slice(0, Math.floor(directoryBytes / kEntrySize));
  return disk.entries;
}

// What the page can tell of the disk beyond its table: which directory
// sectors are missing, or that the disk has another layout, with the
// command line's listing one click away.
function showAnswer() {
  const { disk } = current;
  const s = disk.survey;
  ui.filesPart.hidden = s.answer === kOtherLayout;
  let html = '';
  if (s.answer !== kOtherLayout) {
    // The directory sectors the tool read, of which the dump says that they
    // were read with an error.
    const bad = [];
    for (let r = 5; r < 5 + Math.floor(s.directoryBytes / 512); ++r) {
      if (statusClass(disk.statuses[r - 1]) === kStatusError) bad.push(r);
    }
    const sectors = bad.map(formatNumber).join(t('listSeparator'));
    if (bad.length) html += `<p>${escapeHtml(t(bad.length === 1 ? 'dirErrorOne' : 'dirErrors', { sectors }))}</p>`;
  }
  if (s.answer === kDirectoryMissing) {
    const missing = [];
    for (let r = 5; r <= kSlotsPerTrack; ++r) if (disk.states[r - 1] !== 0) missing.push(r);
    const first = Math.floor(s.directoryBytes / kEntrySize) + 1;
    html += `<p>${escapeHtml(t('dirMissing', { sectors: missing.map(formatNumber).join(t('listSeparator')) }))}` +
      `${escapeHtml(first <= kMaxEntries ? t('dirMissingEntries', { first, last: kMaxEntries }) : t('dirMissingNoEntries'))}</p>`;
  } else if (s.answer === kOtherLayout) {
    html += `<p>${escapeHtml(t('answerOther', { layout: layoutText(s, false) }))}` +
      `${s.fat12 ? escapeHtml(t('answerFat12')) : ''}</p>` +
      `<details id="cli-listing"><summary>${escapeHtml(t('cliListing', { count: disk.entries.length }))}</summary>` +
      `<p>${escapeHtml(t('cliListingNote'))}</p><pre>${escapeHtml(disk.listingText)}</pre></details>`;
  }
  ui.answer.innerHTML = html;
  ui.answer.hidden = html === '';
}

// A record's status in words, as the dump recorded it; '' for one read
// normally. A deleted data mark is named too, though it is no error.
function statusText(status, deleted = 0) {
  if (status === 0) return deleted ? t('status10') : '';
  const code = status.toString(16).toUpperCase().padStart(2, '0');
  return `status${code}` in kTexts[lang] ? t(`status${code}`) : t('statusOther', { code: `0x${code}` });
}
const statusClass = (status) => current.disk.statusClasses[status];

// Slots by the status their sector was read with, as "track 2 sector 3
// (data CRC error)"; slots read normally are left out.
function statusesText(slots) {
  const groups = new Map();
  for (const s of slots) {
    const words = statusText(current.disk.statuses[s]);
    if (!words) continue;
    if (!groups.has(words)) groups.set(words, []);
    groups.get(words).push(s);
  }
  return [...groups].map(([status, list]) => t('sectorsWithStatus', { list: slotsText(list), status }));
}

// A file that holds sectors read with an error is still offered: it is the
// best the image holds, and the state names those sectors.
const warned = (e) => e.saved && e.errorSlots?.length > 0;

function stateText(e) {
  if (e.failed) return t('failed', { reason: t(kReasons.get(e.reason) ?? 'reasonUnknown') });
  if (e.replacedBy !== undefined) return t('replaced', { number: e.replacedBy + 1 });
  if (warned(e)) return t('writtenWithErrors', { sectors: statusesText(e.errorSlots).join(t('listSeparator')) });
  return t('written');
}

// The table as markup, built as one string; the table body handles the
// clicks and keys of every row.
function showListing() {
  const { disk } = current;
  let html = '';
  for (const e of listedEntries()) {
    const name = escapeHtml(e.shownName);
    const label = e.saved
      ? `<button type="button" class="save" title="${escapeHtml(t('saveFile', { name: e.shownName }))}">${name}</button>`
      : `<span>${name}</span>`;
    const selected = current.selected === e.index;
    html += `<tr tabindex="0" data-index="${e.index}" aria-selected="${selected}"${selected ? ' class="selected"' : ''}>` +
      `<td class="num">${e.index + 1}</td>` +
      `<td class="name"><span class="swatch ${hueClass(e.index)}"></span>${label}</td>` +
      `<td class="num">${e.track}</td><td class="num">${e.sector}</td><td class="num">${e.sizeHex}</td>` +
      `<td class="num">${formatNumber(e.size)}</td>` +
      `<td class="${e.failed ? 'state failed' : warned(e) ? 'state warn' : 'state'}">${escapeHtml(stateText(e))}</td></tr>`;
  }
  ui.rows.innerHTML = html;
  ui.saveAll.disabled = !listedEntries().some((e) => e.saved);
  current.rows = [...ui.rows.children];
}

// A record of the survey: its ID, data length, status and deleted flag.
function recordOf(track, i) {
  const { ids, lengths, statuses } = current.disk.survey;
  const at = (track * kKeptRecords + i) * 4;
  return { c: ids[at], h: ids[at + 1], r: ids[at + 2], n: ids[at + 3], length: lengths[track * kKeptRecords + i],
    status: statuses[at / 2], deleted: statuses[at / 2 + 1] };
}

// What a cell stands for, for its tooltip and the words the map speaks: the
// record's ID and length, and on the tool's layout what claims its slot.
function describeCell(c) {
  const { track } = c;
  if (c.more !== undefined) return t('cellMore', { track, count: c.more });
  const parts = [];
  const rec = c.i !== undefined ? recordOf(track, c.i) : null;
  if (rec) parts.push(t('cellRecord', { track, number: c.i + 1, ...rec }));
  // A slot's status is that of the record the tool reads there; a record
  // the tool passes over has its own.
  const status = c.slot >= 0 ? statusText(current.disk.statuses[c.slot], rec?.deleted ?? 0)
    : statusText(rec.status, rec.deleted);
  if (status) parts.push(t('cellStatus', { status }));
  if (c.r !== undefined) {
    let what = t('cellNone');
    if (c.kind === 'missing') what = t('cellMissing');
    else if (c.kind === 'short') what = t('cellShort');
    else if (c.kind === 'dir') what = t('cellDir');
    else if (c.owner >= 0) what = current.disk.entries[c.owner].shownName;
    parts.push(t('cell', { track, cylinder: track >> 1, head: track & 1, sector: c.r, what }));
  } else {
    parts.push(t('cellOther'));
  }
  return parts.join(t('partSeparator'));
}

// The page draws a result in steps, each laid out as soon as it is drawn,
// and a task takes another step only while it is short, so that no task of
// the page's thread runs long: a step that finds `drawing` moved on (a new
// image, Cancel, another language) stops there. Steps do not wait for
// frames: an engine may deliver the next frame late (WebKit under load took
// 100 ms and more), and a step already laid out costs the frame that follows
// no more. The next step waits behind a timer of 1 ms, not a message or a
// timer of 0: Chromium runs either of those ahead of the page's timers that
// fell due while the step ran, so a chain of steps would hold them all back
// until the last.
let drawing = 0;
const nextTask = () => new Promise((resolve) => {
  setTimeout(resolve, 1);
});

// The tracks the map shows: on the tool's layout every track it reads, as
// before; else the tracks up to the last one the image holds.
const mapTracks = (disk) => (disk.survey.answer === kOtherLayout ? disk.survey.tracks : disk.tracks);

// What slot `slot` holds, as the kind of its cell.
function slotKind(slot) {
  const { states, owners } = current.disk;
  const state = kSlotStates[states[slot]];
  if (state !== 'full') return state;
  if (owners[slot] === kDirectoryOwner) return 'dir';
  if (owners[slot] === kUnclaimed) return 'unused';
  return 'entry';
}

// A track's cells in stored order, each { kind, track, r, i, owner, more,
// weight, slot }: a cell per kept record, then one for the records not
// drawn. On the tool's layout a record that the reader finds as a sector of
// R 1 to 15 stands for its slot (r, slot), and each slot without one is
// drawn as missing where its R falls. `i` is the record's place among the
// track's records, `owner` the entry that claims the slot or -1, `more` the
// count of records not drawn, `weight` the bytes the cell stands for.
function trackCells(track) {
  const { disk } = current;
  const s = disk.survey;
  const tool = s.answer !== kOtherLayout;
  const count = track < s.tracks ? s.counts[track] : 0;
  const kept = Math.min(count, kKeptRecords);
  const cells = [];
  const seen = new Set();
  const slotCell = (r, i, length) => {
    const slot = track * kSlotsPerTrack + r - 1;
    const owner = disk.owners[slot];
    const entry = owner !== kUnclaimed && owner !== kDirectoryOwner ? owner - 1 : -1;
    const rerr = statusClass(disk.statuses[slot]) !== kStatusGood;
    return { kind: slotKind(slot), track, r, i, owner: entry, weight: length, slot, rerr };
  };
  // Missing slots go before the first slot of a higher R.
  let nextMissing = 1;
  const missingUpTo = (r) => {
    for (; nextMissing < r && nextMissing <= kSlotsPerTrack; ++nextMissing) {
      if (!seen.has(nextMissing) && disk.states[track * kSlotsPerTrack + nextMissing - 1] === 2) {
        cells.push(slotCell(nextMissing, undefined, 512));
      }
    }
  };
  let keptBytes = 0;
  for (let i = 0; i < kept; ++i) {
    const rec = recordOf(track, i);
    keptBytes += rec.length;
    // A record without data stands for its slot only when the tool finds
    // no other record there.
    if (tool && rec.c === track >> 1 && rec.h === (track & 1) && rec.n === 2 && rec.r >= 1 &&
        rec.r <= kSlotsPerTrack && !seen.has(rec.r) &&
        !(statusClass(rec.status) === kStatusNoData && disk.states[track * kSlotsPerTrack + rec.r - 1] !== 2)) {
      missingUpTo(rec.r);
      seen.add(rec.r);
      cells.push(slotCell(rec.r, i, rec.length));
    } else {
      const rerr = statusClass(rec.status) !== kStatusGood;
      cells.push({ kind: 'other', track, i, owner: -1, weight: rec.length, slot: -1, rerr });
    }
  }
  if (tool) missingUpTo(kSlotsPerTrack + 1);
  if (count > kept) {
    cells.push({ kind: 'more', track, more: count - kept, owner: -1, weight: s.bytes[track] - keptBytes, slot: -1 });
  }
  return cells;
}

// --------------------------------------------------------------- drawing

// The map is drawn, a canvas for each side: a column per track, kCellWidth
// pixels wide with a pixel between columns, its cells stacked with a pixel
// between them in kColumnPixels. Sizes are in CSS pixels; the canvas holds
// the device's pixels, so the map stays sharp at any zoom.
const kCellWidth = 9;
const kColumnPitch = kCellWidth + 1;
// The sides, a canvas each, whatever sides the disk has.
const kSides = 2;

// How each kind of cell is drawn: its fill, a custom property of style.css
// (an entry's fill is its hue), and a mark over it in its own colour, so that
// kinds differ by more than colour. A new kind is one more row here, with its
// words in describeCell and an entry in the legend.
const kCellLooks = {
  entry: { fill: null, mark: null },
  dir: { fill: '--map-dir', mark: 'hatch', markColour: '--map-dir-mark' },
  unused: { fill: '--map-unused', mark: null },
  other: { fill: '--map-other', mark: 'dot', markColour: '--map-mark' },
  more: { fill: '--map-other', mark: 'rules', markColour: '--map-mark' },
  missing: { fill: '--bad', mark: 'cross', markColour: '--map-mark' },
  short: { fill: '--bad', mark: 'half', markColour: '--map-mark' },
};
// Kinds a selection never dims: damage stays in sight.
const kUndimmed = new Set(['missing', 'short']);

// Strokes the lines `trace` adds to the path, `width` device pixels wide,
// clipped to the box (x, y, w, h).
function strokeInside(ctx, x, y, w, h, width, trace) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
  ctx.lineWidth = width;
  ctx.beginPath();
  trace();
  ctx.stroke();
  ctx.restore();
}

// The marks, each drawn inside the cell's box (x, y, w, h, in device
// pixels) at `scale` device pixels to the CSS pixel.
const kMarks = {
  // Diagonal stripes, 4 pixels apart.
  hatch(ctx, x, y, w, h, scale) {
    strokeInside(ctx, x, y, w, h, 1.4 * scale, () => {
      for (let k = -h; k < w; k += 4 * scale) {
        ctx.moveTo(x + k, y + h);
        ctx.lineTo(x + k + h, y);
      }
    });
  },
  // Lines across, every third pixel.
  rules(ctx, x, y, w, h, scale) {
    for (let k = 2 * scale; k < h; k += 3 * scale) ctx.fillRect(x, y + Math.round(k), w, Math.max(1, Math.round(scale)));
  },
  // A cross from corner to corner.
  cross(ctx, x, y, w, h, scale) {
    if (h < 3 * scale) return;
    strokeInside(ctx, x, y, w, h, 1.5 * scale, () => {
      ctx.moveTo(x, y);
      ctx.lineTo(x + w, y + h);
      ctx.moveTo(x + w, y);
      ctx.lineTo(x, y + h);
    });
  },
  // The upper half emptied, inside a border of the fill: a sector cut short.
  half(ctx, x, y, w, h, scale) {
    const b = Math.max(1, Math.round(scale));
    if (h <= 2 * b) return;
    ctx.fillRect(x + b, y + b, w - 2 * b, Math.round(h / 2) - b);
  },
  // A dot in the middle.
  dot(ctx, x, y, w, h, scale) {
    const d = Math.round(3 * scale);
    if (h < d + 2 * scale) return;
    ctx.fillRect(x + Math.round((w - d) / 2), y + Math.round((h - d) / 2), d, d);
  },
};

// The colours of the map, read from style.css's custom properties when a
// drawing starts: they follow the colour scheme.
function mapColours() {
  const style = getComputedStyle(ui.map);
  const cache = new Map();
  const get = (name) => {
    if (!cache.has(name)) cache.set(name, style.getPropertyValue(name).trim());
    return cache.get(name);
  };
  // The same hues as the swatches' classes in style.css, spread by the golden
  // angle; each written once a drawing.
  const entries = new Map();
  const entry = (index) => {
    if (!entries.has(index)) {
      entries.set(index, `hsl(${Math.round((index * 137.5) % 360)}, ${get('--map-entry-saturation')}, ${get('--map-entry-lightness')})`);
    }
    return entries.get(index);
  };
  return { get, entry };
}

// Draws a cell of `kind` in the box (x, y, w, h, CSS pixels), `fill` for an
// entry's cells; dimmed when another file is selected, outlined when its
// own is.
function drawCell(ctx, colours, scale, kind, fill, box, { dim = false, marked = false, rerr = false } = {}) {
  const look = kCellLooks[kind];
  const x = Math.round(box.x * scale);
  const y = Math.round(box.y * scale);
  const w = Math.round((box.x + box.w) * scale) - x;
  const h = Math.round((box.y + box.h) * scale) - y;
  ctx.globalAlpha = dim && !kUndimmed.has(kind) ? 0.35 : 1;
  ctx.fillStyle = look.fill ? colours.get(look.fill) : fill;
  ctx.fillRect(x, y, w, h);
  if (look.mark) {
    const colour = colours.get(look.markColour);
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    kMarks[look.mark](ctx, x, y, w, h, scale);
  }
  ctx.globalAlpha = 1;
  // A record the dump read with an error or without data: a corner of its
  // own over whatever else the cell shows, never dimmed.
  if (rerr) {
    const size = Math.min(w, h, Math.round(4 * scale));
    ctx.fillStyle = colours.get('--map-rerr');
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(x + size, y);
    ctx.lineTo(x, y + size);
    ctx.closePath();
    ctx.fill();
  }
  if (marked) {
    const b = Math.max(1, Math.round(1.5 * scale));
    ctx.fillStyle = colours.get('--map-selected');
    ctx.fillRect(x, y, w, Math.min(b, h));
    ctx.fillRect(x, y + h - Math.min(b, h), w, Math.min(b, h));
    ctx.fillRect(x, y, Math.min(b, w), h);
    ctx.fillRect(x + w - Math.min(b, w), y, Math.min(b, w), h);
  }
}

// A canvas's context, drawn into as each call comes: an engine may
// otherwise keep a map's thousands of calls and play them back as it paints
// the next frame, which in WebKit held the page's thread for 30 to 150 ms
// after the map was drawn. Asking to read the pixels often is how a page
// asks for that.
const contextOf = (canvas) => canvas.getContext('2d', { willReadFrequently: true });

// Sizes a canvas to `width` × `height` CSS pixels and its context to the
// device's pixels.
function sizeCanvas(canvas, width, height, scale) {
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  return contextOf(canvas);
}

// Places a column's cells: each takes its share of the column by its bytes,
// in whole pixels, at least one; cells of one size share it evenly.
function placeCells(cells) {
  const room = kColumnPixels - cells.length;
  const total = cells.reduce((n, c) => n + c.weight, 0);
  const share = (c) => (total ? (room * c.weight) / total : room / cells.length);
  const small = cells.filter((c) => share(c) < 1);
  const rest = cells.length - small.length;
  const left = room - small.length;
  const restWeight = total - small.reduce((n, c) => n + c.weight, 0);
  let y = 0;
  let sum = 0;
  let end = 0;
  let k = 0;
  for (const c of cells) {
    let h = 1;
    if (share(c) >= 1) {
      sum += restWeight ? c.weight : 1;
      k += 1;
      const next = Math.round(left * (restWeight ? sum / restWeight : k / rest));
      h = Math.max(1, next - end);
      end = next;
    }
    c.y = y;
    c.h = h;
    y += h + 1;
  }
}

// Builds the map's frame: a labelled canvas for each side, and the columns
// the map draws, with their cells placed. The canvases are made once and
// kept from disk to disk: a new canvas costs its engine a new drawing
// surface, a few milliseconds on every drop.
function showMapFrame() {
  if (!ui.map.querySelector('canvas')) {
    ui.map.innerHTML = [0, 1].map((head) => `<div class="side"><span></span><canvas data-head="${head}" role="img"></canvas></div>`).join('');
  }
  const canvases = [...ui.map.querySelectorAll('canvas')];
  canvases.forEach((canvas, head) => {
    // Nothing of the last disk's map stays in sight while the next waits.
    contextOf(canvas).clearRect(0, 0, canvas.width, canvas.height);
    canvas.previousElementSibling.textContent = t('side', { head });
    canvas.setAttribute('aria-label', t('sideLabel', { head }));
  });
  current.map = { canvases, sides: [[], []] };
}

// Lays out the cells of side `head`'s tracks and draws that side: a step
// of its own for each side, as a crafted disk's side alone may take the
// engine 10 to 30 ms. The keyboard's cell is spoken once both are drawn.
function showSide(head) {
  const tracks = mapTracks(current.disk);
  const columns = current.map.sides[head];
  for (let track = head; track < tracks; track += 2) {
    const cells = trackCells(track);
    placeCells(cells);
    columns.push({ track, cells });
  }
  if (document.activeElement === ui.map) current.cursor ??= firstCell();
  drawSide(head, mapLooks());
  if (head === kSides - 1) speakCell();
}

// A side's work, for the time it takes: about a cell for each kept record
// and one more for each track.
function sideWork(head) {
  const { counts, tracks } = current.disk.survey;
  let cells = 0;
  for (let track = head; track < mapTracks(current.disk); track += 2) {
    cells += (track < tracks ? Math.min(counts[track], kKeptRecords) : 0) + 1;
  }
  return cells;
}

// What a drawing of the map needs besides its cells: the device's pixel
// ratio, the colours, and the selected file's slots.
function mapLooks() {
  const { disk, selected } = current;
  const marked = new Uint8Array(disk.tracks * kSlotsPerTrack);
  if (selected !== null) for (const s of disk.entries[selected].run) marked[s] = 1;
  return { scale: window.devicePixelRatio || 1, colours: mapColours(), marked };
}

// Draws both sides of the map as they stand.
function drawMap() {
  if (!current?.map) return;
  const looks = mapLooks();
  for (let head = 0; head < kSides; ++head) drawSide(head, looks);
}

// Draws side `head` of the map as it stands: the selected file's cells
// outlined and the rest dimmed, and the keyboard's cell ringed while the
// map has the focus.
function drawSide(head, { scale, colours, marked }) {
  const { map, selected } = current;
  const columns = map.sides[head];
  let height = kColumnPixels - 1;
  for (const { cells } of columns) if (cells.length) height = Math.max(height, cells.at(-1).y + cells.at(-1).h);
  const ctx = sizeCanvas(map.canvases[head], Math.max(1, columns.length * kColumnPitch - 1), height, scale);
  columns.forEach(({ cells }, at) => {
    for (const c of cells) {
      const box = { x: at * kColumnPitch, y: c.y, w: kCellWidth, h: c.h };
      drawCell(ctx, colours, scale, c.kind, c.owner >= 0 ? colours.entry(c.owner) : null, box,
        { dim: selected !== null && !marked[c.slot], marked: c.slot >= 0 && marked[c.slot] === 1, rerr: c.rerr });
    }
  });
  const at = current.cursor;
  if (at && at.head === head && document.activeElement === ui.map) {
    const c = columns[at.col].cells[at.i];
    const b = Math.round(2 * scale);
    const x = Math.round((at.col * kColumnPitch - 1) * scale);
    const y = Math.round((c.y - 1) * scale);
    ctx.strokeStyle = colours.get('--accent');
    ctx.lineWidth = b;
    ctx.strokeRect(x + b / 2, y + b / 2, Math.round((kCellWidth + 2) * scale) - b, Math.round((c.h + 2) * scale) - b);
  }
}

// The legend's cells, drawn as the map draws them.
function drawLegend() {
  const scale = window.devicePixelRatio || 1;
  const colours = mapColours();
  for (const canvas of document.querySelectorAll('#legend canvas')) {
    const ctx = sizeCanvas(canvas, 12, 12, scale);
    const { kind } = canvas.dataset;
    drawCell(ctx, colours, scale, kind, colours.entry(kSampleHueEntry), { x: 0, y: 0, w: 12, h: 12 },
      { marked: canvas.dataset.selected !== undefined, rerr: canvas.dataset.rerr !== undefined });
  }
}
// The entry whose hue the legend shows for a file's sectors.
const kSampleHueEntry = 4;

// The cell at (x, y) CSS pixels of side `head`'s canvas, as { head, col, i },
// or null between cells.
function cellAt(head, x, y) {
  const columns = current.map.sides[head];
  const col = Math.floor(x / kColumnPitch);
  if (col < 0 || col >= columns.length || x - col * kColumnPitch >= kCellWidth) return null;
  const i = columns[col].cells.findIndex((c) => y >= c.y && y < c.y + c.h);
  return i < 0 ? null : { head, col, i };
}
const cellOf = ({ head, col, i }) => current.map.sides[head][col].cells[i];

// The cell under a pointer event on the map, or null.
function pointedCell(ev) {
  const canvas = ev.target.closest?.('#map canvas');
  if (!current?.map || !canvas) return null;
  const box = canvas.getBoundingClientRect();
  return cellAt(Number(canvas.dataset.head), ev.clientX - box.left, ev.clientY - box.top);
}

// Says what the keyboard's cell holds, in the line under the map, which is
// read out as it changes.
function speakCell() {
  ui.mapCell.textContent = current?.cursor ? describeCell(cellOf(current.cursor)) : '';
}

// The cell an arrow key leads to from `at`: up and down within a column and
// on from side 0 to the same cylinder's side 1; left and right to the cell
// of the neighbouring column at the same height; Home and End to the first
// and last columns. Null for any other key.
function moveCell(at, key) {
  const { sides } = current.map;
  const { head, col, i } = at;
  const cells = sides[head][col].cells;
  const level = (h, c) => {
    const column = sides[h][c]?.cells;
    if (!column?.length) return null;
    const mid = cells[i].y + cells[i].h / 2;
    let best = 0;
    column.forEach((cell, k) => {
      if (Math.abs(cell.y + cell.h / 2 - mid) < Math.abs(column[best].y + column[best].h / 2 - mid)) best = k;
    });
    return { head: h, col: c, i: best };
  };
  switch (key) {
    case 'ArrowDown':
      if (i + 1 < cells.length) return { head, col, i: i + 1 };
      return head === 0 && sides[1][col]?.cells.length ? { head: 1, col, i: 0 } : at;
    case 'ArrowUp':
      if (i > 0) return { head, col, i: i - 1 };
      return head === 1 && sides[0][col]?.cells.length ? { head: 0, col, i: sides[0][col].cells.length - 1 } : at;
    case 'ArrowRight': return level(head, col + 1) ?? at;
    case 'ArrowLeft': return level(head, col - 1) ?? at;
    case 'Home': return level(head, 0) ?? at;
    case 'End': return level(head, sides[head].length - 1) ?? at;
    default: return null;
  }
}

// Control with Home or End leads to the first or the last cell of the map.
function jumpCell(key) {
  if (key === 'Home') return firstCell();
  if (key !== 'End') return null;
  for (let head = 1; head >= 0; --head) {
    const columns = current.map.sides[head];
    for (let col = columns.length - 1; col >= 0; --col) {
      if (columns[col].cells.length) return { head, col, i: columns[col].cells.length - 1 };
    }
  }
  return null;
}

// Scrolls the map so that the keyboard's cell is in view.
function showCursor() {
  const { head, col } = current.cursor;
  const view = ui.map.getBoundingClientRect();
  const left = current.map.canvases[head].getBoundingClientRect().left + col * kColumnPitch;
  const margin = 2 * kColumnPitch;
  if (left - margin < view.left) ui.map.scrollLeft -= view.left - left + margin;
  else if (left + kCellWidth + margin > view.right) ui.map.scrollLeft += left + kCellWidth + margin - view.right;
}

// The first cell of the map, where the keyboard starts.
function firstCell() {
  for (let head = 0; head < 2; ++head) {
    const columns = current.map.sides[head];
    for (let col = 0; col < columns.length; ++col) if (columns[col].cells.length) return { head, col, i: 0 };
  }
  return null;
}

// Draws the map again as it stands (a change of colour scheme or pixel
// ratio), with the legend.
function redrawMap() {
  drawLegend();
  drawMap();
}

// Slots as text: runs of neighbouring slots as one range.
function slotsText(slots) {
  const parts = [];
  for (let i = 0; i < slots.length;) {
    let j = i;
    while (j + 1 < slots.length && slots[j + 1] === slots[j] + 1) ++j;
    const [t1, r1] = [Math.floor(slots[i] / kSlotsPerTrack), slots[i] % kSlotsPerTrack + 1];
    const [t2, r2] = [Math.floor(slots[j] / kSlotsPerTrack), slots[j] % kSlotsPerTrack + 1];
    parts.push(i === j ? t('textMapOne', { track: t1, sector: r1 }) :
      t('textMapRange', { track1: t1, sector1: r1, track2: t2, sector2: r2 }));
    i = j + 1;
  }
  return parts.join(t('listSeparator'));
}

// The map's text equivalent: for each entry the sectors its run covers on
// the map and which of them are missing or short; then the directory's, and
// the red sectors that no file covers; then each track's records. It is
// written in parts, each a step of its own (showAll): an entry's line costs
// a pass over its run, and a crafted disk has 64 long ones. The last part
// puts the whole list in place.
const kTextMapBatch = 8;
function textMapParts() {
  const { disk } = current;
  const records = { kind: 'records', work: disk.survey.tracks + 1 };
  if (disk.survey.answer === kOtherLayout) return [{ ...records, draw: () => { ui.textMap.innerHTML = recordsText(); } }];
  const shown = disk.tracks * kSlotsPerTrack;
  const bad = (state) => (s) => disk.states[s] === state;
  // Slots come in increasing order.
  const describe = (slots) => {
    const sorted = slots.filter((s) => s < shown);
    if (sorted.length === 0) return t('textMapNoSectors');
    const missing = sorted.filter(bad(2));
    const short = sorted.filter(bad(1));
    const parts = [t('textMapSectors', { count: sorted.length, ranges: slotsText(sorted) })];
    if (missing.length) parts.push(t('textMapMissing', { list: slotsText(missing) }));
    if (short.length) parts.push(t('textMapShort', { list: slotsText(short) }));
    if (!missing.length && !short.length) parts.push(t('textMapWhole'));
    for (const text of statusesText(sorted)) parts.push(t('textMapStatus', { text }));
    return parts.join(t('partSeparator'));
  };
  const covered = new Uint8Array(shown);
  const label = escapeHtml(t('labelSeparator'));
  let html = '';
  const parts = [{ kind: 'entries', work: kSlotsPerTrack, draw() {
    const directory = [];
    for (let r = 5; r <= kSlotsPerTrack; ++r) directory.push(r - 1);
    html += `<li><b>${escapeHtml(t('textMapDir'))}</b>${label}${escapeHtml(describe(directory))}</li>`;
    for (const s of directory) covered[s] = 1;
  } }];
  const entries = listedEntries();
  for (let from = 0; from < entries.length; from += kTextMapBatch) {
    const batch = entries.slice(from, from + kTextMapBatch);
    parts.push({ kind: 'entries', work: batch.reduce((n, e) => n + e.run.length + 1, 0), draw() {
      for (const e of batch) {
        for (const s of e.run) covered[s] = 1;
        html += `<li data-index="${e.index}"><b>${e.index + 1}. ${escapeHtml(e.shownName)}</b>${label}${escapeHtml(describe(e.run))}</li>`;
      }
    } });
  }
  parts.push({ ...records, draw() {
    const other = [];
    for (let s = 0; s < shown; ++s) if (disk.states[s] !== 0 && !covered[s]) other.push(s);
    if (other.length) html += `<li>${escapeHtml(t('textMapOther', { list: slotsText(other) }))}</li>`;
    ui.textMap.innerHTML = html + recordsText();
  } });
  return parts;
}

// Records a line of the map's text names; the rest are counted.
const kRecordsNamed = 16;

// Whether track `track`'s records are sectors R a to b of one size, with
// the track's own cylinder and side, all of them kept.
function regularTrack(track) {
  const { counts, ids, lengths } = current.disk.survey;
  const count = counts[track];
  if (count === 0 || count > kKeptRecords) return false;
  const at = track * kKeptRecords;
  for (let i = 0; i < count; ++i) {
    const id = (at + i) * 4;
    if (ids[id] !== track >> 1 || ids[id + 1] !== (track & 1) || ids[id + 2] !== ids[at * 4 + 2] + i ||
        ids[id + 3] !== ids[at * 4 + 3] || lengths[at + i] !== lengths[at]) return false;
  }
  return true;
}

// Whether two regular tracks hold as many sectors, from the same R, of the
// same N and length.
function sameSectors(a, b) {
  const { counts, ids, lengths } = current.disk.survey;
  const [ra, rb] = [a * kKeptRecords * 4, b * kKeptRecords * 4];
  return counts[a] === counts[b] && ids[ra + 2] === ids[rb + 2] && ids[ra + 3] === ids[rb + 3] &&
    lengths[a * kKeptRecords] === lengths[b * kKeptRecords];
}

// Whether two tracks hold the same count of records and the same kept ones.
function sameRecords(a, b) {
  const { counts, ids, lengths } = current.disk.survey;
  if (counts[a] !== counts[b]) return false;
  const kept = Math.min(counts[a], kKeptRecords);
  for (let i = 0; i < kept; ++i) {
    if (lengths[a * kKeptRecords + i] !== lengths[b * kKeptRecords + i]) return false;
    for (let k = 0; k < 4; ++k) if (ids[(a * kKeptRecords + i) * 4 + k] !== ids[(b * kKeptRecords + i) * 4 + k]) return false;
  }
  return true;
}

// Each track's records as text, neighbouring tracks of the same records as
// one line: a track whose records are sectors R a to b of one size, with the
// track's own cylinder and side, is told in a few words; any other lists its
// records. A line's text is written once, for its first track.
function recordsText() {
  const s = current.disk.survey;
  const lines = [];
  for (let track = 0; track < s.tracks; ++track) {
    const count = s.counts[track];
    let kind = 'records';
    if (count === 0) kind = 'empty';
    else if (regularTrack(track)) kind = 'regular';
    // The kept records whose status the dump recorded, each named.
    let notes = '';
    for (let i = 0; i < Math.min(count, kKeptRecords); ++i) {
      const rec = recordOf(track, i);
      const status = statusText(rec.status, rec.deleted);
      if (status) notes += t('textMapRecordStatus', { number: i + 1, r: rec.r, status });
    }
    const last = lines[lines.length - 1];
    // Neighbouring empty tracks share a line; regular ones when their
    // sectors are alike, any others when their records are the same; a
    // track with a status named keeps its own.
    if (last && last.to === track - 1 && last.kind === kind && !notes && !last.notes && (kind === 'empty' ||
        (kind === 'regular' ? sameSectors(last.to, track) : sameRecords(last.to, track)))) {
      last.to = track;
      continue;
    }
    let text;
    if (kind === 'empty') {
      text = t('layoutNoSectors');
    } else if (kind === 'regular') {
      const first = recordOf(track, 0);
      text = t('textMapRegular', { count, first: first.r, last: first.r + count - 1, n: first.n, length: first.length });
    } else {
      // A line names the first few records and counts the rest.
      const named = Math.min(count, kRecordsNamed);
      const recs = [];
      for (let i = 0; i < named; ++i) recs.push(t('textMapRecord', recordOf(track, i)));
      text = recs.join(t('listSeparator'));
      if (count > named) text += t('textMapMoreRecords', { count: count - named });
    }
    lines.push({ kind, from: track, to: track, text: text + notes, notes });
  }
  return lines.map((l) => `<li class="records">${escapeHtml(t(l.from === l.to ? 'textMapTrack' : 'textMapTracks',
    { track: l.from, first: l.from, last: l.to, records: l.text }))}</li>`).join('');
}

function showSummary() {
  const { disk } = current;
  const sentences = [];
  const zero = current.list?.findIndex((item) => item.diskSize === 0) ?? -1;
  if (zero >= 0) sentences.push([['sizeZero', { number: zero + 1 }]]);
  const count = disk.survey.errorRecords;
  const errors = count ? [[[count === 1 ? 'summaryErrorOne' : 'summaryErrors', { count }]]] : [];
  if (disk.survey.answer === kOtherLayout) return [...sentences, [['summaryOther']], ...errors];
  const entries = listedEntries();
  const files = entries.filter((e) => e.saved).length;
  const failed = entries.filter((e) => e.failed).length;
  const parts = [['summary', { entries: entries.length, files }]];
  if (failed) parts.push(['summaryFailed', { failed }]);
  if (disk.tracks > kStandardTracks) parts.push(['summaryTracks', { tracks: disk.tracks }]);
  parts.push(['summaryEnd']);
  return [...sentences, parts, ...errors];
}

// Draws the facts and the table, then the map a side at a time; the map's
// text, behind its disclosure, is written once they are shown: in steps of
// its own when the disclosure is open, else all at once when it opens.
// Each step is laid out at once, and takes its turn in the task under way
// only while the task, with the step's expected cost, stays within
// kTaskLimit ms; else it waits for the next task. A step's cost is expected from its work (rows,
// cells, sectors) at the rate its kind of step ran the last time, or, the
// first time, to be that of the step before it. The first step of each
// list never waits: the table's because the result it replaces stays as it
// was until then, the text's because it already starts a task of its own.
// `taskStart` is when the task under way began. True once the table and
// the map are drawn, false when a newer drawing took over.
const kTaskLimit = 25;
const stepRates = new Map();
// The map's text still to be written, in order.
let textSteps = [];
async function showAll(taskStart = performance.now()) {
  const token = ++drawing;
  textSteps = [];
  const shown = [{
    kind: 'table',
    work: listedEntries().length + 1,
    draw() {
      showFacts();
      showListing();
      showMapFrame();
      // Nothing of the last disk's text stays in the disclosure.
      ui.textMap.textContent = '';
    },
  }, ...Array.from({ length: kSides }, (_, head) => ({ kind: 'map', work: sideWork(head), draw: () => showSide(head) }))];
  if (!(await takeSteps(token, shown, taskStart))) return false;
  textSteps = textMapParts();
  // An open disclosure's text is written in tasks of its own after the
  // table and the map, and whoever waits for them does not wait for it; a
  // newer drawing stops it. A closed one's waits until it opens.
  if (ui.textMapPart.open) {
    nextTask().then(() => token === drawing && takeSteps(token, textSteps, performance.now()));
  }
  return true;
}

// Takes `steps` in order as showAll describes, each removed from the list
// as it is taken.
async function takeSteps(token, steps, taskStart) {
  let lastStep = 0;
  for (let first = true; steps.length; first = false) {
    const { kind, work } = steps[0];
    const rate = stepRates.get(kind);
    const expected = rate === undefined ? lastStep : rate * work;
    if (!first && performance.now() - taskStart + expected > kTaskLimit) {
      await nextTask();
      if (token !== drawing) return false;
      taskStart = performance.now();
      // The disclosure may have taken the rest meanwhile.
      if (!steps.length) break;
    }
    const stepStart = performance.now();
    steps.shift().draw();
    ui.result.getBoundingClientRect();
    lastStep = performance.now() - stepStart;
    stepRates.set(kind, lastStep / work);
  }
  return true;
}

// Writes what is left of the map's text at once: its disclosure is opening.
function finishTextMap() {
  while (textSteps.length) textSteps.shift().draw();
}

async function showResult(disk, received) {
  const { file, started, note, image } = running;
  if (disk.status !== 0 || disk.images === 0) {
    finishRun([...note, [['notD88', { name: file.name }]]], true);
    return;
  }
  // The zip of another image than the first carries its number.
  const base = file.name.replace(/\.[^.]*$/, '') || 'files';
  current = { disk, file, fileName: file.name, image, list: disk.list ?? running.list, selected: null,
    zipName: image > 0 ? `${base}-image${image + 1}` : base };
  ui.result.hidden = false;
  // The result is drawn over the last one, which the run now never hides.
  clearTimeout(lingerTimer);
  // The run counts as under way, and can be stopped, until the table and
  // the map are drawn.
  if (!(await showAll(received))) return;
  finishRun([...note, ...showSummary()], false);
  // An image opened from the image control leaves the focus there.
  if (running === null && current.list && image === Number(ui.imageSelect.value) && document.activeElement === document.body) {
    ui.imageSelect.focus();
  }
  // The table and the map are finished once the browser has laid them out.
  requestAnimationFrame(() => {
    document.body.dataset.ms = (performance.now() - started).toFixed(1);
  });
}

function select(index) {
  const { rows } = current;
  if (current.selected !== null) {
    rows[current.selected].classList.remove('selected');
    rows[current.selected].setAttribute('aria-selected', 'false');
  }
  current.selected = index === current.selected ? null : index;
  if (current.selected !== null) {
    rows[index].classList.add('selected');
    rows[index].setAttribute('aria-selected', 'true');
  }
  drawMap();
}

// Writes every text of the page in the chosen language; a loaded disk stays.
function applyLanguage() {
  numbers = new Intl.NumberFormat(lang);
  document.documentElement.lang = lang;
  document.title = t('title');
  for (const el of document.querySelectorAll('[data-t]')) el.textContent = t(el.dataset.t);
  for (const el of document.querySelectorAll('[data-t-label]')) el.setAttribute('aria-label', t(el.dataset.tLabel));
  ui.language.textContent = t('otherLanguage');
  ui.language.lang = t('otherLanguageCode');
  ui.language.title = t('otherLanguageHint');
  showMessage();
  if (current && !running) {
    const focused = document.activeElement?.closest?.('#listing tbody tr')?.dataset.index;
    showAll().then((whole) => {
      if (whole && focused !== undefined) current.rows[Number(focused)].focus();
    });
  }
}

// --------------------------------------------------------------- events

ui.language.addEventListener('click', () => {
  lang = t('otherLanguageCode');
  try {
    localStorage.setItem(kLanguageKey, lang);
  } catch {
    // Not remembered where storage is refused; the page still switches.
  }
  applyLanguage();
});
ui.cancel.addEventListener('click', cancel);
ui.imageSelect.addEventListener('change', () => {
  if (current) handle(current.file, [], Number(ui.imageSelect.value), current.list);
});
ui.rows.addEventListener('click', (ev) => {
  const tr = ev.target.closest('tr');
  if (!current || !tr) return;
  const e = current.disk.entries[Number(tr.dataset.index)];
  // Saving a file leaves the selection as it is.
  if (ev.target.closest('button.save')) {
    if (!running) worker.postMessage({ type: 'file', index: e.index });
  } else select(e.index);
});
ui.rows.addEventListener('keydown', (ev) => {
  if (!current || !ev.target.matches('tr')) return;
  const index = Number(ev.target.dataset.index);
  if (ev.key === 'Enter' || ev.key === ' ') {
    ev.preventDefault();
    select(index);
  } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
    ev.preventDefault();
    current.rows[index + (ev.key === 'ArrowDown' ? 1 : -1)]?.focus();
  }
});
ui.saveAll.addEventListener('click', () => {
  if (!current || running) return;
  pendingZip = current.zipName;
  worker.postMessage({ type: 'zip' });
});
// The map: a cell pointed at shows what it holds; one clicked selects its
// file and becomes the keyboard's cell.
ui.map.addEventListener('mousemove', (ev) => {
  const at = pointedCell(ev);
  const words = at ? describeCell(cellOf(at)) : '';
  if (ev.target.title !== words) ev.target.title = words;
});
// The map's text is whole before its disclosure opens: a click on the
// summary (or a key that clicks it) comes before the opening, and the
// toggle after an opening of the engine's own, such as a find in the page.
ui.textMapSummary.addEventListener('click', finishTextMap);
ui.textMapPart.addEventListener('toggle', finishTextMap);
ui.map.addEventListener('click', (ev) => {
  const at = pointedCell(ev);
  if (!at) return;
  current.cursor = at;
  speakCell();
  const { owner } = cellOf(at);
  if (owner >= 0) select(owner);
  else drawMap();
});
// By keyboard, the arrow keys move over the cells, each cell's words read
// out as it is reached, and Enter or Space selects its file.
ui.map.addEventListener('focus', () => {
  if (!current?.map) return;
  current.cursor ??= firstCell();
  drawMap();
  speakCell();
});
ui.map.addEventListener('blur', () => drawMap());
ui.map.addEventListener('keydown', (ev) => {
  if (!current?.map || !current.cursor || ev.altKey || ev.metaKey) return;
  if (ev.key === 'Enter' || ev.key === ' ') {
    ev.preventDefault();
    const { owner } = cellOf(current.cursor);
    if (owner >= 0) select(owner);
    return;
  }
  const next = ev.ctrlKey ? jumpCell(ev.key) : moveCell(current.cursor, ev.key);
  if (!next) return;
  ev.preventDefault();
  current.cursor = next;
  drawMap();
  showCursor();
  speakCell();
});
// The map follows the colour scheme and the pixel ratio: a window moved to
// another screen, or a zoom.
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redrawMap);
function watchPixelRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
    redrawMap();
    watchPixelRatio();
  }, { once: true });
}
watchPixelRatio();
ui.file.addEventListener('change', () => {
  const [file] = ui.file.files;
  if (file) handle(file);
  ui.file.value = '';
});
ui.drop.addEventListener('dragover', (ev) => {
  ev.preventDefault();
  ui.drop.classList.add('over');
});
ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('over'));
ui.drop.addEventListener('drop', (ev) => {
  ev.preventDefault();
  ui.drop.classList.remove('over');
  const { file, note } = fromDrop(ev.dataTransfer);
  if (file) {
    handle(file, note);
  } else if (!running) {
    say(note, true);
    countHandled();
  }
});
// Escape stops a run, wherever the focus is.
document.addEventListener('keydown', (ev) => {
  if (ev.key === 'Escape' && running) cancel();
});
// A file dropped anywhere else would make the browser leave the page.
window.addEventListener('dragover', (ev) => ev.preventDefault());
window.addEventListener('drop', (ev) => ev.preventDefault());

applyLanguage();
drawLegend();
setState('loading');
startWorker();
