// The browser edition in Chromium, Firefox ESR and WebKit, against the native
// tool, used as a person uses it: in each engine, with the browser's
// language set to Japanese and to English, the page served on 127.0.0.1 and
// opened as a file. Each time it checks the table against the native tool's
// listing and failure lines, every saved file and the zip against the
// native tool's FILE, the map's red cells, the directory's cells, each row's
// marked run, the pointer over the gaps between the map's columns and the
// map's text; where the engine lets it into the page's workers, that the
// list of a container's images reads no directory; that the page opens in the browser's
// language, switches and remembers it, and keeps the disk; bad input and a
// second image during a run; Cancel; the whole by keyboard; and axe-core on
// the page empty, loaded, refusing an image and running. Any page error or
// console error fails it, and so does any request the page makes, but for
// its own file. Saves a screenshot per language from Chromium.
//
// Usage: node web/test/browser_test.mjs --page DIR --tool D88EXTRACT
//          --disks MAKE_WEB_TEST_DISKS --work DIR [--screenshots DIR]
//          [--engines chromium,firefox,webkit] [--languages ja,en] [--only collection]
//          [--fail-fast 1]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { checkCollection } from './collection_test.mjs';
import { kEngines, kViewport, launch, waitFor } from './engines.mjs';
import { startServer, showName, saveName, kListingLine, loadTexts, text } from './support.mjs';
import { viewChecks } from './view_checks.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ['page', 'tool', 'disks', 'work']) {
  if (!args[need]) {
    console.error(`browser_test: --${need} is missing`);
    process.exit(2);
  }
}
const engines = args.engines ? args.engines.split(',') : kEngines;
const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync } = await import(path.join(here, '..', 'node_modules', 'fflate', 'esm', 'index.mjs'));
const axeSource = fs.readFileSync(path.join(here, '..', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const texts = await loadTexts();

let failures = 0;
let context = '';
function check(ok, what) {
  if (!ok) {
    failures += 1;
    console.log(`FAIL [${context}]: ${what}`);
    // Where one failure is answer enough (make mutate), the test ends at
    // the first; the browsers it started end with it.
    if (args['fail-fast']) process.exit(1);
  }
  return ok;
}
function checkEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  const cut = (x) => (x.length > 600 ? `${x.slice(0, 600)}…` : x);
  return check(a === e, `${what}\n  page:     ${cut(a)}\n  expected: ${cut(e)}`);
}

// ---------------------------------------------------------------- the texts

// Both languages have the same texts, none empty, and the same {names} in each.
// Japanese puts nothing between sentences, nor between the parts of a line of
// the map's text, each of which ends in 。
{
  context = 'texts';
  const keys = (lang) => Object.keys(texts[lang]).sort();
  checkEqual(keys('ja'), keys('en'), 'the Japanese and English tables have the same keys');
  const emptyInJapanese = ['sentenceSeparator', 'partSeparator'];
  for (const key of keys('en')) {
    const names = (lang) => (texts[lang][key] ?? '').match(/\{\w+\}/g)?.sort() ?? [];
    checkEqual(names('ja'), names('en'), `the values the text ${key} takes`);
    for (const lang of ['ja', 'en']) check(lang === 'ja' && emptyInJapanese.includes(key) || texts[lang][key], `${lang}.${key} is empty`);
  }
  // Japanese takes no half-width space between two of its characters, nor
  // beside 、。「」（）.
  const japanese = '\\p{scx=Hira}\\p{scx=Kana}\\p{scx=Han}';
  const misplacedSpace = new RegExp(`[、。「」（）] | [、。「」（）]|[${japanese}] [${japanese}]`, 'u');
  for (const [key, value] of Object.entries(texts.ja)) {
    check(!misplacedSpace.test(value), `ja.${key} has a half-width space in Japanese text: ${value}`);
  }
  // Japanese text takes full-width brackets and colons, around Latin words
  // too: （FAT12）, not (FAT12).
  const inJapanese = new RegExp(`[${japanese}、。「」（）]`, 'u');
  for (const [key, value] of Object.entries(texts.ja)) {
    check(!(inJapanese.test(value) && /[():]/.test(value)), `ja.${key} has a half-width bracket or colon in Japanese text: ${value}`);
  }
}

// ---------------------------------------------------------------- checksums

// The worker's own SHA-256, SHA-1 and CRC32, which the page uses (SHA-256
// only where its context has no Web Crypto), against
// Node's: lengths at and around the 64-byte blocks and the 56 bytes before a
// block's length, each fed whole and in pieces of several sizes.
{
  context = 'checksums';
  const { crc32, sha1, sha256 } = await import(pathToFileURL(path.join(here, '..', 'worker', 'checksums.js')).href);
  const zlib = await import('node:zlib');
  const crypto = await import('node:crypto');
  for (const length of [0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 70001]) {
    const bytes = crypto.randomBytes(length);
    for (const piece of [1, 7, 64, 4096, length + 1]) {
      const [a, b, c] = [sha256(), sha1(), crc32()];
      for (let at = 0; at < length; at += piece) {
        const part = new Uint8Array(bytes.subarray(at, at + piece));
        a.update(part);
        b.update(part);
        c.update(part);
      }
      checkEqual([a.hex(), b.hex(), c.hex()], [crypto.createHash('sha256').update(bytes).digest('hex'),
        crypto.createHash('sha1').update(bytes).digest('hex'), zlib.crc32(bytes).toString(16).padStart(8, '0')],
      `${length} bytes in pieces of ${piece}`);
    }
  }
}

// ---------------------------------------------------------------- the images

const work = path.resolve(args.work);
fs.rmSync(work, { recursive: true, force: true });
const diskDir = path.join(work, 'disks');
fs.mkdirSync(diskDir, { recursive: true });
const manifest = JSON.parse(execFileSync(args.disks, [diskDir], { encoding: 'utf8' }));
const byName = new Map(manifest.map((d) => [d.file, d]));
const disk = (name) => path.join(diskDir, name);
// A file over the page's limit of 64 MiB; sparse, so it costs no disk space.
fs.closeSync(fs.openSync(disk('too-big.d88'), 'w'));
fs.truncateSync(disk('too-big.d88'), 64 * 1024 * 1024 + 1);
fs.writeFileSync(disk('empty.d88'), '');
// A zip archive whose name does not say so.
fs.copyFileSync(disk('archive.zip'), disk('archive-zip.bin'));

// What follows the name in the native tool's line for a file written with a
// sector read with an error: " : 読み取りエラーあり" in Shift_JIS.
const kReadErrorTail = Buffer.from([0x20, 0x3a, 0x20, 0x93, 0xc7, 0x82, 0xdd, 0x8e, 0xe6, 0x82, 0xe8, 0x83, 0x47,
  0x83, 0x89, 0x81, 0x5b, 0x82, 0xa0, 0x82, 0xe8, 0x0a]).toString('latin1');

// What the native tool does with an image: its listing (names decoded as
// the page shows them), which rows failed, which were written from a
// sector read with an error, and the files of FILE by their stored names.
// Both streams go to one file, so that each failure line follows its row's
// listing line, as the tool writes them.
const nativeRuns = new Map();
function native(file) {
  if (nativeRuns.has(file)) return nativeRuns.get(file);
  const dir = path.join(work, 'native', file);
  fs.mkdirSync(dir, { recursive: true });
  const log = path.join(work, 'native', `${file}.log`);
  const fd = fs.openSync(log, 'w');
  const run = spawnSync(path.resolve(args.tool), [disk(file)], { cwd: dir, stdio: ['ignore', fd, fd] });
  fs.closeSync(fd);
  check(run.status === 0, `${file}: the native tool exits with 0`);
  const rows = [];
  const line = new RegExp(kListingLine.source);
  let lines = fs.readFileSync(log).toString('latin1').split('\n');
  if (lines.at(-1) === '') lines = lines.slice(0, -1);
  for (const entryLine of lines) {
    const m = line.exec(`${entryLine}\n`);
    if (m && m.index === 0) {
      rows.push({
        key: m[1], name: showName(Buffer.from(m[1], 'latin1')), track: m[2], sector: m[3],
        hex: m[4], size: parseInt(m[4], 16), failed: false, warned: false,
      });
    } else if (rows.length) {
      // A line on the row above: its failure, or a read error in its file.
      if (`${entryLine}\n`.endsWith(kReadErrorTail)) rows.at(-1).warned = true;
      else rows.at(-1).failed = true;
    }
  }
  const files = new Map();
  const fileDir = path.join(dir, 'FILE');
  if (fs.existsSync(fileDir)) {
    for (const name of fs.readdirSync(fileDir, { encoding: 'buffer' })) {
      files.set(name.toString('latin1'), fs.readFileSync(Buffer.concat([Buffer.from(`${fileDir}/`), name])));
    }
  }
  // The bytes each earlier entry of a reused name stored, which FILE no
  // longer holds, as the disk writer gives them, by row.
  const earlier = new Map((byName.get(file)?.earlier ?? []).map(([number, name]) => [number - 1, fs.readFileSync(disk(name))]));
  const result = { rows, files, earlier, fileDir, ...savedAs(rows) };
  nativeRuns.set(file, result);
  return result;
}

// The name each row's file is saved under, in the page and in its zip, and
// the row FILE's file of each stored name comes from: a file of FILE under
// its shown name with '_' for the characters some systems refuse, unless
// another file whose shown name needed no change has that name; an earlier
// entry of a name a later one replaced, and a file whose name is taken,
// under that name with its row's number before its extension.
function savedAs(rows) {
  const lastOfName = new Map();
  rows.forEach((r, i) => {
    if (!r.failed) lastOfName.set(r.key, i);
  });
  const numbered = (name, number) => {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? `${name.slice(0, dot)} (${number})${name.slice(dot)}` : `${name} (${number})`;
  };
  const names = rows.map(() => null);
  const taken = new Set();
  const inFile = rows.flatMap((r, i) => (lastOfName.get(r.key) === i ? [i] : []));
  for (const i of inFile) {
    if (saveName(rows[i].name) === rows[i].name && !taken.has(rows[i].name)) taken.add(names[i] = rows[i].name);
  }
  for (const i of inFile) {
    if (names[i] !== null) continue;
    const plain = saveName(rows[i].name);
    taken.add(names[i] = taken.has(plain) ? numbered(plain, i + 1) : plain);
  }
  rows.forEach((r, i) => {
    if (!r.failed && names[i] === null) names[i] = numbered(saveName(r.name), i + 1);
  });
  return { names, lastOfName };
}

// The bytes the page must save for row `i` of `expect`: FILE's file, or
// the earlier entry's own.
const expectedBytes = (expect, i) => (expect.lastOfName.get(expect.rows[i].key) === i
  ? expect.files.get(expect.rows[i].key) : expect.earlier.get(i));

// The path of the native tool's file of stored name `key` (one character a
// byte) from `file`, as bytes, since the name is code page 932.
const nativePath = (file, key) => Buffer.concat([Buffer.from(`${native(file).fileDir}/`), Buffer.from(key, 'latin1')]);

// ---------------------------------------------------------------- in the page

// Installed in the page once it has loaded: takes every download as the page
// hands it over (the name and the bytes of its blob; no engine saves it), and
// records errors and policy violations.
function instrument() {
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = createObjectURL(blob);
    blobs.set(url, blob);
    return url;
  };
  window.testDownloads = [];
  HTMLAnchorElement.prototype.click = function click() {
    window.testDownloads.push({ name: this.download, blob: blobs.get(this.href) });
  };
  window.testProblems = [];
  window.addEventListener('error', (e) => window.testProblems.push(`error: ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => window.testProblems.push(`rejection: ${e.reason}`));
  document.addEventListener('securitypolicyviolation', (e) =>
    window.testProblems.push(`policy: ${e.violatedDirective} ${e.blockedURI}`));
}

let page;
let runs = 0;
let lang = 'en';
const say = (key, params) => text(texts, lang, key, params);
// The open times of the largest file, printed at the end (make bench
// measures them against their target).
const viewTimes = [];

async function waitRuns(n, timeout = 60000) {
  await waitFor(page, (k) => document.body.dataset.runs === String(k), n, { timeout, what: `${n} runs` });
}

// Opens image `index` (0 for the first) with the image control, as a person
// picks it from the list, and waits for its run.
async function chooseImage(index) {
  await page.eval((value) => {
    const select = document.getElementById('image-select');
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, String(index));
  runs += 1;
  await waitRuns(runs);
}

// Opens the page at `url`, waits for the program and instruments it.
async function open(url) {
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.state === 'ready', null, { what: 'the page to be ready' });
  await page.eval(instrument);
  runs = 0;
}

async function upload(file) {
  await page.upload('#file', disk(file));
  runs += 1;
  await waitRuns(runs);
}

// Drops `files` on the drop zone (or the element `on` picks), as when they
// are dragged there from the desktop, one DataTransfer for all; bytes are
// read here, names given. While they are dragged over the page, its drop
// target must show, and once dropped, go.
async function drop(files, { wait = true, on = '#drop' } = {}) {
  const items = files.map((f) => ({ name: path.basename(f), base64: fs.readFileSync(disk(f)).toString('base64') }));
  const target = await page.eval((list, selector) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of list) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    const zone = document.querySelector(selector);
    const shown = [];
    for (const type of ['dragenter', 'dragover', 'drop']) {
      shown.push(document.getElementById('drop-target').getClientRects().length > 0);
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
    shown.push(document.getElementById('drop-target').getClientRects().length > 0);
    return shown;
  }, items, on);
  checkEqual(target, [false, true, true, false], `a drop on ${on}: the page's drop target while dragged over, and after`);
  runs += 1;
  if (wait) await waitRuns(runs);
}

// The lines of the map's text that `selector` picks, as a person reads
// them: the disclosure opened with a click on its summary, and closed again.
async function textMapLines(selector = 'li') {
  return page.eval((picked) => {
    const summary = document.querySelector('#text-map summary');
    summary.click();
    const lines = [...document.querySelectorAll(`#text-map ${picked}`)].map((li) => li.textContent);
    summary.click();
    return lines;
  }, selector);
}

// The downloads since `from`, as { name, data }.
async function downloadsFrom(from) {
  const got = await page.eval(async (n) => {
    const out = [];
    for (const d of window.testDownloads.slice(n)) {
      const bytes = new Uint8Array(await d.blob.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      out.push({ name: d.name, base64: btoa(s) });
    }
    return out;
  }, from);
  return got.map((d) => ({ name: d.name, data: Buffer.from(d.base64, 'base64') }));
}

const downloadCount = () => page.eval(() => window.testDownloads.length);

// Runs `act` and returns the one download it starts.
async function downloadOf(act) {
  const before = await downloadCount();
  await act();
  await waitFor(page, (n) => window.testDownloads.length > n, before, { timeout: 20000, what: 'a download' });
  const [got] = await downloadsFrom(before);
  return got;
}

const messageNow = () => page.eval(() => ({
  text: document.getElementById('message').textContent,
  detail: document.getElementById('message-detail').hidden ? '' : document.getElementById('message-detail').textContent,
  error: document.getElementById('message').classList.contains('error'),
  resultHidden: document.getElementById('result').hidden,
}));

// axe-core on the page as it stands; returns the violations' ids and nodes.
async function axe(what) {
  if (!(await page.eval(() => typeof window.axe === 'object'))) await page.evalSource(axeSource);
  const violations = await page.eval(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
  });
  checkEqual(violations, [], `axe-core on the page ${what}`);
  return violations.length;
}

// The checks of the view of a file (view_checks.mjs), on the page as it
// stands.
const view = viewChecks({
  check, checkEqual, say, upload, axe, disk, work, native, nativePath,
  page: () => page,
  nativeFile: (file, key) => native(file).files.get(key),
});

// ---------------------------------------------------------------- the checks

// The table's cells as a person reads them; a row's View button aside.
const tableRows = () => page.eval(() => [...document.querySelectorAll('#listing tbody tr')].map((tr) =>
  [...tr.querySelectorAll('td')].map((td) => {
    const cell = td.cloneNode(true);
    cell.querySelector('button.view')?.remove();
    return cell.textContent;
  })));
const slotKey = (t, r) => `${t},${r}`;
const sorted = (keys) => [...keys].sort((a, b) => {
  const [at, ar] = a.split(',').map(Number);
  const [bt, br] = b.split(',').map(Number);
  return at - bt || ar - br;
});

// The sectors a run of `size` bytes from (track, r) reads: R 1 to 15, then
// the next track.
function runSlots(track, r, size) {
  const slots = [];
  for (let left = Math.floor(size / 512); left > 0 && track < 164 && r <= 255; --left) {
    if (r >= 1 && r <= 15) slots.push(slotKey(track, r));
    if (r === 15) { track += 1; r = 1; } else { r += 1; }
  }
  return slots;
}

// ---------------------------------------------------------------- the map

// The map as a person finds it, by pointing: its columns by pointing along
// the top row of each side's canvas, then each column's cells by pointing at
// each row of its pixels. Each cell comes with its side, its column, its box
// in whole CSS pixels from the canvas's corner and the words its tooltip
// shows. A pointer's place is in whole pixels, as an engine may round it.
const mapCells = () => page.eval(() => {
  const cells = [];
  document.querySelectorAll('#map canvas').forEach((canvas, head) => {
    const box = canvas.getBoundingClientRect();
    const point = (x, y) => {
      canvas.dispatchEvent(new MouseEvent('mousemove',
        { clientX: Math.ceil(box.left) + x, clientY: Math.ceil(box.top) + y, bubbles: true }));
      return canvas.title;
    };
    const columns = [];
    for (let x = 0; x < Math.floor(box.width); ++x) {
      if (!point(x, 0)) continue;
      const last = columns.at(-1);
      if (last?.right === x) last.right = x + 1;
      else columns.push({ left: x, right: x + 1 });
    }
    columns.forEach(({ left, right }, col) => {
      let last = null;
      for (let y = 0; y < Math.floor(box.height); ++y) {
        const words = point((left + right) >> 1, y);
        if (!words) last = null;
        else if (last?.words === words) last.bottom = y + 1;
        else cells.push(last = { head, col, left, right, top: y, bottom: y + 1, words });
      }
    });
  });
  // The pointer leaves, and with it the ring it draws.
  document.getElementById('map').dispatchEvent(new MouseEvent('mouseleave'));
  return cells;
});

// What the canvas drew for each cell of mapCells, against the map's colours
// (style.css): whether it drew the cell at all, whether the cell shows the
// colour of damage inside its left edge, whether its bottom-right corner
// shows the outline of the selected file, and whether it carries the mark
// for what the dump recorded (looked at while no file is selected): a ring
// of black or white inside a frame of the cell's fill, on both sides of
// the cell, with the ring's contrast against that fill. A 'more' cell's
// white rules cross the frame too, so they show no contrast.
const mapPixels = (cells) => page.eval((list) => {
  const style = getComputedStyle(document.getElementById('map'));
  const probe = document.createElement('canvas').getContext('2d');
  const rgb = (name) => {
    probe.fillStyle = style.getPropertyValue(name).trim();
    return [1, 3, 5].map((i) => parseInt(probe.fillStyle.slice(i, i + 2), 16));
  };
  const [bad, selected] = [rgb('--bad'), rgb('--map-selected')];
  // Read from a copy, which leaves the page's canvas as it was.
  const sides = [...document.querySelectorAll('#map canvas')].map((c) => {
    const copy = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height });
    const ctx = copy.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(c, 0, 0);
    return { scale: c.width / c.getBoundingClientRect().width, width: c.width, pixels: ctx.getImageData(0, 0, c.width, c.height).data };
  });
  const at = (head, x, y) => {
    const d = sides[head];
    const i = (Math.floor(y * d.scale) * d.width + Math.floor(x * d.scale)) * 4;
    return [...d.pixels.subarray(i, i + 4)];
  };
  const is = (p, colour) => p[3] === 255 && colour.every((v, k) => Math.abs(v - p[k]) <= 2);
  const luminance = (p) => {
    const [r, g, b] = p.slice(0, 3).map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [la, lb] = [luminance(a), luminance(b)];
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  };
  const inks = [[0, 0, 0], [255, 255, 255]];
  return list.map((c) => {
    const mid = (c.top + c.bottom) / 2;
    const edge = at(c.head, c.left + 0.5, mid);
    const rings = [at(c.head, c.left + 1.5, mid), at(c.head, c.right - 1.5, mid)];
    const ringed = rings.every((p) => inks.some((ink) => is(p, ink))) && is(rings[1], rings[0].slice(0, 3));
    return { drawn: edge[3] === 255, red: is(edge, bad), marked: is(at(c.head, c.right - 0.5, c.bottom - 0.5), selected),
      rerr: ringed && contrast(rings[0], edge) > 1.5, contrast: contrast(rings[0], edge) };
  });
}, cells);

