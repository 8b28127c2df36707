// The browser edition in headless Chromium, against the native tool: serves
// the built page on 127.0.0.1, uploads the test images and checks, for each,
// the table against the native tool's listing and failure lines, every
// downloaded file and the zip against the native tool's FILE, the map's red
// cells against the sectors the image lacks or holds short, the directory's
// cells and each row's highlighted run; then that a file that is no D88 and
// a file over the limit get a message and leave the page usable. Any page
// error, console error or request to another address fails it, and so does
// any request at all once the page has loaded. Saves a screenshot.
//
// Usage: node web/test/browser_test.mjs --page DIR --tool D88EXTRACT
//          --disks MAKE_WEB_TEST_DISKS --work DIR [--screenshot PNG]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, showName, saveName, kListingLine } from './support.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ['page', 'tool', 'disks', 'work']) {
  if (!args[need]) {
    console.error(`browser_test: --${need} is missing`);
    process.exit(2);
  }
}
const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync } = await import(path.join(here, '..', 'node_modules', 'fflate', 'esm', 'index.mjs'));

let failures = 0;
function check(ok, what) {
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
  return ok;
}
function checkEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  return check(a === e, `${what}\n  page:     ${a}\n  expected: ${e}`);
}

// ---------------------------------------------------------------- the images

const work = path.resolve(args.work);
fs.rmSync(work, { recursive: true, force: true });
const diskDir = path.join(work, 'disks');
fs.mkdirSync(diskDir, { recursive: true });
const manifest = JSON.parse(execFileSync(args.disks, [diskDir], { encoding: 'utf8' }));
// A file over the page's limit of 64 MiB; sparse, so it costs no disk space.
const tooBig = path.join(diskDir, 'too-big.d88');
fs.closeSync(fs.openSync(tooBig, 'w'));
fs.truncateSync(tooBig, 64 * 1024 * 1024 + 1);

// What the native tool does with an image: its listing (names decoded as
// the page shows them), which names failed, and the files of FILE by their
// stored names.
function native(file) {
  const dir = path.join(work, 'native', file);
  fs.mkdirSync(dir, { recursive: true });
  const run = spawnSync(path.resolve(args.tool), [path.join(diskDir, file)], { cwd: dir });
  check(run.status === 0, `${file}: the native tool exits with 0`);
  const out = run.stdout;
  const err = run.stderr;
  const failed = new Set();
  const failedLine = /([^ ]*) * : [^\n]*\n/y;
  const errText = err.toString('latin1');
  for (let m; failedLine.lastIndex < errText.length && (m = failedLine.exec(errText));) failed.add(m[1]);
  const text = out.toString('latin1');
  const rows = [];
  kListingLine.lastIndex = 0;
  for (let m; kListingLine.lastIndex < text.length && (m = kListingLine.exec(text));) {
    rows.push({
      key: m[1], name: showName(Buffer.from(m[1], 'latin1')), track: m[2], sector: m[3],
      hex: m[4], size: parseInt(m[4], 16), failed: failed.has(m[1]),
    });
  }
  check(kListingLine.lastIndex === text.length || text.length === 0, `${file}: the native listing parses whole`);
  const files = new Map();
  const fileDir = path.join(dir, 'FILE');
  if (fs.existsSync(fileDir)) {
    for (const name of fs.readdirSync(fileDir, { encoding: 'buffer' })) {
      files.set(name.toString('latin1'), fs.readFileSync(Buffer.concat([Buffer.from(`${fileDir}/`), name])));
    }
  }
  return { rows, files, failed };
}

// ---------------------------------------------------------------- the browser

const server = await startServer(path.resolve(args.page));
const origin = `http://127.0.0.1:${server.address().port}`;
const problems = [];
const requests = [];
let loaded = false;
const browser = await launchBrowser();
let page;
let runs = 0;

// Takes every download as the page hands it to the browser: the link's
// name and the bytes of its blob. Chromium's own saving is left out: headless,
// it refuses some of a run of downloads, unpredictably.
function recordDownloads() {
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = createObjectURL(blob);
    blobs.set(url, blob);
    return url;
  };
  window.testDownloads = [];
  HTMLAnchorElement.prototype.click = function click() {
    const { download: name, href } = this;
    window.testDownloads.push(blobs.get(href).arrayBuffer().then((b) => ({ name, data: Array.from(new Uint8Array(b)) })));
  };
}

