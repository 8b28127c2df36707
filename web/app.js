// The browser edition's page: runs the command-line tool, compiled to
// WebAssembly, on the image the user drops, and shows its listing, its files
// and a map of the disk's sectors. The tool does all the reading: the page
// only writes the image to the in-memory file system, parses what the tool
// prints, reads back the files it wrote to FILE, and asks the module for the
// header facts, the sector map and why an entry failed.
import createD88Web from './d88web.js';

// Larger files are refused before a byte of them is read.
const kMaxImageBytes = 64 * 1024 * 1024;
// The image's name in the in-memory file system; the tool writes FILE beside it.
const kImagePath = '/disk.d88';
const kOutputPath = '/FILE';
const kHeaderBytes = 688;
const kSlotsPerTrack = 15;
const kStandardTracks = 154;
// Slot owners besides the entries, which own slots as entry number + 1.
const kUnclaimed = 0;
const kDirectoryOwner = 0xff;
const kSlotStates = ['full', 'short', 'missing'];
const kMediaTypes = new Map([[0x00, '2D'], [0x10, '2DD'], [0x20, '2HD']]);
// Why the tool could not write a file, by the module's reason numbers.
const kReasons = new Map([
  [1, 'a missing or short sector'],
  [2, 'larger than a disk'],
  [3, 'a name that cannot be a file'],
]);

const $ = (id) => document.getElementById(id);
const ui = {
  drop: $('drop'), file: $('file'), message: $('message'), result: $('result'),
  facts: { file: $('fact-file'), name: $('fact-name'), media: $('fact-media'), images: $('fact-images') },
  rows: document.querySelector('#listing tbody'), saveAll: $('save-all'), map: $('map'),
};

// --------------------------------------------------------------- names

const shiftJis = new TextDecoder('shift_jis');

// A name from the disk as the page shows it: its code page 932 characters,
// with every control character and every byte that forms no character as
// '?', as a terminal shows it.
export function showName(bytes) {
  return shiftJis.decode(bytes).replace(/[\u0000-\u001f\u007f-\u009f\ufffd]/g, '?');
}

// Bytes as a string of one character per byte: the tool's output is parsed
// this way, and the in-memory file system keeps file names this way (post.js).
function byteString(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return s;
}

function stringBytes(s) {
  return Uint8Array.from(s, (c) => c.charCodeAt(0));
}

// --------------------------------------------------------------- the module

// What the tool writes to its streams, byte by byte, and where in the
// standard output each line of standard error began: the tool flushes its
// listing line before it reports that entry's failure.
const streams = { out: [], err: [], errLinesAt: [] };
let errAtLineStart = true;

const modulePromise = createD88Web({
  preRun: [(m) => {
    m.FS.init(() => null, (b) => streams.out.push(b & 0xff), (b) => {
      if (errAtLineStart) streams.errLinesAt.push(streams.out.length);
      streams.err.push(b & 0xff);
      errAtLineStart = (b & 0xff) === 10;
    });
  }],
});

function removeOutput(FS) {
  if (FS.analyzePath(kOutputPath).exists) {
    for (const name of FS.readdir(kOutputPath)) {
      if (name !== '.' && name !== '..') FS.unlink(`${kOutputPath}/${name}`);
    }
    FS.rmdir(kOutputPath);
  }
  if (FS.analyzePath(kImagePath).exists) FS.unlink(kImagePath);
}

// The tool's listing line: "%-12s  trk=%-3d  sec=%2d  size=%5x\n". A name
// holds no space (a space ends it), so the first run of spaces ends it,
// whatever other bytes it holds.
const kListingLine = /([^ ]*) +trk=(\d+) +sec= *(\d+)  size= *([0-9a-f]+)\n/y;

function parseListing(out) {
  const text = byteString(out);
  const entries = [];
  kListingLine.lastIndex = 0;
  for (let m; kListingLine.lastIndex < text.length && (m = kListingLine.exec(text));) {
    entries.push({
      index: entries.length,
      nameBytes: stringBytes(m[1]),
      track: Number(m[2]),
      sector: Number(m[3]),
      sizeHex: m[4],
      size: parseInt(m[4], 16),
      end: kListingLine.lastIndex,
    });
  }
  return entries;
}