// The kinds of cell the legend explains, in its order.
const legendKinds = () => page.eval(() => [...document.querySelectorAll('#legend li')].filter((li) => !li.hidden)
  .map((li) => li.dataset.legend));

// Every mark for what the dump recorded stands out against its cell's fill
// by 3:1 at least.
function checkMarkContrast(what, cells, pixels) {
  const weak = cells.flatMap((c, k) => (pixels[k].rerr && pixels[k].contrast < 3 ? [`${c.words} (${pixels[k].contrast.toFixed(2)}:1)`] : []));
  checkEqual(weak, [], `${what}: marks that stand out by less than 3:1`);
}

// A text of the page as a pattern: the values named in `groups` as numbers
// the pattern captures, the others as any text; the text begins the words
// (`where` 'start'), ends them ('end') or lies anywhere in them.
function wordsPattern(key, groups, where = 'start') {
  const params = {};
  for (const name of (texts[lang][key].match(/\{\w+\}/g) ?? [])) params[name.slice(1, -1)] = `\u0001${name.slice(1, -1)}\u0001`;
  const source = say(key, params).replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/\u0001(\w+)\u0001/g, (_, name) =>
    (groups.includes(name) ? `(?<${name}>\\d+)` : `(?<${name}>.*?)`));
  return new RegExp({ start: `^${source}`, end: `${source}$` }[where] ?? source);
}

// Where a cell's record lies, by the words it shows, which begin with its
// place: its track, and its number among the track's records; null for a
// cell of no record.
function recordPlace(words) {
  const place = wordsPattern('cellOtherPlace', ['track']).exec(words) ?? wordsPattern('cell', ['track', 'sector']).exec(words);
  const record = wordsPattern('cellRecord', ['number'], 'anywhere').exec(words);
  return place && record ? { track: Number(place.groups.track), number: Number(record.groups.number) } : null;
}

// The map's slot cells by the words they show, which begin with what
// claims the slot, then its track and sector; with the cell's place in
// `cells`.
function slotCells(cells) {
  const pattern = wordsPattern('cell', ['track', 'sector']);
  return cells.flatMap((c, k) => {
    const m = pattern.exec(c.words);
    return m ? [{ k, key: slotKey(Number(m.groups.track), Number(m.groups.sector)), what: m.groups.what }] : [];
  });
}

// The pointer over the gap between two columns of the map names no cell,
// and on either side of the gap names the column's own. A pointer's place is
// in whole pixels, so each canvas is moved for the look until its left edge
// lies on a whole pixel too, and the pointer goes to the first and last
// pixels of each gap, and of the cells around it. The columns' widths are
// found by pointing along the top row.
async function checkMapGaps() {
  const sides = await page.eval(() => [...document.querySelectorAll('#map canvas')].map((canvas) => {
    const left = canvas.getBoundingClientRect().left;
    canvas.style.transform = `translateX(${Math.ceil(left) - left}px)`;
    const box = canvas.getBoundingClientRect();
    const named = (x) => {
      canvas.dispatchEvent(new MouseEvent('mousemove', { clientX: box.left + x, clientY: Math.ceil(box.top) + 1, bubbles: true }));
      return canvas.title !== '';
    };
    // The first column's pixels, then its gap's, as far as the next column.
    let width = 0;
    while (named(width)) ++width;
    let pitch = width;
    while (pitch < 100 && !named(pitch)) ++pitch;
    const looks = [];
    const columns = Math.floor((box.width + pitch - width) / pitch);
    for (const col of [0, 1, columns >> 1, columns - 2]) {
      const x = col * pitch;
      looks.push({ col, cell: named(x) && named(x + width - 1), gap: [named(x + width), named(x + pitch - 1)],
        next: named(x + pitch) });
    }
    canvas.style.transform = '';
    // The pointer leaves, and with it what it shows.
    document.getElementById('map').dispatchEvent(new MouseEvent('mouseleave'));
    return { whole: Number.isInteger(box.left), width, pitch, looks };
  }));
  sides.forEach((side, head) => {
    check(side.whole && side.width > 0 && side.pitch > side.width,
      `side ${head}: columns of ${side.width} pixels every ${side.pitch}, from a whole pixel: ${side.whole}`);
    for (const look of side.looks) {
      checkEqual([look.cell, look.gap, look.next], [true, [false, false], true],
        `side ${head}: the pointer names column ${look.col}'s cell, none over the gap after it, then the next column's`);
    }
  });
}

