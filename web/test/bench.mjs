// The browser edition's speed, in each engine, on the page opened as a file
// as it ships: the median time from the drop of the 64-file disk to the
// finished table and map (the page measures it: from the file's arrival to
// the first frame after both are built); then, for each crafted image, the
// longest main-thread task during its run, the time to its finished table,
// and the time from Cancel until a fresh worker is ready for the next
// image; then, for a container of 48 images whose directories the list of
// its images must not read, the time from its drop to the finished table;
// then, for the view of the largest file the tool reads (1,182,720 bytes of
// text), the median time from the click on its View button to the view
// drawn, and the longest drawing of the rows in sight while it scrolls
// through, as text and as bytes; then the page's size, raw and
// gzip-compressed.
//
// The longest task is read from the Long Tasks API where the engine has it
// (Chromium); everywhere, a 10 ms timer on the page reports how late it ran
// at worst, which, give or take its period, bounds the longest task from
// above: it also counts any time the machine gave to other work.
//
// Usage: node web/test/bench.mjs PAGE_DIR INPUT_DIR [ROUNDS]
//   INPUT_DIR holds full.d88, the crafted images, images-48.d88 and
//   largest.d88
//   (make_bench_inputs);
//   WEB_ENGINES=chromium,firefox,webkit chooses the engines.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';
import { kEngines, launch, waitFor } from './engines.mjs';
import { probe, readProbe } from './thread_probe.mjs';

const [root, inputs, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 21);
const engines = process.env.WEB_ENGINES ? process.env.WEB_ENGINES.split(',') : kEngines;
const url = pathToFileURL(path.resolve(root, 'index.html')).href;
const kCrafted = ['worst.d88', 'scattered-4m.d88', 'walks-16m.d88', 'near-64m.d88'];
const kCraftedRounds = 3;
// The most a full disk may take from drop to table and map, by engine, and
// the most a 10 ms timer may run late on a crafted image.
const kFullDiskMs = { chromium: 60, firefox: 60, webkit: 80 };
const kTimerLateMs = 50;
// The container whose list is timed, and the most its drop may take to the
// finished table: the full disk's run, and the list of 48 images from walks
// of 256 records a track.
const kListed = 'images-48.d88';
const kListedMs = 500;
// The most the view of the largest file may take to open, and to draw the
// rows that come in sight as it scrolls (a frame at 60 Hz is 16.7 ms).
const kViewOpenMs = 100;
const kScrollDrawMs = 8;

// A container near the 64 MiB limit: walks-16m.d88 and the smaller walks
// disks after it, 63 MiB in all; the tool reads the first disk, the page
// takes in all of it.
const near = path.join(inputs, 'near-64m.d88');
if (!fs.existsSync(near)) {
  const parts = ['walks-16m.d88', 'walks-16m.d88', 'walks-16m.d88', 'walks-8m.d88', 'walks-4m.d88',
    'walks-2m.d88', 'walks-1m.d88'];
  fs.writeFileSync(near, Buffer.concat(parts.map((p) => fs.readFileSync(path.join(inputs, p)))));
}

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
};
const target = (value, limit) => (value <= limit ? 'met' : 'MISSED');



// A drop, and the wait for the page to finish it: for a run that ends in a
// table, until the page has written its own figure (the frame that ends it
// comes after the run is counted), then a pause, as a person's next drop
// comes well after the page has drawn the last one.
const kSettleMs = 200;
async function run(page, file, n) {
  await page.eval(() => { delete document.body.dataset.ms; });
  await page.upload('#file', file);
  await waitFor(page, (k) => document.body.dataset.runs === String(k) && document.body.dataset.ms !== undefined, n,
    { timeout: 120000, what: `run ${n}` });
  await new Promise((r) => setTimeout(r, kSettleMs));
}