function cString(heap, ptr) {
  let end = ptr;
  while (heap[end] !== 0) ++end;
  return heap.slice(ptr, end);
}

// Runs the tool on `bytes` and gathers everything the page shows.
function runTool(mod, bytes) {
  const { FS } = mod;
  removeOutput(FS);
  // The file system keeps the page's copy of the image instead of making one.
  FS.writeFile(kImagePath, bytes, { canOwn: true });
  streams.out = [];
  streams.err = [];
  streams.errLinesAt = [];
  errAtLineStart = true;
  const status = mod.ccall('d88web_run', 'number', ['string'], [kImagePath]);
  const images = mod._d88web_image_count();
  const disk = {
    status, images,
    name: cString(mod.HEAPU8, mod._d88web_disk_name()),
    media: mod._d88web_media_type(),
    entries: parseListing(streams.out),
  };
  if (status !== 0 || images === 0) return disk;

  const failedAt = new Set(streams.errLinesAt);
  const written = new Map();  // file name (one character per byte) -> last entry written
  for (const e of disk.entries) {
    e.shownName = showName(e.nameBytes);
    e.key = byteString(e.nameBytes);
    e.failed = failedAt.has(e.end);
    if (e.failed) {
      e.reason = kReasons.get(mod._d88web_failure(e.index)) ?? 'unknown';
    } else {
      written.set(e.key, e);
    }
  }
  // Two entries of one name write one file: the later entry's.
  disk.files = [];
  for (const e of disk.entries) {
    if (e.failed) continue;
    const last = written.get(e.key);
    if (last !== e) {
      e.replacedBy = last.index;
    } else {
      e.data = FS.readFile(`${kOutputPath}/${e.key}`);
      disk.files.push(e);
    }
  }

  disk.tracks = mod._d88web_build_map();
  const slots = disk.tracks * kSlotsPerTrack;
  disk.states = mod.HEAPU8.slice(mod._d88web_map_states(), mod._d88web_map_states() + slots);
  disk.owners = mod.HEAPU8.slice(mod._d88web_map_owners(), mod._d88web_map_owners() + slots);
  // Each entry's run of slots, asked for when its row is first selected.
  disk.runs = [];
  disk.runOf = (index) => {
    if (!disk.runs[index]) {
      const ptr = mod._d88web_run_slots(index);
      const run = [];
      for (let s = 0; s < slots; ++s) if (mod.HEAPU8[ptr + s]) run.push(s);
      disk.runs[index] = run;
    }
    return disk.runs[index];
  };
  return disk;
}

// --------------------------------------------------------------- saving

// The name a file is saved under: its shown name, with '_' for each
// character that some systems refuse in a file name or read as a path.
export function saveName(shown) {
  return shown.replace(/[\\/:*?"<>|]/g, '_') || '_';
}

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

// Sets the UTF-8 flag (bit 11) of every local and central header: the zip
// library sets it only for names that are not ASCII.
function markUtf8Names(zip) {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;  // the end record; the zip has no comment
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  for (let i = 0; i < count; ++i) {
    view.setUint16(at + 8, view.getUint16(at + 8, true) | 0x800, true);
    const local = view.getUint32(at + 42, true);
    view.setUint16(local + 6, view.getUint16(local + 6, true) | 0x800, true);
    at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) +
      view.getUint16(at + 32, true);
  }
  return zip;
}

// The zip of every written file under its shown name; names that show alike
// get a number.
function zipFiles(files) {
  const entries = {};
  for (const f of files) {
    let name = saveName(f.shownName);
    for (let n = 2; name in entries; ++n) name = `${saveName(f.shownName)} (${n})`;
    entries[name] = [f.data, { level: 6 }];
  }
  return markUtf8Names(globalThis.fflate.zipSync(entries));
}

// --------------------------------------------------------------- showing

function say(text, isError = false) {
  ui.message.textContent = text;
  ui.message.classList.toggle('error', isError);
}

// The class that gives entry `index` its hue (style.css).
function hueClass(index) {
  return `h${index}`;
}

function showFacts(fileName, disk) {
  ui.facts.file.textContent = fileName;
  ui.facts.name.textContent = disk.name.length ? showName(disk.name) : '(none)';
  const media = kMediaTypes.get(disk.media);
  ui.facts.media.textContent =
    `${media ?? 'unknown'} (0x${disk.media.toString(16).padStart(2, '0')})`;
  ui.facts.images.textContent = disk.images === 1 ? '1' :
    `${disk.images}; only the first is read`;
}

let current = null;  // { disk, cells, rows, selected }

function select(index) {
  const { disk, cells, rows } = current;
  if (current.selected !== null) {
    rows[current.selected].classList.remove('selected');
    rows[current.selected].setAttribute('aria-selected', 'false');
    for (const s of disk.runOf(current.selected)) cells[s]?.classList.remove('hl');
  }
  current.selected = index === current.selected ? null : index;
  ui.map.classList.toggle('selecting', current.selected !== null);
  if (current.selected === null) return;
  rows[index].classList.add('selected');
  rows[index].setAttribute('aria-selected', 'true');
  for (const s of disk.runOf(index)) cells[s]?.classList.add('hl');
}

const kEscapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => kEscapes[c]);