// Clicks a cell of the map where a person would, in its middle.
const clickCell = (c) => page.eval((cell) => {
  const box = document.querySelectorAll('#map canvas')[cell.head].getBoundingClientRect();
  document.querySelectorAll('#map canvas')[cell.head].dispatchEvent(new MouseEvent('click', {
    clientX: Math.ceil(box.left) + ((cell.left + cell.right) >> 1), clientY: Math.ceil(box.top) + ((cell.top + cell.bottom) >> 1),
    bubbles: true,
  }));
}, c);
const selectedRow = () => page.eval(() => document.querySelector('#listing tbody tr[aria-selected="true"]')?.dataset.index ?? null);

// The failure reasons the japanese image's entries must show, and the
// errors image's: the sector that stops a run, and what the dump recorded
// of it, where one does.
const kReasons = {
  'DIR/FILE.TXT': ['reasonName'], 'BROKEN.BIN': ['reasonMissingAt', { track: 3, sector: 5 }],
  'SHORT.BIN': ['reasonShortAt', { track: 4, sector: 3 }], 'HUGE.DAT': ['reasonTooLarge'],
  'NODATA.BIN': ['reasonNoDataAt', { track: 2, sector: 6, status: 'statusE0' }],
  'FILE20.BIN': ['reasonNoDataAt', { track: 6, sector: 3, status: 'statusE0' }],
  'FILE29.BIN': ['reasonMissingAt', { track: 9, sector: 10 }],
  'LOST.TXT': ['reasonMissingAt', { track: 2, sector: 9 }], 'NOWHERE.BIN': ['reasonMissingAt', { track: 170, sector: 1 }],
};
const reasonText = (name) => {
  const [key, params = {}] = kReasons[name] ?? ['reasonUnknown'];
  return say(key, params.status ? { ...params, status: say(params.status) } : params);
};
// The sectors read with an error that the errors image's rows name, the
// crafted disk's and the view image's, each with its status's text.
const kErrorSectors = {
  'CRC.BIN': [[2, 3, 'statusB0']], 'LAST.BIN': [[2, 10, 'status40']], 'FILE03.BIN': [[2, 5, 'statusB0']],
  'LONGFILE.DAT': [[4, 14, 'statusB0']], 'F00.BIN': [[2, 1, 'statusB0']], 'ERROR.TXT': [[2, 6, 'statusB0']],
};
// What the page must show for the japanese image, written out here so that a
// fault shared by the page's and this test's decoding shows too.
const kJapaneseNames = ['日本語.TXT', 'ソフト.BAS', 'ｹﾞｰﾑ.ﾃﾞﾀ', 'CTL?A.DAT', 'DIR/FILE.TXT', 'SAME.TXT',
  'SAME.TXT', 'BROKEN.BIN', 'SHORT.BIN', '表.TXT', 'HUGE.DAT'];