// A fresh tab with the page loaded, one for each image.
async function openPage() {
  if (page) await page.close();
  page = await browser.newPage();
  await page.setViewport({ width: 1180, height: 900 });
  await page.evaluateOnNewDocument(recordDownloads);
  loaded = false;
  runs = 0;
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('request', (r) => requests.push({ url: r.url(), afterLoad: loaded }));
await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 20000 });
  loaded = true;
}

// Clicks `selector` and returns the download it starts.
async function download(selector) {
  const before = await page.evaluate(() => window.testDownloads.length);
  await page.click(selector);
  await page.waitForFunction((n) => window.testDownloads.length > n, { timeout: 10000 }, before);
  const got = await page.evaluate((n) => window.testDownloads[n], before);
  return { name: got.name, data: Buffer.from(got.data) };
}

async function upload(file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
  runs += 1;
  await page.waitForFunction((n) => document.body.dataset.runs === String(n), { timeout: 30000 }, runs);
}

// Drops `file` on the drop zone, as when it is dragged there from the desktop.
async function drop(file) {
  await page.evaluate((name, base64) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    const zone = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, path.basename(file), fs.readFileSync(file).toString('base64'));
  runs += 1;
  await page.waitForFunction((n) => document.body.dataset.runs === String(n), { timeout: 30000 }, runs);
}

const tableRows = () => page.$$eval('#listing tbody tr', (trs) => trs.map((tr) =>
  [...tr.querySelectorAll('td')].map((td) => td.textContent)));