// The table as markup, built as one string; the table body handles the
// clicks of every row.
function showListing(disk) {
  let html = '';
  for (const e of disk.entries) {
    const name = escapeHtml(e.shownName);
    const label = e.data
      ? `<button type="button" class="save" title="Save ${name}">${name}</button>`
      : `<span>${name}</span>`;
    let state = 'written';
    if (e.failed) state = `failed: ${e.reason}`;
    else if (e.replacedBy !== undefined) state = `written, then replaced by #${e.replacedBy + 1} of the same name`;
    html += `<tr tabindex="0" data-index="${e.index}"><td class="num">${e.index + 1}</td>` +
      `<td class="name"><span class="swatch ${hueClass(e.index)}"></span>${label}</td>` +
      `<td class="num">${e.track}</td><td class="num">${e.sector}</td><td class="num">${e.sizeHex}</td>` +
      `<td class="num">${e.size.toLocaleString('en-US')}</td>` +
      `<td class="${e.failed ? 'state failed' : 'state'}">${escapeHtml(state)}</td></tr>`;
  }
  ui.rows.innerHTML = html;
  ui.saveAll.disabled = disk.files.length === 0;
  return [...ui.rows.children];
}

// What a cell stands for, for its tooltip.
function describeCell(c) {
  const track = Number(c.dataset.track);
  const owner = current.disk.owners[track * kSlotsPerTrack + Number(c.dataset.r) - 1];
  let what = 'no file';
  if (c.classList.contains('missing')) what = 'missing sector';
  else if (c.classList.contains('short')) what = 'short sector';
  else if (owner === kDirectoryOwner) what = 'directory';
  else if (owner !== kUnclaimed) what = current.disk.entries[owner - 1].shownName;
  return `Track ${track} (cylinder ${track >> 1}, side ${track & 1}), sector ${c.dataset.r}: ${what}`;
}

// The map as markup, built as one string: a few thousand cells cost little
// that way. Each cell names its track and R, and its owner when an entry
// claims it.
function showMap(disk) {
  const sides = [];
  for (let head = 0; head < 2; ++head) {
    let html = `<div class="side"><span>Side ${head}</span><div class="grid" role="img" ` +
      `aria-label="Sectors of side ${head}, one column per cylinder">`;
    for (let track = head; track < disk.tracks; track += 2) {
      for (let r = 1; r <= kSlotsPerTrack; ++r) {
        const slot = track * kSlotsPerTrack + r - 1;
        const state = kSlotStates[disk.states[slot]];
        const owner = disk.owners[slot];
        let cls = state;
        let extra = '';
        if (state === 'full') {
          if (owner === kDirectoryOwner) cls = 'dir';
          else if (owner === kUnclaimed) cls = 'unused';
          else cls = `entry ${hueClass(owner - 1)}`;
        }
        if (owner !== kUnclaimed && owner !== kDirectoryOwner) extra = ` data-owner="${owner - 1}"`;
        html += `<span class="cell ${cls}" data-track="${track}" data-r="${r}"${extra}></span>`;
      }
    }
    sides.push(`${html}</div></div>`);
  }
  ui.map.innerHTML = sides.join('');
  ui.map.classList.remove('selecting');
  const cells = new Array(disk.tracks * kSlotsPerTrack);
  for (const c of ui.map.querySelectorAll('.cell')) {
    cells[Number(c.dataset.track) * kSlotsPerTrack + Number(c.dataset.r) - 1] = c;
  }
  return cells;
}