// How the table keeps its shape, as laid out at the window's width: no
// number is wider than its column or wraps, no header breaks inside a word
// (none wraps at all), and each swatch sits on its name's line.
const tableShape = () => page.eval(() => {
  const lines = (node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    return { lines: tops.size, width: range.getBoundingClientRect().width };
  };
  const narrow = [];
  for (const td of document.querySelectorAll('#listing td.num')) {
    const style = getComputedStyle(td);
    const room = td.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const text = [...td.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
    const got = lines(text);
    if (got.lines !== 1 || got.width > room + 0.5) narrow.push(`${td.closest('tr').dataset.index}:${td.className}:${td.textContent}`);
  }
  const brokenHeaders = [...document.querySelectorAll('#listing th')].filter((th) => lines(th).lines > 1).map((th) => th.textContent);
  const swatchesAlone = [...document.querySelectorAll('#listing td.name')].filter((td) => {
    const swatch = td.querySelector('.swatch').getBoundingClientRect();
    const name = td.querySelector('button, span:not(.swatch)').getClientRects()[0];
    return !name || swatch.bottom <= name.top || swatch.top >= name.bottom;
  }).map((td) => td.textContent);
  return [narrow, brokenHeaders, swatchesAlone];
});

// What is cut off at the window's width: the page wider than the window,
// an element of the input or the result beyond its edges (the map scrolls
// within its own box, as does the command line's listing), a cell whose
// text overflows it.
const cutOff = () => page.eval(() => {
  const width = Math.min(document.documentElement.clientWidth, document.documentElement.getBoundingClientRect().width);
  const out = [];
  // A page narrower than its window (WebKit) has the window's scroll width.
  if (!document.documentElement.style.width && document.documentElement.scrollWidth > width) {
    out.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  }
  for (const el of document.querySelectorAll('header *, #input *, #result *')) {
    if (el.closest('#map, #answer pre, [hidden], thead') || el.getClientRects().length === 0) continue;
    const box = el.getBoundingClientRect();
    if (box.right > width + 0.5 || box.left < -0.5) out.push(`${el.tagName}#${el.id}.${el.className} ${Math.round(box.left)} to ${Math.round(box.right)}`);
  }
  for (const el of document.querySelectorAll('#listing td, #facts dd, #message, #saved')) {
    if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.tagName}.${el.className} overflows: ${el.textContent}`);
  }
  return { width, out: out.slice(0, 8) };
});

// The table keeps its shape at the window's width, and at 320 px becomes a
// list of cards, with nothing cut off.
async function checkTableShape(file) {
  const [numbers, headers, swatches] = await tableShape();
  checkEqual({ numbers, headers, swatches }, { numbers: [], headers: [], swatches: [] }, `${file}: the table's shape`);
  if (!['japanese.d88', 'reused-64.d88'].includes(file)) return;
  // A window of 320 px, or where the engine keeps its window wider
  // (MiniBrowser), a page of 320 px in it: the cards follow the width of
  // the page's column either way.
  await page.emulate({ width: 320, height: 700 });
  await page.eval(() => {
    if (document.documentElement.clientWidth > 330) document.documentElement.style.width = '320px';
  });
  const narrow = await cutOff();
  const cards = await page.eval(() => getComputedStyle(document.querySelector('#listing tbody tr')).display);
  checkEqual([narrow.out, cards], [[], 'flex'], `${file}: at ${Math.round(narrow.width)} px, the rows as cards, nothing cut off`);
  const shape = await tableShape();
  checkEqual([shape[0], shape[2]], [[], []], `${file}: at ${Math.round(narrow.width)} px, the cards' numbers and swatches`);
  await page.eval(() => document.documentElement.style.removeProperty('width'));
  await page.emulate(kViewport);
}

// Checks the page on one image, uploaded or dropped; `every` checks every
// row's download and marked cells, else every seventh row's and every
// earlier entry's of a reused name (the zip holds every file).
async function checkDisk(file, { every, dropped = false }) {
  const { red, tracks, marked } = byName.get(file);
  const expect = native(file);
  const { lastOfName } = expect;
  if (dropped) await drop([file]);
  else await upload(file);
  const numbers = new Intl.NumberFormat(lang);
  const rows = await tableRows();
  const expectedRows = expect.rows.map((r, i) => {
    const sectors = (kErrorSectors[r.name] ?? []).map(([track, sector, status]) =>
      say('sectorsWithStatus', { list: say('textMapOne', { track, sector }), status: say(status) })).join(say('listSeparator'));
    let state = r.warned ? say('writtenWithErrors', { sectors }) : say('written');
    // A file saved under another name than it shows says which.
    if (expect.names[i] !== r.name) {
      state = say('writtenAs', { saveName: expect.names[i] });
      if (r.warned) state = say('readErrorsIn', { state, sectors });
    }
    if (r.failed) state = say('failed', { reason: reasonText(r.name) });
    else if (lastOfName.get(r.key) !== i) {
      state = say('replaced', { number: lastOfName.get(r.key) + 1, saveName: expect.names[i] });
      if (r.warned) state = say('readErrorsIn', { state, sectors });
    }
    return [String(i + 1), r.name, r.track, r.sector, numbers.format(r.size), state];
  });
  checkEqual(rows, expectedRows, `${file}: the table against the native listing`);
  if (file === 'japanese.d88') {
    checkEqual(rows.map((r) => r[1]), kJapaneseNames, `${file}: the names`);
    const facts = await page.eval(() => [...document.querySelectorAll('#facts dd')].map((d) => d.textContent));
    checkEqual(facts.slice(0, 4), ['japanese.d88', 'テスト', say('mediaValue', { media: '2HD', byte: '0x20' }),
      say('imagesShown', { count: 2, number: 1 })],
      `${file}: the header facts`);
    check(facts[4]?.startsWith(`${layoutMain('2HD', 79, 15, 512)}${say('layoutPartSeparator')}`), `${file}: the layout ${facts[4]}`);
  }

  await checkTableShape(file);

  // Every file the page offers, saved one by one, against FILE, and an
  // earlier entry of a reused name against the bytes it stored.
  const offered = await page.eval(() => [...document.querySelectorAll('#listing tbody tr')].map((tr) => tr.querySelector('button.save') !== null));
  checkEqual(offered, expect.rows.map((r) => !r.failed), `${file}: the rows that offer their file`);
  const wanted = [];
  for (let i = 0; i < offered.length; ++i) {
    if (offered[i] && (every || i % 7 === 0 || lastOfName.get(expect.rows[i].key) !== i)) wanted.push(i);
  }
  const before = await downloadCount();
  await page.eval((list) => {
    for (const i of list) document.querySelector(`#listing tbody tr:nth-child(${i + 1}) button.save`).click();
  }, wanted);
  // The page asks the worker for each file: they arrive a moment later.
  await waitFor(page, (n) => window.testDownloads.length >= n, before + wanted.length,
    { timeout: 20000, what: `${wanted.length} files saved` }).catch(() => {});
  const saved = await downloadsFrom(before);
  check(saved.length === wanted.length, `${file}: ${saved.length} of ${wanted.length} files saved`);
  wanted.forEach((i, n) => {
    const r = expect.rows[i];
    const got = saved[n] ?? { name: '', data: Buffer.alloc(0) };
    check(got.name === expect.names[i], `${file}: row ${i + 1} is saved as ${JSON.stringify(got.name)}, not ${JSON.stringify(expect.names[i])}`);
    const want = expectedBytes(expect, i);
    check(want !== undefined && Buffer.compare(got.data, want) === 0,
      `${file}: the saved ${r.name} of row ${i + 1} (${got.data.length} bytes) differs from what the native tool writes (${want?.length} bytes)`);
  });
  // The page says what it saved last.
  if (wanted.length) {
    const last = wanted.at(-1);
    checkEqual(await page.eval(() => document.getElementById('saved').textContent),
      say('savedFile', { name: expect.names[last], bytes: expectedBytes(expect, last)?.length ?? 0 }), `${file}: the line on the file saved`);
  }

  // The zip: under each name what FILE holds, and every earlier entry of a
  // reused name under its own; names flagged UTF-8.
  const zip = await downloadOf(() => page.click('#save-all'));
  check(zip.name === file.replace(/\.[^.]*$/, '.zip'), `${file}: the zip is named ${zip.name}`);
  const unzipped = unzipSync(new Uint8Array(zip.data));
  const expectZip = new Map(expect.rows.flatMap((r, i) => (r.failed ? [] : [[expect.names[i], expectedBytes(expect, i)]])));
  checkEqual(await page.eval(() => document.getElementById('saved').textContent),
    say(expectZip.size === 1 ? 'savedZipOne' : 'savedZip', { name: zip.name, count: expectZip.size }), `${file}: the line on the zip saved`);
  checkEqual(Object.keys(unzipped).sort(), [...expectZip.keys()].sort(), `${file}: the zip's names`);
  for (const [name, data] of expectZip) {
    check(unzipped[name] && Buffer.compare(Buffer.from(unzipped[name]), data) === 0, `${file}: ${name} in the zip`);
  }
  const z = zip.data;
  const end = z.length - 22;
  let at = z.readUInt32LE(end + 16);
  for (let i = 0; i < z.readUInt16LE(end + 10); ++i) {
    const local = z.readUInt32LE(at + 42);
    check((z.readUInt16LE(at + 8) & 0x800) && (z.readUInt16LE(local + 6) & 0x800), `${file}: zip entry ${i} has the UTF-8 flag`);
    at += 46 + z.readUInt16LE(at + 28) + z.readUInt16LE(at + 30) + z.readUInt16LE(at + 32);
  }

  // The map, found by pointing at it: a cell per slot, each drawn, the red
  // ones where the image lacks a sector or holds it short, by their colour
  // and by their words; the directory in sectors 5 to 15 of track 0.
  const map = await mapCells();
  const slots = slotCells(map);
  let pixels = await mapPixels(map);
  check(slots.length === tracks * 15, `${file}: ${slots.length} cells for ${tracks} tracks`);
  check(pixels.every((p) => p.drawn), `${file}: every cell drawn`);
  const wantRed = sorted(red.map(([t, r]) => slotKey(t, r)));
  checkEqual(sorted(slots.filter((s) => pixels[s.k].red).map((s) => s.key)), wantRed, `${file}: the red cells`);
  checkEqual(sorted(slots.filter((s) => [say('cellMissing'), say('cellShort')].includes(s.what)).map((s) => s.key)), wantRed,
    `${file}: the cells that say they are missing or short`);
  checkEqual(sorted(slots.filter((s) => s.what === say('cellDir')).map((s) => s.key)),
    sorted([5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15].map((r) => slotKey(0, r))), `${file}: the directory's cells`);
  // The mark for what the dump recorded, where the image says so and
  // nowhere else, standing out against its cell by 3:1 at least, and
  // explained in the legend only then.
  checkEqual(sorted(slots.filter((s) => pixels[s.k].rerr).map((s) => s.key)), sorted(marked.map(([t, r]) => slotKey(t, r))),
    `${file}: the cells marked for read errors`);
  checkMarkContrast(file, map, pixels);
  const legendShown = (await legendKinds()).some((kind) => kind === 'rerr' || kind === 'nodata');
  check(legendShown === (marked.length > 0), `${file}: the legend ${legendShown ? 'shows' : 'hides'} the read-error marks`);
  if (file === 'sample.d88') checkEqual(await legendKinds(), ['entry', 'dir', 'unused', 'selected'], `${file}: the legend`);
  if (file === 'full.d88') {
    // No file's hue comes near the red of damage, in the table or on the map.
    const near = await page.eval(() => {
      const hue = (css) => {
        const probe = document.createElement('canvas').getContext('2d');
        probe.fillStyle = css;
        const [r, g, b] = [1, 3, 5].map((i) => parseInt(probe.fillStyle.slice(i, i + 2), 16) / 255);
        const max = Math.max(r, g, b);
        const d = max - Math.min(r, g, b);
        const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
        return (h * 60 + 360) % 360;
      };
      const bad = hue(getComputedStyle(document.getElementById('map')).getPropertyValue('--bad').trim());
      return [...document.querySelectorAll('#listing .swatch')].map((el) => hue(getComputedStyle(el).backgroundColor))
        .map((h, i) => [i + 1, Math.round(Math.min(Math.abs(h - bad), 360 - Math.abs(h - bad)))]).filter(([, d]) => d < 40);
    });
    checkEqual(near, [], `${file}: files whose hue lies within 40° of the red of damage`);
  }

  // Selecting a row marks exactly the cells of its run; clicking one of
  // those cells that names the file selects its row, and clicking it again
  // lets it go.
  const shown = new Set(slots.map((s) => s.key));
  const keyOf = (k) => slots.find((s) => s.k === k)?.key ?? map[k].words;
  for (let i = 0; i < expect.rows.length; i += every ? 1 : 7) {
    const r = expect.rows[i];
    await page.click(`#listing tbody tr:nth-child(${i + 1}) td:first-child`);
    pixels = await mapPixels(map);
    const marked = pixels.flatMap((p, k) => (p.marked ? [keyOf(k)] : []));
    const want = runSlots(Number(r.track), Number(r.sector), r.size).filter((s) => shown.has(s));
    checkEqual(sorted(marked), sorted(want), `${file}: the cells marked for row ${i + 1} (${r.name})`);
    await page.click(`#listing tbody tr:nth-child(${i + 1}) td:first-child`);
    const own = slots.find((s) => want.includes(s.key) && s.what === r.name);
    if (own) {
      await clickCell(map[own.k]);
      checkEqual(await selectedRow(), String(i), `${file}: a click on ${own.key} (${r.name}) selects row ${i + 1}`);
      await clickCell(map[own.k]);
      checkEqual(await selectedRow(), null, `${file}: a second click on ${own.key} lets row ${i + 1} go`);
    }
  }
  return expect;
}

// Read errors the dump recorded, on the tool's layout: the table and its
// files as checkDisk sees them, then the sentence on the directory, the
// summary, the words on hover and in the map's text; and on a disk of
// another layout, the marks, the words and the count.
async function checkReadErrors() {
  await checkDisk('errors.d88', { every: true });
  const got = await pageState();
  checkEqual(got.answer, say('dirErrorOne', { sectors: '5' }), 'errors.d88: the sentence on the directory');
  checkEqual(got.message, [[['summary', { entries: 6, files: 5 }], ['summaryFailed', { failed: 1 }], ['summaryEnd']],
    [['summaryRecordsStart'], ['summaryReadErrorPart', { count: 3 }], ['summaryRecordsAnd'],
      ['summaryNoDataPart', { count: 2 }], ['summaryRecordsEnd']]].map((parts) => parts.map(([key, params]) => say(key, params)).join(''))
    .join(say('sentenceSeparator')), 'errors.d88: the summary counts the sectors');
  const warnRows = await page.eval(() => [...document.querySelectorAll('#listing td.warn')].map((td) => td.closest('tr').dataset.index));
  checkEqual(warnRows, ['1', '5'], 'errors.d88: the rows whose state warns');
  // The map, found by pointing: each cell's words name its status, and a
  // record the tool passes over carries its own.
  const map = await mapCells();
  const pixels = await mapPixels(map);
  const slots = slotCells(map);
  const slotAt = (track, r) => slots.find((x) => x.key === slotKey(track, r));
  for (const [track, r, key] of [[2, 3, 'statusB0'], [2, 6, 'statusE0'], [2, 7, 'status10'], [0, 5, 'statusB0']]) {
    const title = map[slotAt(track, r)?.k]?.words;
    check(title?.includes(say(key)), `errors.d88: the cell of track ${track} sector ${r} says ${JSON.stringify(title)}, not ${say(key)}`);
  }
  const passedOver = map.filter((c, k) => pixels[k].rerr && !slots.some((x) => x.k === k));
  check(passedOver.length === 1 && passedOver[0].words.includes(say('statusC0')),
    `errors.d88: the record without data that the tool passes over: ${JSON.stringify(passedOver.map((c) => c.words))}`);
  const dup = slotAt(2, 8);
  check(dup && !pixels[dup.k].rerr && !pixels[dup.k].red && !map[dup.k].words.includes(say('statusC0')),
    `errors.d88: sector 8 of track 2 is read from its good record (${map[dup?.k]?.words})`);
  const lines = await textMapLines();
  const status = (track, sector, key) => say('textMapStatus', {
    text: say('sectorsWithStatus', { list: say('textMapOne', { track, sector }), status: say(key) }) });
  check(lines[0]?.includes(status(0, 5, 'statusB0')), `errors.d88: the map's text for the directory: ${lines[0]}`);
  check(lines[2]?.includes(status(2, 3, 'statusB0')), `errors.d88: the map's text for CRC.BIN: ${lines[2]}`);
  check(lines[3]?.includes(status(2, 6, 'statusE0')), `errors.d88: the map's text for NODATA.BIN: ${lines[3]}`);
  check(lines[4]?.includes(status(2, 7, 'status10')), `errors.d88: the map's text for DELETED.BIN: ${lines[4]}`);

  await upload('2d-errors.d88');
  const other = await pageState();
  checkEqual(other.message, [say('summaryOther'), [say('summaryRecordsStart'), say('summaryReadErrorPartOne', { count: 1 }),
    say('summaryRecordsAnd'), say('summaryNoDataPartOne', { count: 1 }), say('summaryRecordsEnd')].join('')].join(say('sentenceSeparator')),
    '2d-errors.d88: the message counts the sectors');
  const otherMap = await mapCells();
  const otherPixels = await mapPixels(otherMap);
  const markedCells = otherMap.filter((c, k) => otherPixels[k].rerr);
  const marks = markedCells.map((c) => recordPlace(c.words)).map((g) => g && `${g.track},${g.number - 1}`);
  checkMarkContrast('2d-errors.d88', otherMap, otherPixels);
  checkEqual(marks, ['10,0', '3,4'], '2d-errors.d88: the records marked');
  const title = markedCells[0]?.words;
  check(title?.includes(say('statusF0')), `2d-errors.d88: the record without data says ${JSON.stringify(title)}`);
  const records = await textMapLines('li.records');
  const note = (track, number, r, key) => records.find((l) => l.includes(say('textMapTrack', { track, records: '' })))
    ?.includes(say('textMapRecordStatus', { number, r, status: say(key) }));
  check(note(3, 5, 5, 'statusB0') && note(10, 1, 1, 'statusF0') && note(0, 3, 3, 'status10'),
    `2d-errors.d88: the map's text names the statuses: ${records.join(' | ')}`);
  const legend = await page.eval(() => document.getElementById('legend-error').hidden);
  check(!legend, '2d-errors.d88: the legend explains the mark');

  // Errors just before and just after the directory's sectors, and in a
  // file: not a word of the directory. An error in a directory sector after
  // the one the run stopped at, which the tool never read: the page names
  // only the sector missing.
  await checkDisk('errors-outside.d88', { every: false });
  checkEqual((await pageState()).answer, '', 'errors-outside.d88: no word of the directory');
  await upload('errors-unread.d88');
  checkEqual((await pageState()).answer, say('dirMissing', { sectors: '6' }) + say('dirMissingEntries', { first: 33, last: 64 }),
    'errors-unread.d88: the answer names the missing sector alone');

  // In the dark colour scheme too, where the engine can be told of it.
  await upload('errors.d88');
  if (await page.emulate({ scheme: 'dark' })) {
    await page.eval(() => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(resolve)); }));
    const dark = await mapCells();
    const darkPixels = await mapPixels(dark);
    checkEqual(sorted(slotCells(dark).filter((x) => darkPixels[x.k].rerr).map((x) => x.key)),
      sorted(byName.get('errors.d88').marked.map(([t, r]) => slotKey(t, r))), 'errors.d88, dark: the cells marked for read errors');
    checkMarkContrast('errors.d88, dark', dark, darkPixels);
    await page.emulate({ scheme: 'light' });
  }
}

// Pointing at a cell rings it in the accent colour and writes its words in
// the line under the map, which leads with the file's name; the pointer
// leaving takes the ring and the words away.
async function checkHover() {
  const map = await mapCells();
  const slot = slotCells(map).find((x) => x.key === slotKey(2, 2));
  const cell = map[slot.k];
  const ringAt = (at) => page.eval((c) => {
    const canvas = document.querySelectorAll('#map canvas')[c.head];
    const scale = canvas.width / canvas.getBoundingClientRect().width;
    const pixel = canvas.getContext('2d').getImageData(Math.floor((c.left - 0.5) * scale), Math.floor(((c.top + c.bottom) / 2) * scale), 1, 1).data;
    const probe = document.createElement('canvas').getContext('2d');
    probe.fillStyle = getComputedStyle(document.getElementById('map')).getPropertyValue('--accent').trim();
    const accent = [1, 3, 5].map((i) => parseInt(probe.fillStyle.slice(i, i + 2), 16));
    return accent.every((v, k) => Math.abs(v - pixel[k]) <= 2);
  }, at);
  await page.eval((c) => {
    const canvas = document.querySelectorAll('#map canvas')[c.head];
    const box = canvas.getBoundingClientRect();
    canvas.dispatchEvent(new MouseEvent('mousemove', { clientX: Math.ceil(box.left) + ((c.left + c.right) >> 1),
      clientY: Math.ceil(box.top) + ((c.top + c.bottom) >> 1), bubbles: true }));
  }, cell);
  await waitFor(page, () => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))); }));
  const line = await page.eval(() => document.getElementById('map-cell').textContent);
  checkEqual([await ringAt(cell), line, line.startsWith(say('cell', { what: 'ソフト.BAS', track: 2, cylinder: 1, head: 0, sector: 2 }))],
    [true, cell.words, true], 'pointing at track 2 sector 2 rings it and names its file first in the line under the map');
  await page.eval(() => document.getElementById('map').dispatchEvent(new MouseEvent('mouseleave')));
  checkEqual([await ringAt(cell), await page.eval(() => document.getElementById('map-cell').textContent)], [false, ''],
    'the pointer gone, the ring and the words go');
}

// The map's text names the damaged sectors of the japanese image's files.
async function checkTextMap() {
  const lines = await textMapLines('li[data-index]');
  const one = (track, sector) => say('textMapOne', { track, sector });
  check(lines[7]?.includes(say('textMapMissing', { list: one(3, 5) })), `the map's text for BROKEN.BIN: ${lines[7]}`);
  check(lines[8]?.includes(say('textMapShort', { list: one(4, 3) })), `the map's text for SHORT.BIN: ${lines[8]}`);
  check(lines[0]?.includes(say('textMapWhole')), `the map's text for 日本語.TXT: ${lines[0]}`);
}

