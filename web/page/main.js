// The browser edition's page: hands the image the user drops to the worker,
// which runs the command-line tool on it, and shows what comes back: the
// header facts, the listing, the files to save and a map of the disk's
// sectors, in Japanese or English. The page never reads a disk itself, and
// its own thread only draws, so it answers while the tool works. This
// module runs the page: a run from the drop to the drawing, Cancel, the
// selection the table and the map share, and the language.
import {
  applyCollectionLanguage, cancelCollection, initCollection, leaveCollection, startCollection,
} from './collection.js';
import { listedEntries } from './disk.js';
import { imageControl, initFacts, showFacts, summary } from './facts.js';
import { kindSentences } from './file_kind.js';
import { focusChooser, initInput } from './input.js';
import { switchLanguage, t, writeFixedTexts } from './language.js';
import { drawMap, initMap, showMapFrame, showSide } from './map.js';
import { kSides, sideWork } from './map_cells.js';
import { say, showMessage } from './message.js';
import { enableSaveAll, expectZip, forgetSaved, forgetZip, initSave, receiveZip, saveFile, showSaved } from './save.js';
import { beginDrawing, endDrawing, isCurrent, nextTask, takeSteps } from './steps.js';
import { focusedRow, focusRow, initTable, markSelected, resetTable, showTable } from './table.js';
import { beginTextMap, clearTextMap, finishTextMap } from './text_map.js';
import { closeView, initViewer, openView, receiveSums, receiveView } from './viewer.js';
import { initImageSums, receiveImageSums, showImageSums } from './image_sums.js';
import {
  initWorker, requestFile, requestImageSums, requestView, requestZip, runEnded, runImage, stopWorker,
} from './worker_client.js';

// Larger files are refused before a byte of them is read.
const kMaxImageBytes = 64 * 1024 * 1024;
// The last result stays in sight a moment after the next image is handed
// over: a full disk's result is ready by then and takes its place as it
// stands, where hiding it at once would have the browser take down and
// build again the layout of the whole result. A longer run hides it, and
// while a run is under way the old result saves nothing.
const kResultLingerMs = 150;

const $ = (id) => document.getElementById(id);
const ui = { result: $('result'), cancel: $('cancel'), language: $('language'), textMap: $('text-map'), skip: $('skip'), map: $('map') };

let nextRun = 1;
// The run under way: { run, file, started, note, image, list }.
let running = null;
// The result shown: { disk, file, fileName, image, list, selected, zipName }.
let current = null;
let handled = 0;
let lingerTimer = 0;

function setState(state) {
  document.body.dataset.state = state;
}

// Counts a handled image, whatever came of it: tests and the benchmark wait
// for the count.
function countHandled() {
  handled += 1;
  document.body.dataset.runs = String(handled);
}

// Shows or hides the result, and the skip link to its map with it.
function showResultPart(shown) {
  ui.result.hidden = !shown;
  ui.skip.hidden = !shown;
}

// `detail`: what the browser said of an error, in its own words.
function finishRun(sentences, isError, detail = '') {
  if (running) {
    running = null;
    runEnded();
    ui.cancel.hidden = true;
  }
  if (isError) showResultPart(false);
  say(sentences, isError, detail);
  setState('done');
  countHandled();
}

// Ends the run under way, with the worker that runs it; returns it.
function stopRun() {
  stopWorker();
  endDrawing();
  forgetZip();
  const stopped = running;
  running = null;
  ui.cancel.hidden = true;
  return stopped;
}

// Hands image `image` of `file` to the worker; `note` is what the page says
// about how it was chosen, `list` the container's images when known (with
// `withList`, the worker lists them for any image). A run under way is
// stopped first.
function handle(file, note = [], image = 0, list = null, withList = false) {
  const started = performance.now();
  if (running) {
    const stopped = stopRun();
    note = [[['replacedRun', { old: stopped.file.name, name: file.name }]], ...note];
    countHandled();
  }
  const refusal = file.size > kMaxImageBytes ? ['tooBig', { name: file.name, size: Number((file.size / 1048576).toFixed(1)) }]
    : file.size === 0 ? ['empty', { name: file.name }] : null;
  if (refusal) {
    showResultPart(false);
    say([...note, [refusal]], true);
    setState('done');
    countHandled();
    return;
  }
  const run = nextRun++;
  running = { run, file, started, note, image, list };
  // The file viewed belongs to the disk shown, which gives way.
  closeView();
  clearTimeout(lingerTimer);
  lingerTimer = setTimeout(() => {
    if (running) showResultPart(false);
  }, kResultLingerMs);
  ui.cancel.hidden = false;
  setState('working');
  say([...note, [['working', { name: file.name, count: 0 }]]]);
  runImage(run, file, image, withList);
}