// --------------------------------------------------------------- input

let runs = 0;

async function handle(file) {
  const started = performance.now();
  document.body.dataset.state = 'working';
  try {
    if (file.size > kMaxImageBytes) {
      ui.result.hidden = true;
      say(`${file.name} is ${(file.size / 1048576).toFixed(1)} MiB; the page reads images of up to 64 MiB.`, true);
      return;
    }
    const mod = await modulePromise;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const disk = runTool(mod, bytes);
    if (disk.status !== 0 || disk.images === 0) {
      ui.result.hidden = true;
      say(`${file.name} is no D88 image: it does not hold a full image header (${kHeaderBytes} bytes).`, true);
      return;
    }
    showFacts(file.name, disk);
    const rows = showListing(disk);
    const cells = showMap(disk);
    current = { disk, rows, cells, selected: null, zipName: file.name.replace(/\.[^.]*$/, '') || 'files' };
    ui.result.hidden = false;
    const failed = disk.entries.filter((e) => e.failed).length;
    const extra = disk.tracks > kStandardTracks ? `, ${disk.tracks} tracks` : '';
    say(`${disk.entries.length} entries, ${disk.files.length} files to save` +
      (failed ? `, ${failed} failed` : '') + extra + '.');
    // The table and the map are finished once the browser has laid them out.
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    document.body.dataset.ms = (performance.now() - started).toFixed(1);
  } catch (error) {
    ui.result.hidden = true;
    say(`${file.name} could not be read: ${error.message ?? error}`, true);
  } finally {
    document.body.dataset.runs = String(++runs);
    if (document.body.dataset.state === 'working') document.body.dataset.state = 'done';
  }
}

ui.rows.addEventListener('click', (ev) => {
  const tr = ev.target.closest('tr');
  if (!current || !tr) return;
  const e = current.disk.entries[Number(tr.dataset.index)];
  // Saving a file leaves the selection as it is.
  if (ev.target.closest('button.save')) download(saveName(e.shownName), e.data);
  else select(e.index);
});
ui.rows.addEventListener('keydown', (ev) => {
  if (current && ev.target.matches('tr') && (ev.key === 'Enter' || ev.key === ' ')) {
    ev.preventDefault();
    select(Number(ev.target.dataset.index));
  }
});
ui.saveAll.addEventListener('click', () => {
  if (current) download(`${current.zipName}.zip`, zipFiles(current.disk.files), 'application/zip');
});
ui.map.addEventListener('mouseover', (ev) => {
  if (current && ev.target.classList.contains('cell') && !ev.target.title) ev.target.title = describeCell(ev.target);
});
ui.map.addEventListener('click', (ev) => {
  const owner = ev.target.dataset?.owner;
  if (current && owner !== undefined) select(Number(owner));
});
ui.file.addEventListener('change', () => {
  const [file] = ui.file.files;
  if (file) handle(file).then(() => { ui.file.value = ''; });
});
ui.drop.addEventListener('dragover', (ev) => {
  ev.preventDefault();
  ui.drop.classList.add('over');
});
ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('over'));
ui.drop.addEventListener('drop', (ev) => {
  ev.preventDefault();
  ui.drop.classList.remove('over');
  const [file] = ev.dataTransfer.files;
  if (file) handle(file);
});
// A file dropped anywhere else would make the browser leave the page.
window.addEventListener('dragover', (ev) => ev.preventDefault());
window.addEventListener('drop', (ev) => ev.preventDefault());

modulePromise.then(() => {
  say('Ready. Nothing you drop here leaves this computer.');
  document.body.dataset.state = 'ready';
}, (error) => {
  say(`The program could not be loaded: ${error.message ?? error}`, true);
  document.body.dataset.state = 'error';
});
