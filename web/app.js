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
  rows: document.querySelector('#listing tbody'), saveAll: $('save-all'), map: $('map'), legendError: $('legend-error'),
  textMap: document.querySelector('#text-map ul'),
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
  ui.result.hidden = true;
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
// bytes to the worker; a read that fails here too ends the run.
function readHere({ run, file, note, image }) {
  file.arrayBuffer().then((buffer) => {
    if (running?.run === run) worker.postMessage({ type: 'run', run, image, bytes: new Uint8Array(buffer) }, [buffer]);
  }, (error) => {
    if (running?.run === run) finishRun([...note, [['readFailed', { name: file.name, error: String(error.message ?? error) }]]], true);
  });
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

let current = null;  // { disk, fileName, rows, cells, selected, zipName }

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

// What a cell stands for, for its tooltip: the record's ID and length, and
// on the tool's layout what claims its slot.
function describeCell(c) {
  const track = Number(c.dataset.track);
  if (c.dataset.more !== undefined) return t('cellMore', { track, count: Number(c.dataset.more) });
  const parts = [];
  const rec = c.dataset.i !== undefined ? recordOf(track, Number(c.dataset.i)) : null;
  if (rec) parts.push(t('cellRecord', { track, number: Number(c.dataset.i) + 1, ...rec }));
  // A slot's status is that of the record the tool reads there; a record
  // the tool passes over has its own.
  const slot = c.dataset.r !== undefined ? track * kSlotsPerTrack + Number(c.dataset.r) - 1 : -1;
  const status = statusText(slot >= 0 ? current.disk.statuses[slot] : rec.status, rec?.deleted ?? 0);
  if (status) parts.push(t('cellStatus', { status }));
  if (c.dataset.r !== undefined) {
    const owner = current.disk.owners[slot];
    let what = t('cellNone');
    if (c.classList.contains('missing')) what = t('cellMissing');
    else if (c.classList.contains('short')) what = t('cellShort');
    else if (owner === kDirectoryOwner) what = t('cellDir');
    else if (owner !== kUnclaimed) what = current.disk.entries[owner - 1].shownName;
    parts.push(t('cell', { track, cylinder: track >> 1, head: track & 1, sector: Number(c.dataset.r), what }));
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
// no more.
let drawing = 0;
function nextTask() {
  return new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}
// The map's frame: a labelled, empty grid for each side.
function showMapFrame() {
  let html = '';
  for (let head = 0; head < 2; ++head) {
    html += `<div class="side"><span>${escapeHtml(t('side', { head }))}</span><div class="grid" role="img" ` +
      `aria-label="${escapeHtml(t('sideLabel', { head }))}"></div></div>`;
  }
  ui.map.innerHTML = html;
  ui.map.classList.toggle('selecting', current.selected !== null);
  current.cells = new Array(current.disk.tracks * kSlotsPerTrack);
}

// The tracks the map shows: on the tool's layout every track it reads, as
// before; else the tracks up to the last one the image holds.
const mapTracks = (disk) => (disk.survey.answer === kOtherLayout ? disk.survey.tracks : disk.tracks);

// A track's cells in stored order, as [markup attributes, weight, slot or
// -1]: a cell per kept record, then one for the records not drawn. On the
// tool's layout a record that the reader finds as a sector of R 1 to 15
// stands for its slot, and each slot without one is drawn as missing where
// its R falls.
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
    const state = kSlotStates[disk.states[slot]];
    const owner = disk.owners[slot];
    let cls = state;
    let extra = i === null ? '' : ` data-i="${i}"`;
    if (state === 'full') {
      if (owner === kDirectoryOwner) cls = 'dir';
      else if (owner === kUnclaimed) cls = 'unused';
      else cls = `entry ${hueClass(owner - 1)}`;
    }
    if (statusClass(disk.statuses[slot]) !== kStatusGood) cls += ' rerr';
    if (owner !== kUnclaimed && owner !== kDirectoryOwner) extra += ` data-owner="${owner - 1}"`;
    return [`class="cell ${cls}" data-track="${track}" data-r="${r}"${extra}`, length, slot];
  };
  // Missing slots go before the first slot of a higher R.
  let nextMissing = 1;
  const missingUpTo = (r) => {
    for (; nextMissing < r && nextMissing <= kSlotsPerTrack; ++nextMissing) {
      if (!seen.has(nextMissing) && disk.states[track * kSlotsPerTrack + nextMissing - 1] === 2) {
        cells.push(slotCell(nextMissing, null, 512));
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
      const mark = statusClass(rec.status) !== kStatusGood ? ' rerr' : '';
      cells.push([`class="cell other${mark}" data-track="${track}" data-i="${i}"`, rec.length, -1]);
    }
  }
  if (tool) missingUpTo(kSlotsPerTrack + 1);
  if (count > kept) cells.push([`class="cell more" data-track="${track}" data-more="${count - kept}"`, s.bytes[track] - keptBytes, -1]);
  return cells;
}

// Cells the map draws in one step at most, a whole column at a time: small
// steps cost about what the step before them did, which is how a task
// judges whether it has room for the next (showAll).
const kCellsPerStep = 600;

// Columns of one side of the map from `from` on as markup, built as one
// string: a thousand cells cost little that way. A column of cells of one
// size takes its cells' height from the column; in other columns each
// cell's height follows its bytes. Draws columns while fewer than `budget`
// cells are drawn, and returns the track to go on from and the cells drawn.
function showMapColumns(head, from, budget) {
  const { disk, cells } = current;
  let html = '';
  let drawn = 0;
  let track = from;
  const lists = [];
  for (; track < mapTracks(disk) && drawn < budget; track += 2) {
    const list = trackCells(track);
    lists.push(list);
    drawn += list.length;
    html += '<span class="col">';
    for (const [attributes] of list) html += `<span ${attributes}></span>`;
    html += '</span>';
  }
  const grid = ui.map.querySelectorAll('.grid')[head];
  const first = grid.children.length;
  grid.insertAdjacentHTML('beforeend', html);
  // Styles set here, not in the markup: the page's policy allows no style
  // attribute. The cells come in the order of their lists, so each slot
  // finds its cell without asking the cell.
  const columns = grid.children;
  lists.forEach((list, at) => {
    const col = columns[first + at];
    const uniform = list.every(([, w]) => w === list[0][1]);
    const room = kColumnPixels - list.length;
    const total = list.reduce((n, [, w]) => n + w, 0);
    if (uniform && list.length !== kSlotsPerTrack) col.style.setProperty('--cell-height', `${Math.max(1, room / list.length)}px`);
    let i = 0;
    for (let c = col.firstElementChild; c; c = c.nextElementSibling, ++i) {
      const [, weight, slot] = list[i];
      if (!uniform) c.style.height = `${Math.max(1, total ? (room * weight) / total : room / list.length)}px`;
      if (slot >= 0) cells[slot] = c;
    }
  });
  if (current.selected !== null) {
    for (const slot of disk.entries[current.selected].run) {
      const t = Math.floor(slot / kSlotsPerTrack);
      if (t % 2 === head && t >= from && t < track) cells[slot]?.classList.add('hl');
    }
  }
  return { track, drawn };
}

// One step of the map: columns from side `at.head`, track `at.track` on, on
// to the other side while fewer than kCellsPerStep cells are drawn. Returns
// where the next step goes on, or null when the map is whole.
function showMapStep(at) {
  let budget = kCellsPerStep;
  for (let { head, track } = at; head < 2; track = ++head) {
    const done = showMapColumns(head, track, budget);
    budget -= done.drawn;
    if (done.track < mapTracks(current.disk)) return { head, track: done.track };
    if (budget <= 0) return head === 0 ? { head: 1, track: 1 } : null;
  }
  return null;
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
// the red sectors that no file covers.
function showTextMap() {
  const { disk } = current;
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
  let html = '';
  if (disk.survey.answer === kOtherLayout) {
    ui.textMap.innerHTML = recordsText();
    return;
  }
  const covered = new Uint8Array(shown);
  const directory = [];
  for (let r = 5; r <= kSlotsPerTrack; ++r) directory.push(r - 1);
  const label = escapeHtml(t('labelSeparator'));
  html += `<li><b>${escapeHtml(t('textMapDir'))}</b>${label}${escapeHtml(describe(directory))}</li>`;
  for (const s of directory) covered[s] = 1;
  for (const e of listedEntries()) {
    for (const s of e.run) covered[s] = 1;
    html += `<li data-index="${e.index}"><b>${e.index + 1}. ${escapeHtml(e.shownName)}</b>${label}${escapeHtml(describe(e.run))}</li>`;
  }
  const other = [];
  for (let s = 0; s < shown; ++s) if (disk.states[s] !== 0 && !covered[s]) other.push(s);
  if (other.length) html += `<li>${escapeHtml(t('textMapOther', { list: slotsText(other) }))}</li>`;
  ui.textMap.innerHTML = html + recordsText();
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

// Draws the facts, the table and the map's text, then the map in steps of
// at most kCellsPerStep cells. Each step is laid out at once, and takes its
// turn in the task under way only while the task, with the step's expected
// cost (that of the step before it), stays within kTaskLimit ms; else it
// waits for the next task. A full disk takes a task or two, crafted tracks
// several, each under 50 ms. `taskStart` is when the task under way began.
// True once all is drawn, false when a newer drawing took over.
const kTaskLimit = 45;
async function showAll(taskStart = performance.now()) {
  const token = ++drawing;
  let lastStep = 0;
  const step = async (draw) => {
    if (performance.now() - taskStart + lastStep > kTaskLimit) {
      await nextTask();
      if (token !== drawing) return false;
      taskStart = performance.now();
    }
    const stepStart = performance.now();
    const result = draw();
    ui.result.getBoundingClientRect();
    lastStep = performance.now() - stepStart;
    return result;
  };
  // The map's text costs little on any disk: it lies in a closed disclosure,
  // which the browser does not lay out.
  await step(() => {
    showFacts();
    showListing();
    showTextMap();
    showMapFrame();
  });
  for (let at = { head: 0, track: 0 }; at !== null;) {
    const next = await step(() => showMapStep(at));
    if (next === false) return false;
    at = next;
  }
  return true;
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
  // The run counts as under way, and can be stopped, until all is drawn.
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
  const { disk, cells, rows } = current;
  if (current.selected !== null) {
    rows[current.selected].classList.remove('selected');
    rows[current.selected].setAttribute('aria-selected', 'false');
    for (const s of disk.entries[current.selected].run) cells[s]?.classList.remove('hl');
  }
  current.selected = index === current.selected ? null : index;
  ui.map.classList.toggle('selecting', current.selected !== null);
  if (current.selected === null) return;
  rows[index].classList.add('selected');
  rows[index].setAttribute('aria-selected', 'true');
  for (const s of disk.entries[index].run) cells[s]?.classList.add('hl');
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
  if (ev.target.closest('button.save')) worker.postMessage({ type: 'file', index: e.index });
  else select(e.index);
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
ui.map.addEventListener('mouseover', (ev) => {
  if (current && ev.target.classList.contains('cell')) ev.target.title = describeCell(ev.target);
});
ui.map.addEventListener('click', (ev) => {
  const owner = ev.target.dataset?.owner;
  if (current && owner !== undefined) select(Number(owner));
});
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
setState('loading');
startWorker();