// The map's text is written after the table and the map. A person who
// opens it the moment the run ends reads it whole; one who kept it open
// reads nothing of the last disk's, and soon all of the new one's.
async function checkTextMapAtOnce(file, next) {
  const watchRun = (k, open) => page.eval((run, kept) => {
    window.textAtOnce = null;
    const watch = new MutationObserver(() => {
      if (document.body.dataset.runs !== String(run)) return;
      watch.disconnect();
      const summary = document.querySelector('#text-map summary');
      if (!kept) summary.click();
      window.textAtOnce = [...document.querySelectorAll('#text-map li')].map((li) => li.textContent);
      if (!kept) summary.click();
    });
    watch.observe(document.body, { attributes: true, attributeFilter: ['data-runs'] });
  }, k, open);
  const settled = async () => {
    await new Promise((r) => setTimeout(r, 300));
    const lines = await textMapLines();
    const first = await page.eval(() => document.querySelector('#listing tbody tr .name :is(button.save, span:not(.swatch))').textContent);
    check(lines.some((l) => l.includes(first)), `the map's text names ${first}: ${lines[0]}`);
    return lines;
  };
  await watchRun(runs + 1, false);
  await upload(file);
  const opened = await page.eval(() => window.textAtOnce);
  const before = await settled();
  checkEqual(opened, before, `${file}: the map's text opened as the run ends`);

  await page.click('#text-map summary');
  await watchRun(runs + 1, true);
  await upload(next);
  const kept = await page.eval(() => window.textAtOnce);
  await new Promise((r) => setTimeout(r, 300));
  const keptLater = await page.eval(() => [...document.querySelectorAll('#text-map li')].map((li) => li.textContent));
  await page.click('#text-map summary');
  const after = await settled();
  const stale = kept.filter((l) => !after.includes(l));
  checkEqual(stale, [], `${next}: lines of the last disk in the open map's text as the run ends`);
  checkEqual(keptLater, after, `${next}: the open map's text once the run has ended`);
}

// The message the page shows, against the text `key` takes.
async function checkMessage(what, sentences, { error }) {
  const got = await messageNow();
  const want = sentences.map((parts) => parts.map(([key, params]) => say(key, params)).join('')).join(say('sentenceSeparator'));
  checkEqual(got.text, want, `${what}: the message`);
  check(got.error === error, `${what}: the message ${error ? 'shows' : 'does not show'} as an error`);
  if (error) check(got.resultHidden, `${what}: no result is shown`);
}

// Holds back the page's next request to its worker to run an image, and
// the page's own read of the file where it reads files itself (WebKit, on a
// page opened as a file), until window.testRelease(): the page shows the
// run as under way meanwhile.
async function holdRun() {
  await page.eval(() => {
    const post = Worker.prototype.postMessage;
    const read = Blob.prototype.arrayBuffer;
    let held = null;
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    Worker.prototype.postMessage = function hold(message, transfer) {
      if (message?.type === 'run' && !held) held = [this, message, transfer];
      else post.call(this, message, transfer);
    };
    Blob.prototype.arrayBuffer = function holdRead() {
      return released.then(() => read.call(this));
    };
    window.testRelease = () => {
      Worker.prototype.postMessage = post;
      Blob.prototype.arrayBuffer = read;
      release();
      if (held) post.call(held[0], held[1], held[2]);
    };
  });
}

// A file chosen by pointer leaves no focus ring on the drop box, where the
// chooser has the focus; reached by keyboard, the chooser rings it.
async function checkChooserRing() {
  if (!(await page.choose('#drop', disk('sample.d88')))) return;
  runs += 1;
  await waitRuns(runs);
  const ring = () => page.eval(() => getComputedStyle(document.getElementById('drop')).outlineStyle);
  checkEqual([await focusedNow(), await ring()], ['file', 'none'], 'a file chosen by pointer: no ring left on the drop box');
  await page.press('Tab', 'Shift');
  await page.press('Tab');
  checkEqual([await focusedNow(), await ring() !== 'none'], ['file', true], 'the chooser reached by keyboard rings the drop box');
}

// Bad input: each gets its message, and the page takes an image afterwards.
async function checkBadInput() {
  await upload('not-d88.bin');
  await checkMessage('not-d88.bin', [[['notD88', { name: 'not-d88.bin' }]]], { error: true });
  await upload('too-big.d88');
  await checkMessage('too-big.d88', [[['tooBig', { name: 'too-big.d88', size: 64 }]]], { error: true });
  await upload('empty.d88');
  await checkMessage('empty.d88', [[['empty', { name: 'empty.d88' }]]], { error: true });
  // A read that fails: the file is removed after it was chosen, before the
  // worker gets to read it.
  fs.copyFileSync(disk('sample.d88'), disk('gone.d88'));
  await holdRun();
  await page.upload('#file', disk('gone.d88'));
  runs += 1;
  await waitFor(page, () => document.body.dataset.state === 'working', null, { what: 'the run to start' });
  fs.rmSync(disk('gone.d88'));
  await page.eval(() => window.testRelease());
  await waitRuns(runs);
  // The page's own sentence, in its language; the browser's words only as
  // a detail below it.
  const gone = await messageNow();
  const [before] = say('errorDetail', { error: '\u0000' }).split('\u0000');
  check(gone.error && gone.resultHidden && gone.text === say('readFailed', { name: 'gone.d88' }) &&
    gone.detail.startsWith(before) && gone.detail.length > before.length,
  `a failed read: the message ${JSON.stringify(gone.text)}, the detail ${JSON.stringify(gone.detail)}`);
  await axe('refusing an image');
  // The next run says nothing of the last one's detail.
  await upload('sample.d88');
  checkEqual((await messageNow()).detail, '', 'a good image after a failed read: no detail');
  // Several files at once, dropped on the table: the whole page takes a
  // drop, and the files make a collection of their disks.
  await drop(['sample.d88', 'japanese.d88'], { on: '#listing', wait: false });
  runs -= 1;
  await waitFor(page, () => document.body.dataset.collection === 'done', null, { what: 'the collection' });
  checkEqual(await page.eval(() => [document.getElementById('result').hidden,
    document.querySelectorAll('#collection-table tbody tr').length]), [true, 3], 'two files dropped: a collection of their 3 disks');
}

// A second image during a run stops the run and is read instead; Cancel
// stops a run by keyboard and the page takes the next image at once.
async function checkRuns() {
  // The first run is held before the program gets it, so that the second
  // image comes while it is under way however soon the page would finish it.
  await holdRun();
  await drop(['slow.d88'], { wait: false });
  await waitFor(page, () => document.body.dataset.state === 'working', null, { what: 'the run to start' });
  // The stopped run counts as handled, as does the new one.
  await drop(['sample.d88'], { wait: false });
  await page.eval(() => window.testRelease());
  await waitRuns(runs);
  await checkMessage('a second image during a run', [[['replacedRun', { old: 'slow.d88', name: 'sample.d88' }]],
    [['summary', { entries: 5, files: 5 }], ['summaryEnd']]], { error: false });

  // By keyboard: the file control has the focus after a choice; Tab
  // reaches the folder control, and the next Tab Cancel.
  await page.upload('#file', disk('slow.d88'));
  runs += 1;
  await waitFor(page, () => document.body.dataset.state === 'working', null, { what: 'the run to start' });
  await page.eval(() => document.getElementById('file').focus());
  await page.press('Tab');
  await page.press('Tab');
  check(await page.eval(() => document.activeElement.id === 'cancel'), 'Tab from the file control and the folder control reaches Cancel');
  await page.press('Enter');
  await waitRuns(runs);
  await checkMessage('Cancel', [[['cancelled', { name: 'slow.d88' }]]], { error: false });
  check(await page.eval(() => document.getElementById('result').hidden), 'Cancel: no result is shown');
  await checkDisk('sample.d88', { every: false });

  // The page as it stands during a run, held there: the worker gets the
  // image only once axe-core is done, then the run is cancelled. The last
  // disk's result may stay in sight a moment, but saves nothing while the
  // run is under way, and is hidden once the run goes on.
  await holdRun();
  await page.upload('#file', disk('sample.d88'));
  runs += 1;
  await waitFor(page, () => document.body.dataset.state === 'working', null, { what: 'the run to start' });
  const downloads = await downloadCount();
  await page.eval(() => document.querySelector('#listing button.save').click());
  await waitFor(page, () => document.getElementById('result').hidden, null, { what: 'the last result to be hidden' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  checkEqual(await downloadCount(), downloads, 'a run under way: the last disk\'s Save starts no download');
  await axe('during a run');
  await page.eval(() => { window.testRelease(); document.getElementById('cancel').click(); });
  await waitRuns(runs);
}

// The language: the page opens in the browser's, the control switches at
// once and keeps the disk, and the choice holds on the next visit.
async function checkLanguage(url) {
  const other = lang === 'ja' ? 'en' : 'ja';
  const shown = () => page.eval(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    button: document.getElementById('language').textContent,
    state: document.querySelector('#listing tbody tr:nth-child(5) td.state')?.textContent,
    rows: document.querySelectorAll('#listing tbody tr').length,
    sides: [...document.querySelectorAll('#map .side')].map((side) => [side.querySelector('span').textContent,
      side.querySelector('canvas').getAttribute('aria-label')]),
  }));
  const before = await shown();
  checkEqual([before.lang, before.title, before.button], [lang, say('title'), say('otherLanguage')],
    'the page opens in the browser\'s language');
  // By keyboard: the control comes just before the file control.
  await page.eval(() => document.getElementById('file').focus());
  await page.press('Tab', 'Shift');
  check(await page.eval(() => document.activeElement.id === 'language'), 'Shift+Tab from the file control reaches the language control');
  await page.press('Enter');
  // The map's sides are drawn anew a step at a time, their labels last.
  await waitFor(page, (l) => document.documentElement.lang === l &&
    [...document.querySelectorAll('#map .side')].every((side) => side.querySelector('span')), other,
  { what: 'the map drawn anew in the other language' });
  const after = await shown();
  checkEqual([after.lang, after.title, after.rows, after.state],
    [other, text(texts, other, 'title'), before.rows, text(texts, other, 'failed', { reason: text(texts, other, 'reasonName') })],
    'the language control switches the page, table and all');
  checkEqual(after.sides, [0, 1].map((head) => [text(texts, other, 'side', { head }), text(texts, other, 'sideLabel', { head })]),
    'the language control names the map\'s sides anew');
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.state === 'ready', null, { what: 'the page to be ready' });
  check(await page.eval(() => document.documentElement.lang) === other, 'the choice holds on the next visit');
  // Back to the browser's language, and nothing remembered for the next check.
  await page.eval(() => localStorage.clear());
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.state === 'ready', null, { what: 'the page to be ready' });
  await page.eval(instrument);
  runs = 0;
}

// What has the focus, as a short name: an element's id, or a row of the
// table by its entry number, or the row's control by its class.
const focusedNow = () => page.eval(() => {
  const el = document.activeElement;
  if (el?.matches('#listing tbody tr')) return `row ${el.dataset.index}`;
  if (el?.closest('#listing tbody tr')) return `row ${el.closest('tr').dataset.index} ${el.className}`;
  return el?.id || el?.tagName || null;
});

// The Tab presses from the top of the page to the map, each stop named.
// The focus starts at the top of the page: on the body, which no Tab
// reaches.
const focusTop = () => page.eval(() => {
  document.body.tabIndex = -1;
  document.body.focus();
  document.body.removeAttribute('tabindex');
  window.scrollTo(0, 0);
});

async function tabsToMap() {
  await focusTop();
  const stops = [];
  for (let i = 0; i < 12 && stops.at(-1) !== 'map'; ++i) {
    await page.press('Tab');
    stops.push(await focusedNow());
  }
  return stops;
}