function cancel() {
  if (!running) return;
  const stopped = stopRun();
  finishRun([[['cancelled', { name: stopped.file.name }]]], false);
  showResultPart(false);
  focusChooser();
}

// Selects entry `index` on the table and the map, or lets it go when it is
// the one selected.
function select(index) {
  pick(index === current.selected ? null : index);
}

// Selects entry `index` (null: none) on the table and the map.
function pick(index) {
  const previous = current.selected;
  if (index === previous) return;
  current.selected = index;
  markSelected(previous, index);
  drawMap();
}

// Draws the facts and the table, then the map a side at a time; the map's
// text, behind its disclosure, is written once they are shown: in steps of
// its own when the disclosure is open, else all at once when it opens.
// `taskStart` is when the task under way began. True once the table and
// the map are drawn, false when a newer drawing took over.
async function showAll(taskStart = performance.now()) {
  const token = beginDrawing();
  const view = current;
  const layout = () => ui.result.getBoundingClientRect();
  const shown = [{
    kind: 'table',
    work: listedEntries(view.disk).length + 1,
    draw() {
      showFacts(view);
      showImageSums(view);
      showTable(view);
      enableSaveAll(listedEntries(view.disk).some((e) => e.saved));
      showMapFrame(view);
      clearTextMap();
    },
  }, ...Array.from({ length: kSides }, (_, head) => ({ kind: 'map', work: sideWork(view.disk, head), draw: () => showSide(head) }))];
  if (!(await takeSteps(token, shown, taskStart, layout))) return false;
  const text = beginTextMap(view.disk);
  // An open disclosure's text is written in tasks of its own after the
  // table and the map, and whoever waits for them does not wait for it; a
  // newer drawing stops it. A closed one's waits until it opens.
  if (ui.textMap.open) {
    nextTask().then(() => isCurrent(token) && takeSteps(token, text, performance.now(), layout));
  }
  return true;
}

async function showResult(disk, received) {
  const { run, file, started, note, image } = running;
  // A zip archive, whatever its name, is read as a collection of its images.
  if (disk.identity?.kind === 'zip') {
    finishRun(note, false);
    startCollection({ zip: file });
    return;
  }
  // A file that is no disk the page can show is named for what it is.
  const named = kindSentences(disk.identity, file.name) ??
    (disk.status !== 0 || disk.images === 0 ? [[['notD88', { name: file.name }]]] : null);
  if (named) {
    finishRun([...note, ...named], true);
    return;
  }
  // The zip of another image than the first carries its number.
  const base = file.name.replace(/\.[^.]*$/, '') || 'files';
  current = { run, disk, file, fileName: file.name, fileSize: file.size, image, list: disk.list ?? running.list,
    selected: null, zipName: image > 0 ? `${base}-image${image + 1}` : base };
  resetTable();
  forgetSaved();
  showResultPart(true);
  // The result is drawn over the last one, which the run now never hides.
  clearTimeout(lingerTimer);
  // The run counts as under way, and can be stopped, until the table and
  // the map are drawn.
  if (!(await showAll(received))) return;
  finishRun([...note, ...summary(current)], false);
  // An image opened from the image control leaves the focus there.
  if (running === null && current.list && image === Number(imageControl().value) && document.activeElement === document.body) {
    imageControl().focus();
  }
  // The table and the map are finished once the browser has laid them out.
  requestAnimationFrame(() => {
    document.body.dataset.ms = (performance.now() - started).toFixed(1);
  });
}