const mapCells = () => page.$$eval('#map .cell', (cells) => cells.map((c) => ({
  t: Number(c.dataset.track), r: Number(c.dataset.r), cls: c.className,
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

// The reasons the japanese image's failures must show.
const kReasons = {
  'DIR/FILE.TXT': 'a name that cannot be a file',
  'BROKEN.BIN': 'a missing or short sector',
  'SHORT.BIN': 'a missing or short sector',
  'HUGE.DAT': 'larger than a disk',
};
// What the page must show for the japanese image, written out here so that a
// fault shared by the page's and this test's decoding shows too.
const kJapaneseNames = ['日本語.TXT', 'ソフト.BAS', 'ｹﾞｰﾑ.ﾃﾞﾀ', 'CTL?A.DAT', 'DIR/FILE.TXT', 'SAME.TXT',
  'SAME.TXT', 'BROKEN.BIN', 'SHORT.BIN', '表.TXT', 'HUGE.DAT'];
const kJapaneseFacts = ['japanese.d88', 'テスト', '2HD (0x20)', '2; only the first is read'];

// Checks the page on one image, uploaded or `dropped`; `everyRun` checks
// every row's download and marked cells, else every seventh row's (the zip
// holds every file).
async function checkDisk({ file, red, tracks }, { everyRun, dropped = false }) {
  const expect = native(file);
  console.log(`== ${file}`);
  await (dropped ? drop : upload)(path.join(diskDir, file));
  const rows = await tableRows();
  const lastOfName = new Map(expect.rows.map((r, i) => [r.key, i]));
  const expectedRows = expect.rows.map((r, i) => {
    let state = 'written';
    if (r.failed) state = `failed: ${kReasons[r.name] ?? '(no failure expected)'}`;
    else if (lastOfName.get(r.key) !== i) state = `written, then replaced by #${lastOfName.get(r.key) + 1} of the same name`;
    return [String(i + 1), r.name, r.track, r.sector, r.hex, r.size.toLocaleString('en-US'), state];
  });
  checkEqual(rows, expectedRows, `${file}: the table against the native listing`);
  if (file === 'japanese.d88') {
    checkEqual(rows.map((r) => r[1]), kJapaneseNames, `${file}: the names`);
    const facts = await page.$$eval('#facts dd', (dds) => dds.map((d) => d.textContent));
    checkEqual(facts, kJapaneseFacts, `${file}: the header facts`);
  }

  // Every file the page offers, downloaded one by one, against FILE.
  const offered = await page.$$eval('#listing tbody tr', (trs) => trs.map((tr) => tr.querySelector('button.save') !== null));
  const expectOffered = expect.rows.map((r, i) => !r.failed && lastOfName.get(r.key) === i);
  checkEqual(offered, expectOffered, `${file}: the rows that offer their file`);
  for (let i = 0; i < offered.length; i += everyRun ? 1 : 7) {
    if (!offered[i]) continue;
    const r = expect.rows[i];
    const got = await download(`#listing tbody tr:nth-child(${i + 1}) button.save`);
    check(got.name === saveName(r.name), `${file}: download of row ${i + 1} is named ${JSON.stringify(got.name)}, not ${JSON.stringify(saveName(r.name))}`);
    const want = expect.files.get(r.key);
    check(want !== undefined && Buffer.compare(got.data, want) === 0,
      `${file}: download of ${r.name} (${got.data.length} bytes) differs from the native FILE (${want?.length} bytes)`);
  }

  // The zip: every file of FILE under its shown name, names flagged UTF-8.
  const zip = await download('#save-all');
  check(zip.name === file.replace(/\.[^.]*$/, '.zip'), `${file}: the zip is named ${zip.name}`);
  const unzipped = unzipSync(new Uint8Array(zip.data));
  const expectZip = new Map([...expect.files].map(([key, data]) => [saveName(showName(Buffer.from(key, 'latin1'))), data]));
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

  // The map: a cell per slot, the red ones where the image lacks a sector
  // or holds it short, the directory in sectors 5 to 15 of track 0.
  const cells = await mapCells();
  check(cells.length === tracks * 15, `${file}: ${cells.length} cells for ${tracks} tracks`);
  const redCells = cells.filter((c) => /\b(missing|short)\b/.test(c.cls)).map((c) => slotKey(c.t, c.r));
  checkEqual(sorted(redCells), sorted(red.map(([t, r]) => slotKey(t, r))), `${file}: the red cells`);
  const dirCells = cells.filter((c) => /\bdir\b/.test(c.cls)).map((c) => slotKey(c.t, c.r));
  checkEqual(sorted(dirCells), sorted([5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15].map((r) => slotKey(0, r))),
    `${file}: the directory's cells`);

  // Selecting a row marks exactly the cells of its run.
  for (let i = 0; i < expect.rows.length; i += everyRun ? 1 : 7) {
    const r = expect.rows[i];
    await page.click(`#listing tbody tr:nth-child(${i + 1}) td:first-child`);
    const marked = await page.$$eval('#map .cell.hl', (cs) => cs.map((c) => `${c.dataset.track},${c.dataset.r}`));
    const shown = new Set(cells.map((c) => slotKey(c.t, c.r)));
    const want = runSlots(Number(r.track), Number(r.sector), r.size).filter((s) => shown.has(s));
    checkEqual(sorted(marked), sorted(want), `${file}: the cells marked for row ${i + 1} (${r.name})`);
    await page.click(`#listing tbody tr:nth-child(${i + 1}) td:first-child`);
  }
  return expect;
}

async function checkRefused(file, text) {
  await upload(file);
  const message = await page.$eval('#message', (m) => ({ text: m.textContent, error: m.classList.contains('error') }));
  check(message.error && message.text.includes(text), `${path.basename(file)}: the message ${JSON.stringify(message.text)}`);
  check(await page.$eval('#result', (r) => r.hidden), `${path.basename(file)}: no result is shown`);
}

try {
  await openPage();
  {
    const byName = new Map(manifest.map((d) => [d.file, d]));
    await checkDisk(byName.get('sample.d88'), { everyRun: true });
    await openPage();
    await checkDisk(byName.get('japanese.d88'), { everyRun: true });
    if (args.screenshot) {
      await page.click('#listing tbody tr:nth-child(8) td:first-child');  // BROKEN.BIN
      await page.screenshot({ path: args.screenshot, fullPage: true });
    }
    await openPage();
    await checkDisk(byName.get('full.d88'), { everyRun: false });
    await openPage();
    await checkRefused(path.join(diskDir, 'not-d88.bin'), 'no D88 image');
    await checkRefused(tooBig, 'up to 64 MiB');
    // The page is still usable after both, and takes a dropped file too.
    const again = await checkDisk(byName.get('sample.d88'), { everyRun: false, dropped: true });
    check(again.rows.length === 5, 'the sample disk lists 5 entries');
  }
} catch (e) {
  check(false, `the test stopped: ${e.stack ?? e}`);
}

for (const p of problems) check(false, p);
for (const r of requests) {
  check(r.url.startsWith(`${origin}/`) || r.url.startsWith('blob:') || r.url.startsWith('data:'), `a request to ${r.url}`);
  check(!r.afterLoad || !r.url.startsWith('http'), `a request after loading: ${r.url}`);
}
await browser.close();
server.close();
console.log(failures === 0 ? `browser test: passed (${requests.length} requests, all to ${origin} before the page was ready)`
  : `browser test: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