// The rest by keyboard alone: the path from the top of the page to the
// map, one Tab stop for the whole table and a skip link past it; Save all;
// through the table with the arrow keys, the selection following; a row's
// file saved with Enter or Space, or from its own control.
async function checkKeyboard() {
  // japanese.d88 holds two images: the image control is a stop too, and
  // so is the disclosure of the image's checksums. The table's stop is the
  // row last used, which the clicks before chose.
  const current = await page.eval(() => document.querySelector('#listing tbody tr[tabindex="0"]')?.dataset.index);
  checkEqual(await tabsToMap(), ['skip', 'language', 'file', 'choose-folder', 'image-select', 'image-sums-open', 'save-all', `row ${current}`, 'map'],
    'the Tab stops from the top of the page to the map');
  checkEqual(await page.eval(() => document.querySelectorAll('#listing tbody tr[tabindex="0"]').length), 1,
    'one row of the table is a Tab stop');
  await focusTop();
  await page.press('Tab');
  await page.press('Enter');
  checkEqual(await focusedNow(), 'map', 'Tab and Enter on the skip link lead to the map');
  await page.eval(() => document.getElementById('save-all').focus());
  const zip = await downloadOf(() => page.press('Enter'));
  check(zip.name === 'japanese.zip', `Enter on Save all saves the zip, not ${zip.name}`);
  await page.press('Tab');
  check(await focusedNow() === `row ${current}`, 'Tab from Save all reaches the table');
  await page.press('Home');
  checkEqual([await focusedNow(), await selectedRow()], ['row 0', '0'], 'Home reaches and selects the first row');
  await page.press('ArrowDown');
  const map = await mapCells();
  const marked = await page.eval(() => [document.activeElement.dataset.index, document.activeElement.getAttribute('aria-selected')]);
  checkEqual([...marked, (await mapPixels(map)).filter((p) => p.marked).length], ['1', 'true', 3],
    'ArrowDown selects the second row and marks its 3 sectors');
  let file = await downloadOf(() => page.press('Enter'));
  check(file.name === 'ソフト.BAS', `Enter on a row saves its file, not ${file.name}`);
  await page.press('ArrowDown');
  file = await downloadOf(() => page.press(' '));
  check(file.name === 'ｹﾞｰﾑ.ﾃﾞﾀ', `Space on the third row saves its file, not ${file.name}`);
  checkEqual(await selectedRow(), '2', 'the selection follows the arrow keys');
  // The row's own control, by the right arrow key, saves too; the left
  // arrow key leads back to the row.
  await page.press('ArrowRight');
  checkEqual(await focusedNow(), 'row 2 save', 'ArrowRight reaches the row\'s control');
  file = await downloadOf(() => page.press('Enter'));
  check(file.name === 'ｹﾞｰﾑ.ﾃﾞﾀ', `Enter on the row's control saves its file, not ${file.name}`);
  await page.press('ArrowLeft');
  checkEqual(await focusedNow(), 'row 2', 'ArrowLeft leads back to the row');
  await page.press('End');
  checkEqual([await focusedNow(), await selectedRow()], ['row 10', '10'], 'End reaches and selects the last row');
  // The table is one Tab stop, wherever in it the focus is: the next Tab
  // reaches the map, and Shift+Tab from the map comes back to that row.
  await page.press('Tab');
  checkEqual(await focusedNow(), 'map', 'Tab from a row reaches the map');
  await page.press('Tab', 'Shift');
  checkEqual(await focusedNow(), 'row 10', 'Shift+Tab from the map comes back to the row the focus left');
  // In a narrow window the map scrolls, shows the focus by an outline, and
  // says that it scrolls; axe-core finds it reachable.
  await page.eval(() => { document.body.style.maxWidth = '520px'; window.dispatchEvent(new Event('resize')); });
  check(await page.eval(() => document.getElementById('map').scrollWidth > document.getElementById('map').clientWidth),
    'the map scrolls in a narrow window');
  check(await page.eval(() => !document.getElementById('map-scroll-hint').hidden), 'the hint says the map scrolls');
  await page.press('Tab');
  const focused = await page.eval(() => [document.activeElement.id, getComputedStyle(document.activeElement).outlineStyle]);
  check(focused[0] === 'map' && focused[1] !== 'none', `Tab from the last row reaches the map, outlined: ${focused}`);
  await axe('in a narrow window');

  // On the map the keys move from cell to cell, and the line under it says
  // what each holds in the words its tooltip shows; Enter selects the cell's
  // file. Control and Home lead to the first cell; the move that leaves
  // track 2's last sector goes on to track 3, the same cylinder's other side.
  const words = new Map(slotCells(map).map((s) => [s.key, map[s.k].words]));
  const spoken = () => page.eval(() => document.getElementById('map-cell').textContent);
  const kMoves = [
    [['Home', 'Control'], 0, 1], [['ArrowRight'], 2, 1], [['ArrowDown'], 2, 2], [['ArrowDown'], 2, 3], [['ArrowDown'], 2, 4],
    [['ArrowDown'], 2, 5], [['ArrowLeft'], 0, 5], [['ArrowRight'], 2, 5],
  ];
  for (const [[key, modifier], track, sector] of kMoves) {
    await page.press(key, modifier);
    checkEqual(await spoken(), words.get(slotKey(track, sector)), `${modifier ? `${modifier}+` : ''}${key} on the map reaches track ${track} sector ${sector}`);
  }
  await page.press('Enter');
  checkEqual(await selectedRow(), '2', 'Enter on track 2 sector 5 selects its file, row 3');
  for (let i = 0; i < 11; ++i) await page.press('ArrowDown');
  checkEqual(await spoken(), words.get(slotKey(3, 1)), 'ArrowDown from track 2 sector 15 reaches track 3 sector 1');
  await page.press('ArrowUp');
  checkEqual(await spoken(), words.get(slotKey(2, 15)), 'ArrowUp from track 3 sector 1 reaches track 2 sector 15');
  // The very last cell: the last sector of the last track, on side 1.
  await page.press('End', 'Control');
  checkEqual(await spoken(), words.get(slotKey(157, 15)), 'Control and End reach track 157 sector 15');
  // A disk dropped while the map has the focus is drawn with the keyboard
  // at its first cell again, and the line says so.
  await drop(['japanese.d88']);
  checkEqual([await page.eval(() => document.activeElement.id), await spoken()], ['map', words.get(slotKey(0, 1))],
    'a disk dropped while the map has the focus starts the keyboard at track 0 sector 1');
  // The side's numbers stay in view as the map scrolls to the last track.
  await page.press('End');
  const labels = await page.eval(() => {
    const map = document.getElementById('map').getBoundingClientRect();
    const side = document.querySelector('#map .labels').getBoundingClientRect();
    return [document.getElementById('map').scrollLeft > 0, side.left >= map.left - 1 && side.right <= map.right];
  });
  checkEqual(labels, [true, true], 'the map scrolled to its last track, the side\'s numbers stay in view');
  await page.eval(() => { document.body.style.maxWidth = ''; window.dispatchEvent(new Event('resize')); });
}


// ---------------------------------------------------------------- layouts

// The layout line's first part: media, cylinders, sides and the sectors of
// most tracks.
function layoutMain(media, cylinders, sectors, length) {
  return [media, say('layoutGeometry', { cylinders: say('layoutCylinders', { count: cylinders }), sides: say('layoutTwoSides') }),
    say('layoutSectors', { count: sectors, length })].join(say('layoutSeparator'));
}

const pageState = () => page.eval(() => ({
  layout: document.getElementById('fact-layout').textContent,
  answer: document.getElementById('answer').hidden ? '' : document.getElementById('answer').querySelector('p')?.textContent ?? '',
  filesHidden: document.getElementById('files-part').hidden,
  rows: document.querySelectorAll('#listing tbody tr').length,
  saves: document.querySelectorAll('#listing button.save').length,
  failedRows: document.querySelectorAll('#listing td.failed').length,
  disclosure: document.getElementById('cli-listing') ? [
    document.getElementById('cli-listing').open,
    document.querySelector('#cli-listing pre').textContent.split('\n').length,
    document.querySelector('#cli-listing p').textContent,
  ] : null,
  images: document.getElementById('images').hidden ? null : [...document.querySelectorAll('#image-select option')].map((o) => o.textContent),
  imageNote: document.getElementById('image-note').textContent,
  message: document.getElementById('message').textContent,
}));

// A disk of another layout: its layout named, one message, no row, no file
// and no failure; the command line's listing behind a closed disclosure;
// the map of every record, none missing.
async function checkOtherLayouts() {
  const kOther = [
    ['2d.d88', layoutMain('2D', 40, 16, 256), 80 * 16, false],
    ['2dd.d88', layoutMain('2DD', 80, 16, 256), 160 * 16, false],
    ['2hd-8.d88', layoutMain('2HD', 77, 8, 1024), 154 * 8, false],
    ['2hd-26.d88', [layoutMain('2HD', 77, 26, 256), say('layoutTrackShape', {
      tracks: say('layoutTrack', { track: 0, cylinder: 0, head: 0 }), shape: say('layoutSectors', { count: 26, length: 128 }),
    })].join(say('layoutPartSeparator')), 154 * 26, false],
    ['dos.d88', layoutMain('2HD', 80, 18, 512), 160 * 18, true],
    ['2dd-8.d88', layoutMain('2DD', 80, 8, 512), 160 * 8, false, 'verdictNotNames'],
    ['2dd-9.d88', layoutMain('2DD', 80, 9, 512), 160 * 9, false, 'verdictNotNames'],
    ['dos-2dd-8.d88', layoutMain('2DD', 80, 8, 512), 160 * 8, true],
    ['dos-2dd-9.d88', layoutMain('2DD', 80, 9, 512), 160 * 9, true],
  ];
  // Filler where the directory would be never reads as one: each byte
  // named for what it is.
  for (const fill of ['00', '05', '20', 'e5', 'f6', 'ff']) {
    kOther.push([`filled-${fill}.d88`, layoutMain('2HD', 80, 18, 512), 160 * 18, false,
      fill === 'ff' ? 'verdictNoEntries' : 'verdictNotNames']);
  }
  // An MS-DOS disk of the tool's tracks: its boot sector is said first, and
  // the layout after it does not contradict it.
  kOther.push(['dos-1200.d88', layoutMain('2HD', 80, 15, 512), 160 * 15, true]);
  for (const [file, layout, cells, fat12, verdict] of kOther) {
    await upload(file);
    const got = await pageState();
    const main = layout.split(say('layoutPartSeparator'))[0];
    checkEqual(got.layout, layout, `${file}: the layout`);
    const answer = fat12 ? say('answerFat12First') : [say('answerOther'), ...(verdict ? [say(verdict)] : [])].join(say('sentenceSeparator'));
    checkEqual(got.answer, answer, `${file}: the answer, which does not repeat the layout`);
    check(!got.answer.includes(main), `${file}: the answer names no layout: ${got.answer}`);
    checkEqual([got.filesHidden, got.rows, got.saves, got.failedRows], [true, 0, 0, 0], `${file}: no row, file or failure`);
    // It opens with why its entries are empty, where they are.
    const { rows } = native(file);
    const empty = rows.every((r) => r.key === '' && r.size === 0 && r.track === '0' && r.sector === '0');
    checkEqual(got.disclosure, rows.length ? [false, rows.length, empty ? say('cliListingEmpty', { count: rows.length }) : say('cliListingNote')] : null,
      `${file}: the command line's listing, closed`);
    if (file === '2d.d88') checkEqual(await legendKinds(), ['other'], `${file}: the legend`);
    const map = await mapCells();
    const pixels = await mapPixels(map);
    checkEqual([map.length, pixels.filter((p) => p.drawn).length, pixels.filter((p) => p.red).length], [cells, cells, 0],
      `${file}: a cell per record, each drawn, none missing`);
    checkEqual(got.message, say('summaryOther'), `${file}: the message`);
  }
  await page.eval(() => { document.getElementById('cli-listing').open = true; });
  await axe('with a disk of another layout');
}