async function benchEngine(engine) {
  const browser = await launch(engine, 'en');
  const page = await browser.newPage();
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.state === 'ready', null, { what: 'the page' });
  let n = 0;
  // Two drops first, so that the timed ones run compiled code.
  const full = [];
  for (let i = 1; i <= rounds + 2; ++i) {
    await run(page, path.join(inputs, 'full.d88'), ++n);
    if (i > 2) full.push(Number(await page.eval(() => document.body.dataset.ms)));
  }
  const rows = await page.eval(() => document.querySelectorAll('#listing tbody tr').length);
  const m = median(full);
  const limit = kFullDiskMs[engine];
  console.log(`${engine.padEnd(9)} ${'full.d88, drop to table and map'.padEnd(34)} ${m.toFixed(1)} ms ` +
    `(${Math.min(...full).toFixed(1)}..${Math.max(...full).toFixed(1)}, ${rounds} drops, ${rows} rows; ` +
    `target <= ${limit} ms: ${target(m, limit)})`);

  for (const name of kCrafted) {
    const file = path.join(inputs, name);
    const longest = [];
    const lag = [];
    const table = [];
    const cancel = [];
    for (let i = 0; i < kCraftedRounds; ++i) {
      await page.eval(probe);
      await run(page, file, ++n);
      const p = await readProbe(page);
      if (p.longest !== null) longest.push(p.longest);
      lag.push(p.lag);
      table.push(Number(await page.eval(() => document.body.dataset.ms)));
      // Cancel part-way through a run: from the click to the fresh worker's
      // word that it is ready.
      await page.upload('#file', file);
      await waitFor(page, () => document.body.dataset.state === 'working', null, { what: 'the run' });
      await new Promise((r) => setTimeout(r, 150));
      cancel.push(await page.eval(() => new Promise((resolve) => {
        const t0 = performance.now();
        document.getElementById('cancel').click();
        const poll = () => {
          if (document.body.dataset.worker === 'ready') resolve(performance.now() - t0);
          else setTimeout(poll, 1);
        };
        poll();
      })));
      n += 1;
    }
    const worstTask = longest.length ? Math.max(...longest) : null;
    const late = Math.max(...lag);
    const lateText = `timer late by ${late.toFixed(0)} ms at worst (target <= ${kTimerLateMs} ms: ${target(late, kTimerLateMs)})`;
    const taskText = worstTask === null ? `no Long Tasks API; ${lateText}`
      : `longest task ${worstTask.toFixed(0)} ms (target <= 50 ms: ${target(worstTask, 50)}); ${lateText}`;
    const c = median(cancel);
    console.log(`${engine.padEnd(9)} ${name.padEnd(34)} ${taskText}; table in ${median(table).toFixed(0)} ms; ` +
      `Cancel to ready ${c.toFixed(0)} ms (target <= 100 ms: ${target(c, 100)}); median of ${kCraftedRounds}`);
  }
  // The list of a container's images: the first image is the full disk,
  // the other 47 would each cost 64 walks of 1 MiB of headers to read their
  // directories, which the list never does.
  const listed = [];
  for (let i = 0; i < kCraftedRounds; ++i) {
    await run(page, path.join(inputs, kListed), ++n);
    listed.push(Number(await page.eval(() => document.body.dataset.ms)));
  }
  const l = median(listed);
  console.log(`${engine.padEnd(9)} ${`${kListed}, 48 images listed`.padEnd(34)} drop to table ${l.toFixed(0)} ms ` +
    `(${Math.min(...listed).toFixed(0)}..${Math.max(...listed).toFixed(0)}; target <= ${kListedMs} ms: ${target(l, kListedMs)}); ` +
    `median of ${kCraftedRounds}`);
  await benchView(page, engine, ++n);
  await page.close();
  await browser.close();
}

// The view of the largest file: opened `rounds` times after two more, each
// timed by the page from the click to the first frame after it is drawn;
// then scrolled through a screen at a time, as text and as bytes.
async function benchView(page, engine, n) {
  await run(page, path.join(inputs, 'largest.d88'), n);
  const open = [];
  for (let i = 1; i <= rounds + 2; ++i) {
    await page.eval(() => document.querySelector('#listing tbody tr button.view').click());
    await waitFor(page, () => document.body.dataset.viewMs !== undefined, null, { what: 'the view' });
    if (i > 2) open.push(Number(await page.eval(() => document.body.dataset.viewMs)));
    await page.eval(() => document.getElementById('viewer-close').click());
    await waitFor(page, () => !document.getElementById('viewer').open, null, { what: 'the view to close' });
  }
  const m = median(open);
  console.log(`${engine.padEnd(9)} ${'largest.d88, View to the view'.padEnd(34)} ${m.toFixed(1)} ms ` +
    `(${Math.min(...open).toFixed(1)}..${Math.max(...open).toFixed(1)}, ${rounds} opens; target <= ${kViewOpenMs} ms: ` +
    `${target(m, kViewOpenMs)})`);
  await page.eval(() => document.querySelector('#listing tbody tr button.view').click());
  await waitFor(page, () => document.body.dataset.viewMs !== undefined, null, { what: 'the view' });
  for (const mode of ['text', 'bytes']) {
    // A screen at a time to a tenth of the way, then in jumps to the end;
    // a page that stops drawing frames gives up in 20 s, and says so.
    const got = await page.eval((m) => new Promise((resolve) => {
      document.querySelector(`#viewer-modes [data-mode="${m}"]`).click();
      const box = document.getElementById('viewer-box');
      const rows = () => box.querySelectorAll('.rows > .r').length;
      let most = 0;
      let steps = 0;
      const timer = setTimeout(() => resolve({ stuck: `${steps} scrolls in 20 s, at ${box.scrollTop} of ${box.scrollHeight} pixels` }),
        20000);
      const step = () => {
        most = Math.max(most, rows());
        if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) {
          clearTimeout(timer);
          resolve({ worst: Number(box.dataset.drawWorst), steps, most });
          return;
        }
        const room = box.scrollHeight - box.clientHeight;
        box.scrollTop = box.scrollTop < room / 10 ? box.scrollTop + box.clientHeight : box.scrollTop + room / 20;
        steps += 1;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }), mode);
    if (got.stuck) throw new Error(`largest.d88 as ${mode}: the view did not reach its end: ${got.stuck}`);
    console.log(`${engine.padEnd(9)} ${`largest.d88, scrolled as ${mode}`.padEnd(34)} longest drawing of rows ` +
      `${got.worst.toFixed(1)} ms over ${got.steps} scrolls, at most ${got.most} rows drawn ` +
      `(target <= ${kScrollDrawMs} ms: ${target(got.worst, kScrollDrawMs)})`);
  }
  await page.eval(() => document.getElementById('viewer-close').click());
}

for (const engine of engines) await benchEngine(engine);

const page = fs.readFileSync(path.join(root, 'index.html'));
const gz = zlib.gzipSync(page, { level: 9 }).length;
console.log(`${'page size'.padEnd(44)} ${page.length} bytes (${Math.ceil(page.length / 1000)} KB; ` +
  `target <= 400 KB: ${target(page.length, 400000)}); gzip -9: ${gz} bytes (${Math.ceil(gz / 1000)} KB)`);