function onWorkerMessage(msg, received) {
  const ours = running && msg.run === running.run;
  switch (msg.type) {
    case 'ready':
      if (document.body.dataset.state === 'loading') {
        setState('ready');
        say([[['ready']]]);
      }
      break;
    case 'loadFailed':
      setState('error');
      say([[['loadFailed']]], true, msg.error);
      break;
    case 'progress':
      if (ours) say([...running.note, [['working', { name: running.file.name, count: msg.count }]]]);
      break;
    case 'result':
      if (ours) showResult(msg.disk, received);
      break;
    case 'runFailed':
      if (ours) {
        const { file, note } = stopRun();
        finishRun([...note, [['runFailed', { name: file.name }]]], true, msg.error);
      }
      break;
    case 'file':
      if (current) saveFile(current.disk.entries[msg.index].saveName, msg.data);
      break;
    case 'zip':
      receiveZip(msg.data, msg.count);
      break;
    case 'view':
      receiveView(msg.view);
      break;
    case 'viewSums':
      receiveSums(msg.index, msg.sums);
      break;
    case 'imageSums':
      receiveImageSums(msg);
      break;
    default:
      break;
  }
}

function onWorkerError(message) {
  if (running) finishRun([[['readFailed', { name: running.file.name }]]], true, message);
  else say([[['loadFailed']]], true, message);
}

function onReadFailed(run, message) {
  if (running?.run === run) {
    finishRun([...running.note, [['readFailed', { name: running.file.name }]]], true, message);
  }
}

// Writes every text of the page in the chosen language; a loaded disk stays.
function applyLanguage() {
  writeFixedTexts();
  ui.language.textContent = t('otherLanguage');
  ui.language.lang = t('otherLanguageCode');
  ui.language.title = t('otherLanguageHint');
  showMessage();
  applyCollectionLanguage();
  showSaved();
  if (current && !running) {
    const focused = focusedRow();
    showAll().then((whole) => {
      if (whole && focused !== undefined) focusRow(focused);
    });
  }
}

ui.language.addEventListener('click', () => {
  switchLanguage();
  applyLanguage();
});
ui.cancel.addEventListener('click', cancel);
// The skip link leads the focus to the map, past the table.
ui.skip.addEventListener('click', (ev) => {
  ev.preventDefault();
  ui.map.focus();
  ui.map.scrollIntoView({ block: 'nearest' });
});
// Escape stops a run, or else a collection's reading or saving, wherever
// the focus is.
document.addEventListener('keydown', (ev) => {
  if (ev.key !== 'Escape') return;
  if (running) cancel();
  else cancelCollection();
});
// The map's text is whole before its disclosure opens: a click on the
// summary (or a key that clicks it) comes before the opening, and the
// toggle after an opening of the engine's own, such as a find in the page.
ui.textMap.querySelector('summary').addEventListener('click', finishTextMap);
ui.textMap.addEventListener('toggle', finishTextMap);

initInput({
  onFile(file, note) {
    leaveCollection();
    handle(file, note);
  },
  onCollection(input) {
    // The disk view's last words are not the collection's.
    if (!running) say([]);
    startCollection(input);
  },
  onNothing(note) {
    if (running) return;
    say(note, true);
    countHandled();
  },
});
initCollection({
  open: (file, image) => handle(file, [], image, null, true),
});
initFacts({
  onImage(image) {
    if (current) handle(current.file, [], image, current.list);
  },
});
initTable({
  onSelect(index) {
    if (current) select(index);
  },
  onPick(index) {
    if (current) pick(index);
  },
  onSave(index) {
    if (current && !running) requestFile(index);
  },
  onView(index) {
    if (current && !running) openView(current.disk, index);
  },
});
initViewer({
  onRead: requestView,
  onClosed: (index) => focusRow(index),
});
initImageSums({ onAsk: requestImageSums });
initMap({
  onSelect(index) {
    if (current) select(index);
  },
});
initSave({
  onSaveAll() {
    if (!current || running) return;
    expectZip(current.zipName);
    requestZip();
  },
});

applyLanguage();
setState('loading');
initWorker({ onMessage: onWorkerMessage, onError: onWorkerError, onReadFailed });