// Files that are no disk the page shows: archives, a text, a picture, raw
// images of other layouts and of the tool's geometry without its
// directory. Each is named for what it is, with no disk facts and no map.
async function checkFileKinds() {
  const two = (media, cylinders, sectors, length, sectors2, length2) => ({
    layout: layoutMain(media, cylinders, sectors, length), other: layoutMain(media, cylinders, sectors2, length2),
  });
  const kKinds = [
    ['archive.lzh', [[['kindLzh']]]],
    ['archive.7z', [[['kindSevenZip']]]],
    ['archive.rar', [[['kindRar']]]],
    ['sample.d88.gz', [[['kindGzip']]]],
    ['script.txt', [[['kindNotD88']]]],
    ['picture.png', [[['kindNotD88']]]],
    ['raw-2hd.hdm', [[['kindRaw', { size: 1261568, layout: layoutMain('2HD', 77, 8, 1024) }]]]],
    ['raw-1440.img', [[['kindRaw', { size: 1474560, layout: layoutMain('2HD', 80, 18, 512) }]]]],
    ['raw-720.img', [[['kindRaw', { size: 737280, layout: layoutMain('2DD', 80, 9, 512) }]]]],
    ['raw-640.img', [[['kindRawTwo', { size: 655360, ...two('2DD', 80, 16, 256, 8, 512) }]]]],
    ['raw-320.img', [[['kindRawTwo', { size: 327680, ...two('2D', 40, 16, 256, 8, 512) }]]]],
    ['raw-dos.img', [[['kindRawFat12', { size: 1228800, layout: layoutMain('2HD', 80, 15, 512) }]]]],
    ['raw-empty-80.img', [[['kindRaw', { size: 1228800, layout: layoutMain('2HD', 80, 15, 512) }]], [['verdictNoEntries']]]],
  ];
  for (const [file, sentences] of kKinds) {
    await upload(file);
    const named = sentences.map((parts, i) => (i ? parts : parts.map(([key, params]) => [key, { name: file, ...params }])));
    await checkMessage(file, named, { error: true });
  }
  await axe('naming a file that is no disk image');
  // A zip archive, by its name or by its bytes alone, is read as a
  // collection of its images; so are raw images among other files, each
  // named as the disk view names it.
  const kAsCollection = [
    ['archive.zip', ['archive.zip', false], [['archive.zip/sample.d88', ['answer_tool']],
      ['archive.zip/2d.d88', ['answer_otherLayout']]]],
    ['archive-zip.bin', ['archive-zip.bin', true], [['archive-zip.bin/sample.d88', ['answer_tool']],
      ['archive-zip.bin/2d.d88', ['answer_otherLayout']]]],
    ['raw images', [['raw-77.img', 'raw-1440.img', 'script.txt'], false],
      [['raw-1440.img', ['answer_rawOther']], ['raw-77.img', ['answer_tool', 'collRaw']]]],
  ];
  for (const [what, [files, counted], expected] of kAsCollection) {
    await page.eval(() => { delete document.body.dataset.collection; });
    await page.upload('#file', [files].flat().map(disk));
    if (counted) {
      runs += 1;
      await waitRuns(runs);
    }
    await waitFor(page, () => document.body.dataset.collection === 'done', null, { what: `the collection of ${what}` });
    const got = await page.eval(() => [document.getElementById('result').hidden,
      [...document.querySelectorAll('#collection-table tbody tr')].map((tr) => [tr.cells[1].textContent, tr.cells[3].textContent])]);
    // Each answer begins with its words, then its layout.
    const begins = (answer, keys) => answer.startsWith(`${keys.map((k) => say(k)).join('')}${say('labelSeparator')}`);
    checkEqual([got[0], got[1].map(([source, answer], i) => [source, begins(answer, expected[i]?.[1] ?? [])])],
      [true, expected.map(([source]) => [source, true])], `${what}: a collection, each disk named as the disk view names it`);
  }
}

// Raw sector images of the tool's layout: shown as the disk they are, with
// the command line's table and files of the same disk as a D88 image, and
// a line that says the file was a raw image.
async function checkRawImages() {
  const kRaw = [['raw-77.img', 'sample.d88', 77, 1182720], ['raw-80.img', 'raw-80-twin.d88', 80, 1228800]];
  for (const [file, twin, cylinders, size] of kRaw) {
    const expect = native(twin);
    await upload(file);
    const got = await pageState();
    checkEqual(got.answer, say('rawImage', { size, cylinders }), `${file}: the line that names a raw image`);
    const media = await page.eval(() => document.getElementById('fact-media').textContent);
    checkEqual(media, say('mediaRaw', { media: '2HD' }), `${file}: the media type, by its size`);
    checkEqual((await tableRows()).map((r) => r[1]), expect.rows.map((r) => r.name), `${file}: the table of ${twin}`);
    const zip = await downloadOf(() => page.click('#save-all'));
    const unzipped = unzipSync(new Uint8Array(zip.data));
    // The zip names each file as the page shows it; FILE holds the stored bytes.
    const saved = new Map([...expect.files].map(([key, data]) => [saveName(showName(Buffer.from(key, 'latin1'))), data]));
    checkEqual(Object.keys(unzipped).sort(), [...saved.keys()].sort(), `${file}: the zip's names`);
    for (const [name, data] of saved) {
      check(unzipped[name] && Buffer.compare(Buffer.from(unzipped[name]), data) === 0, `${file}: ${name} in the zip`);
    }
  }
}

// D88 images as some writers leave them: a track table of 160 entries, read
// as the same disk, and an image cut short, named so with its files listed.
async function checkWritersVariants() {
  const sample = native('sample.d88');
  await upload('table-160.d88');
  let got = await pageState();
  checkEqual([got.answer, (await tableRows()).map((r) => r[1])], ['', sample.rows.map((r) => r.name)],
    'table-160.d88: the sample disk, and nothing more to say');
  checkEqual(got.layout, layoutMain('2HD', 77, 15, 512), 'table-160.d88: the layout, with no made-up tracks');
  await upload('truncated.d88');
  got = await pageState();
  check(wordsPattern('cutTracks', ['count'], true).test(got.answer), `truncated.d88: named as cut short: ${got.answer}`);
  checkEqual((await tableRows()).map((r) => r[1]), native('truncated.d88').rows.map((r) => r.name), 'truncated.d88: the table');
}

// A directory that cannot be read: the data sectors are not known to belong
// to no file, and the map says so, in its cells and in its legend.
async function checkUnknownSectors() {
  await upload('no-sector5.d88');
  const cells = slotCells(await mapCells());
  const what = new Set(cells.filter((c) => !c.key.startsWith('0,')).map((c) => c.what));
  checkEqual([...what], [say('cellUnknown')], 'no-sector5.d88: every data sector is not known to belong to a file');
  check(await page.eval(() => !document.getElementById('legend-unknown').hidden), 'no-sector5.d88: the legend names the unknown');
  await upload('sample.d88');
  check(await page.eval(() => document.getElementById('legend-unknown').hidden), 'sample.d88: no unknown in the legend');
}

// The tool's layout with an odd 8 KiB sector: listed as any disk of it, the
// sector named apart, and drawn sixteen times as tall as a sector of 512
// bytes in a column as tall as any other.
async function checkOddSector() {
  await checkDisk('odd-8k.d88', { every: false });
  const got = await pageState();
  checkEqual(got.layout, [layoutMain('2HD', 77, 15, 512), say('layoutTrackShape', {
    tracks: say('layoutTrack', { track: 9, cylinder: 4, head: 1 }),
    shape: [say('layoutSectors', { count: 15, length: 512 }), say('layoutSectorOne', { count: 1, length: 8192 })].join(say('layoutAnd')),
  })].join(say('layoutPartSeparator')), 'odd-8k.d88: the layout');
  checkEqual(got.answer, '', 'odd-8k.d88: no answer beyond the table');
  const map = await mapCells();
  const column = (track) => map.filter((c) => recordPlace(c.words)?.track === track);
  const height = (track, number) => column(track).filter((c) => recordPlace(c.words).number === number)
    .map((c) => c.bottom - c.top)[0] ?? 0;
  const span = (cells) => Math.max(...cells.map((c) => c.bottom)) - Math.min(...cells.map((c) => c.top));
  const sizes = { ratio: height(9, 16) / height(9, 1), nine: span(column(9)), seven: span(column(7)) };
  check(sizes.ratio > 12 && sizes.ratio < 20, `odd-8k.d88: the 8 KiB cell is ${sizes.ratio.toFixed(1)} times a 512-byte one`);
  check(Math.abs(sizes.nine - sizes.seven) <= 2, `odd-8k.d88: track 9's column spans ${sizes.nine} px, track 7's ${sizes.seven} px`);
}

// The tool's files on tracks of other shapes: a record more on track 0, and
// a 16th record on every track. The page lists what the command line
// extracts, with no answer beyond the table, and names the tracks' shapes.
async function checkOddTracks() {
  const shapes = (...parts) => parts.join(say('layoutAnd'));
  const kCases = [
    ['extra-record.d88', [layoutMain('2HD', 77, 15, 512), say('layoutTrackShape', {
      tracks: say('layoutTrack', { track: 0, cylinder: 0, head: 0 }),
      shape: shapes(say('layoutSectors', { count: 15, length: 512 }), say('layoutSectorOne', { count: 1, length: 128 })),
    })].join(say('layoutPartSeparator'))],
    ['crafted.d88', layoutMain('2HD', 77, 16, 512)],
  ];
  for (const [file, layout] of kCases) {
    await checkDisk(file, { every: false });
    const got = await pageState();
    checkEqual(got.layout, layout, `${file}: the layout`);
    checkEqual([got.answer, got.filesHidden, got.disclosure], ['', false, null], `${file}: the table, no answer beyond it`);
  }
}

// The map's text for each track's records: neighbouring tracks alike share
// a line, a track of sectors R 1 to n of one size with its own cylinder and
// side is told in a few words, and any other names its first 16 records
// and counts the rest.
async function checkRecordsText() {
  const sep = say('listSeparator');
  const regular = (count, n, length) => say('textMapRegular', { count, first: 1, last: count, n, length });
  const line = (first, last, records) => (first === last ? say('textMapTrack', { track: first, records })
    : say('textMapTracks', { first, last, records }));
  const record = (c, h, r, n, length) => say('textMapRecord', { c, h, r, n, length });
  const sectors = (track, count) => Array.from({ length: count }, (_, i) => record(track >> 1, track & 1, i + 1, 2, 512));
  const unread = (count) => Array(count).fill(record(255, 255, 255, 255, 0));
  const more = (count) => say('textMapMoreRecords', { count });
  const kCases = [
    ['2d.d88', [line(0, 79, regular(16, 1, 256))]],
    ['2hd-26.d88', [line(0, 0, regular(26, 0, 128)), line(1, 153, regular(26, 1, 256))]],
    ['odd-8k.d88', [line(0, 8, regular(15, 2, 512)), line(9, 9, [...sectors(9, 15), record(4, 1, 16, 6, 8192)].join(sep)),
      line(10, 153, regular(15, 2, 512))]],
    ['long-track.d88', [line(0, 19, regular(15, 2, 512)), line(20, 20, [...sectors(20, 15), ...unread(1)].join(sep) + more(65519)),
      line(21, 153, regular(15, 2, 512))]],
    ['slow.d88', [line(0, 153, unread(16).join(sep) + more(65519))]],
  ];
  for (const [file, want] of kCases) {
    await upload(file);
    const got = await textMapLines('li.records');
    checkEqual(got, want, `${file}: the map's text for its records`);
  }
}

// Directory sectors missing: the entries read are listed, the others named
// once and not shown as failed files.
async function checkMissingDirectory() {
  await upload('no-sector5.d88');
  let got = await pageState();
  checkEqual([got.rows, got.failedRows], [0, 0], 'no-sector5.d88: no row');
  checkEqual(got.answer, say('dirMissing', { sectors: '5' }) + say('dirMissingEntries', { first: 1, last: 64 }), 'no-sector5.d88: the answer');
  checkEqual(got.message, say('summary', { entries: 0, files: 0 }) + say('summaryEnd'), 'no-sector5.d88: the message');

  const expect = native('no-sector6.d88');
  await upload('no-sector6.d88');
  got = await pageState();
  checkEqual(got.answer, say('dirMissing', { sectors: '6' }) + say('dirMissingEntries', { first: 33, last: 64 }), 'no-sector6.d88: the answer');
  const rows = await tableRows();
  checkEqual(rows.map((r) => r[1]), expect.rows.slice(0, 32).map((r) => r.name), 'no-sector6.d88: entries 1 to 32 listed');
  checkEqual([got.failedRows, got.saves], [0, 32], 'no-sector6.d88: no failure, 32 files offered');
  const zip = await downloadOf(() => page.click('#save-all'));
  const unzipped = unzipSync(new Uint8Array(zip.data));
  checkEqual(Object.keys(unzipped).length, expect.files.size, 'no-sector6.d88: the zip holds the native FILE');
  for (const [key, data] of expect.files) {
    check(unzipped[key] && Buffer.compare(Buffer.from(unzipped[key]), data) === 0, `no-sector6.d88: ${key} in the zip`);
  }
}

// The image control: reached by keyboard, lists every image, opens the
// second, whose files save byte-exact under a zip name with its number; a
// new drop starts at image 1.
async function checkImages() {
  await upload('two-images.d88');
  await checkHidden('two-images.d88', ['images']);
  let got = await pageState();
  const first = layoutMain('2D', 40, 16, 256);
  checkEqual(got.images, [say('imageOption', { number: 1, name: say('none'), layout: first }),
    say('imageOption', { number: 2, name: 'SAMPLE', layout: layoutMain('2HD', 77, 15, 512) })], 'two-images.d88: the images');
  checkEqual(got.imageNote, say('imageNote', { number: 1, count: 2 }), 'two-images.d88: the note');
  checkEqual(got.message, [say('summaryOther'), say('answerToolImageOne', { number: 2 })].join(say('sentenceSeparator')),
    'two-images.d88: the message names the image of the tool\'s layout');
  const offer = await page.eval(() => document.querySelector('#answer button[data-image]')?.textContent ?? null);
  checkEqual(offer, say('showImage', { number: 2 }), 'two-images.d88: the offer to show image 2');
  await page.click('#answer button[data-image]');
  runs += 1;
  await waitRuns(runs);
  checkEqual((await pageState()).imageNote, say('imageNote', { number: 2, count: 2 }), 'the offer shows image 2');
  await upload('two-images.d88');
  await page.eval(() => document.getElementById('file').focus());
  await page.press('Tab');
  await page.press('Tab');
  check(await page.eval(() => document.activeElement.id === 'image-select'), 'Tab from the file control and the folder control reaches the image control');
  await axe('with the image control');
  await chooseImage(1);
  got = await pageState();
  checkEqual(got.imageNote, say('imageNote', { number: 2, count: 2 }), 'image 2: the note');
  // Its checksums: the file's, and the second image's own bytes, from where
  // the first image's header says it ends.
  const twoImages = fs.readFileSync(disk('two-images.d88'));
  await view.checkImageSums('two-images.d88', [[twoImages.readUInt32LE(28), twoImages.length]], false);
  const facts = await page.eval(() => document.getElementById('fact-images').textContent);
  checkEqual(facts, say('imagesShown', { count: 2, number: 2 }), 'image 2: the images fact');
  const expect = native('sample.d88');
  checkEqual((await tableRows()).map((r) => r[1]), expect.rows.map((r) => r.name), 'image 2: the table');
  const one = await downloadOf(() => page.click('#listing tbody tr:nth-child(2) button.save'));
  check(Buffer.compare(one.data, expect.files.get(expect.rows[1].key)) === 0, `image 2: ${one.name} saves byte-exact`);
  const zip = await downloadOf(() => page.click('#save-all'));
  checkEqual(zip.name, 'two-images-image2.zip', 'image 2: the zip\'s name');
  const unzipped = unzipSync(new Uint8Array(zip.data));
  checkEqual(Object.keys(unzipped).sort(), [...expect.files.keys()].sort(), 'image 2: the zip\'s names');
  for (const [key, data] of expect.files) {
    check(unzipped[key] && Buffer.compare(Buffer.from(unzipped[key]), data) === 0, `image 2: ${key} in the zip`);
  }
  await drop(['two-images.d88']);
  got = await pageState();
  checkEqual([got.imageNote, got.layout], [say('imageNote', { number: 1, count: 2 }), first], 'a new drop starts at image 1');

  // A one-sided disk with two empty tracks: the layout and the list of
  // images both name them.
  await upload('one-side.d88');
  got = await pageState();
  const oneSide = [['2D', say('layoutGeometry', { cylinders: say('layoutCylinders', { count: 40 }), sides: say('layoutOneSide') }),
    say('layoutSectors', { count: 16, length: 256 })].join(say('layoutSeparator')), say('layoutEmpty', { count: 2 })]
    .join(say('layoutPartSeparator'));
  checkEqual(got.layout, oneSide, 'one-side.d88: the layout names the empty tracks');
  checkEqual(got.images?.[0], say('imageOption', { number: 1, name: say('none'), layout: oneSide }),
    'one-side.d88: so does the list of images');
}

// Bad input of the survey's kind: a track of 65,535 records, 64 images, a
// header that says 0 bytes. Each gets its answer; Cancel stops any of them.
async function checkSurveyBadInput() {
  await upload('long-track.d88');
  let got = await pageState();
  const map = await mapCells();
  const moreWords = say('cellMore', { track: 20, cylinder: 10, head: 0, count: 65535 - 32 });
  const column = map.filter((c) => c.words === moreWords || recordPlace(c.words)?.track === 20)
    .sort((a, b) => a.top - b.top);
  checkEqual([column.length, column.at(-1)?.words], [33, moreWords], 'long-track.d88: 32 cells and one for the rest, each found by pointing');
  checkEqual(got.rows, 5, 'long-track.d88: the sample disk\'s files');

  await upload('images-64.d88');
  got = await pageState();
  checkEqual(got.images?.length, 64, 'images-64.d88: 64 images');
  await chooseImage(63);
  const file = await downloadOf(() => page.click('#listing tbody tr:nth-child(1) button.save'));
  const want = Buffer.from(Array.from({ length: 700 }, (_, i) => (63 + i * 7 + (i >> 8)) & 0xff));
  // The tool writes whole sectors: the file's 700 bytes, then the rest of
  // its second sector.
  check(file.name === 'ONE.TXT' && file.data.length === 1024 && Buffer.compare(file.data.subarray(0, 700), want) === 0,
    `images-64.d88: image 64's ${file.name} saves byte-exact (${file.data.length} bytes)`);

  await checkListReadsNoDirectory();

  await upload('zero-size.d88');
  got = await pageState();
  checkEqual(got.message, [say('sizeZero', { number: 1 }), say('summaryOther')].join(say('sentenceSeparator')), 'zero-size.d88: the message');
  checkEqual(got.layout, ['2HD', say('layoutNoTracks')].join(say('layoutSeparator')), 'zero-size.d88: the layout');

  for (const name of ['long-track.d88', 'images-64.d88', 'zero-size.d88']) {
    await holdRun();
    await page.upload('#file', disk(name));
    runs += 1;
    await waitFor(page, () => document.body.dataset.state === 'working', null, { what: 'the run to start' });
    await page.eval(() => { window.testRelease(); document.getElementById('cancel').click(); });
    await waitRuns(runs);
    await checkMessage(`Cancel on ${name}`, [[['cancelled', { name }]]], { error: false });
  }
  await checkDisk('sample.d88', { every: false });
}

// The list of a container's images names each image from its tracks alone
// and reads no directory: on images-48.d88 each of the 47 crafted images'
// directories would send 64 lookups down a track of 65,535 records, 1 MiB
// of headers each. Where the engine lets the test into the page's workers,
// each counts the bytes its program reads of the image, which the in-memory
// file system hands out as parts of the image's array; the whole drop must
// read less than one such directory would.
async function checkListReadsNoDirectory() {
  const size = fs.statSync(disk('images-48.d88')).size;
  const counting = await page.evalInWorkers((total) => {
    const part = Uint8Array.prototype.subarray;
    self.testBytesRead = 0;
    Uint8Array.prototype.subarray = function counted(begin, end) {
      const got = part.call(this, begin, end);
      if (this.length === total && got.length < total) self.testBytesRead += got.length;
      return got;
    };
    return true;
  }, size);
  await upload('images-48.d88');
  const got = await pageState();
  checkEqual([got.images?.length, got.rows], [48, 5], 'images-48.d88: 48 images, the first one\'s files');
  if (counting === null) return;
  const read = Math.max(...(await page.evalInWorkers(() => self.testBytesRead ?? 0)));
  const oneDirectory = 64 * 65535 * 16;
  check(read > 0 && read < oneDirectory,
    `images-48.d88: the drop read ${read} bytes of the image, not less than one crafted directory's ${oneDirectory}`);
}

// Nothing the page hides shows, whatever display its style gives the
// element; `visible` names what must show.
async function checkHidden(what, visible = []) {
  const got = await page.eval((ids) => ({
    hiddenShown: [...document.querySelectorAll('[hidden]')].filter((e) => e.getClientRects().length > 0)
      .map((e) => e.id || e.tagName),
    visible: ids.filter((id) => document.getElementById(id).getClientRects().length > 0),
  }), visible);
  checkEqual([got.hiddenShown, got.visible], [[], visible], `${what}: what the page hides does not show`);
}

// Everything above on one engine, language and way of opening the page;
// with --only collection, the collection's part alone.
async function checkAll(engine, how, url, screenshotDir) {
  await open(url);
  if (args.only === 'collection') {
    if (how === 'http') await checkCollection({ page, check, checkEqual, work, tool: path.resolve(args.tool), diskDir, downloadOf, say, unzipSync });
    return;
  }
  await checkHidden('the empty page');
  await axe('empty');
  await checkDisk('japanese.d88', { every: true });
  await checkHover();
  await checkMapGaps();
  await checkTextMap();
  await axe('with a disk loaded');
  await view.checkEntryStates();
  await view.checkImageSums('japanese.d88', [[0, fs.readFileSync(disk('japanese.d88')).readUInt32LE(28)]], false);
  if (screenshotDir && engine === 'chromium' && how === 'http') {
    await page.click('#listing tbody tr:nth-child(8) td:first-child');  // BROKEN.BIN
    await page.screenshot(path.join(screenshotDir, `browser-${lang}.png`));
    await page.click('#listing tbody tr:nth-child(8) td:first-child');
  }
  await checkKeyboard();
  await checkLanguage(url);
  await checkBadInput();
  await checkChooserRing();
  await checkRuns();
  await view.checkViewDisk({ served: how === 'http' });
  await checkDisk('full.d88', { every: false });
  // A file of one image shows no image control.
  await checkHidden('full.d88, one image', ['result']);
  check(await page.eval(() => document.getElementById('image-select').getClientRects().length === 0),
    'full.d88, one image: no image control shows');
  // The disks the survey tells apart, once per engine and language.
  if (how === 'http') {
    await checkDisk('reused-64.d88', { every: false });
    await checkDisk('view.d88', { every: true });
    viewTimes.push(`${engine} ${lang} ${(await view.checkLargest()).toFixed(1)} ms`);
    await checkOtherLayouts();
    await checkFileKinds();
    await checkRawImages();
    await checkWritersVariants();
    await checkUnknownSectors();
    await checkReadErrors();
    await checkOddSector();
    await checkOddTracks();
    await checkRecordsText();
    await checkMissingDirectory();
    await checkImages();
    await checkSurveyBadInput();
    await checkCollection({
      page, check, checkEqual, work, tool: path.resolve(args.tool), diskDir, downloadOf, say, unzipSync,
    });
    await axe('with a collection');
    // The disks the collection's rows opened count as runs.
    runs = Number(await page.eval(() => document.body.dataset.runs ?? 0));
  }
  await checkTextMapAtOnce('japanese.d88', 'full.d88');
}

const server = await startServer(path.resolve(args.page));
const origin = `http://127.0.0.1:${server.address().port}`;
const fileUrl = pathToFileURL(path.resolve(args.page, 'index.html')).href;
const timings = [];
// A driver now and then loses its browser on a loaded machine: WebKitWebDriver
// under Xvfb in the middle of a click ("Could not parse element info", then
// no session), and Firefox over WebDriver BiDi by never answering a script
// call. That language runs again in a new browser, up to three times in all,
// and only the last run's findings count; a page that truly hangs fails
// every run.
const kDriverAttempts = 3;
const kDriverLost = {
  webkit: /Could not parse element info|NoSuchSessionError|ElementNotInteractableError/,
  firefox: /script\.callFunction timed out/,
};
for (const engine of engines) {
  for (const language of args.languages ? args.languages.split(',') : ['ja', 'en']) {
    lang = language;
    const started = Date.now();
    const failuresBefore = failures;
    for (let attempt = 1; ; ++attempt) {
      let driverLost = false;
      const stopped = (e) => {
        driverLost ||= kDriverLost[engine]?.test(String(e?.stack ?? e)) ?? false;
        check(false, `the test stopped: ${e.stack ?? e}`);
      };
      let browser;
      try {
        context = `${engine}, ${language}`;
        browser = await launch(engine, language);
        for (const [how, url] of [['http', `${origin}/index.html`], ['file', fileUrl]]) {
          context = `${engine}, ${language}, ${how}`;
          page = await browser.newPage();
          try {
            await checkAll(engine, how, url, args.screenshots);
            const problems = await page.eval(() => window.testProblems);
            for (const p of [...page.problems, ...problems]) check(false, p);
            // Nothing but the page itself: no resource from anywhere.
            const fetched = await page.eval(() => performance.getEntriesByType('resource').map((e) => e.name));
            for (const name of fetched) check(name.startsWith('data:') || name.startsWith('blob:'), `a request to ${name}`);
          } catch (e) {
            stopped(e);
          } finally {
            await page.close();
          }
        }
      } catch (e) {
        stopped(e);
      } finally {
        await browser?.close().catch(() => {});
      }
      if (!(driverLost && attempt < kDriverAttempts)) break;
      console.log(`== ${engine}, ${language}: the driver lost its session; once more in a new browser`);
      failures = failuresBefore;
    }
    timings.push(`${engine} ${language} ${((Date.now() - started) / 1000).toFixed(1)} s`);
    console.log(`== ${engine}, ${language}: http and file done in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
}
server.close();
console.log(`the largest file's view opened in: ${viewTimes.join('; ')}`);
console.log(failures === 0 ? `browser test: passed (${engines.join(', ')}; ja and en; http and file)`
  : `browser test: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
