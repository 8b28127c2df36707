// The browser edition's speed on a whole collection, in each engine, on the
// page opened as a file: 500 full disks chosen as 500 files of a folder, and
// the same 500 in one zip; the time from the choice to the finished report,
// against the README's collection recipe on the same 500 images, run here
// with -P set to the page's number of workers; the browser's peak memory
// above the idle page; and the longest stall of the page's thread.
//
// Memory is the proportional set size (Pss, from /proc/PID/smaps_rollup)
// summed over every process of the browser, sampled every 50 ms: the idle
// figure is the median over a second with the page open and ready, the peak
// the highest sample while the collection is read.
//
// Usage: node web/test/collection_bench.mjs PAGE_DIR WORK_DIR FULL_D88 TOOL RECIPE_SH
//   WEB_ENGINES=chromium,firefox,webkit chooses the engines; COLLECTION_ROUNDS the rounds.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { kEngines, launch, waitFor } from './engines.mjs';
import { probe } from './thread_probe.mjs';

const [root, workArg, fullDisk, tool, recipe] = process.argv.slice(2);
const work = path.resolve(workArg);
const engines = process.env.WEB_ENGINES ? process.env.WEB_ENGINES.split(',') : kEngines;
const rounds = Number(process.env.COLLECTION_ROUNDS ?? 3);
const kDisks = 500;
const kRatio = 2;
const kMemoryMb = 300;
const kStallMs = 50;
const url = pathToFileURL(path.resolve(root, 'index.html')).href;

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
};
const verdict = (ok) => (ok ? 'met' : 'MISSED');

// ---------------------------------------------------------------- inputs
const folder = path.join(work, 'folder');
const names = Array.from({ length: kDisks }, (_, i) => `disk ${String(i + 1).padStart(3, '0')}.d88`);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(folder, { recursive: true });
for (const name of names) fs.linkSync(fullDisk, path.join(folder, name));
const zip = path.join(work, 'collection.zip');
execFileSync('python3', ['-c', `
import sys, zipfile, os
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(sys.argv[1])):
        z.write(os.path.join(sys.argv[1], name), 'collection/' + name)
`, folder, zip]);

// ---------------------------------------------------------------- memory
function treeOf(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  for (const stack = [pid]; stack.length;) {
    const p = stack.pop();
    all.push(p);
    stack.push(...(children.get(p) ?? []));
  }
  return all;
}
function pssMb(pid) {
  let kb = 0;
  for (const p of treeOf(pid)) {
    try {
      kb += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

async function pageRun(browser, files) {
  const page = await browser.newPage();
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.state === 'ready', null, { what: 'the page' });
  await new Promise((r) => setTimeout(r, 500));
  const idle = [];
  for (let i = 0; i < 20; ++i) {
    idle.push(pssMb(browser.rootPid));
    await new Promise((r) => setTimeout(r, 50));
  }
  const workers = await page.eval(() => Math.max(1, Math.min(8, (navigator.hardwareConcurrency || 2) - 1)));
  await page.eval(probe);
  let peak = 0;
  const sampler = setInterval(() => { peak = Math.max(peak, pssMb(browser.rootPid)); }, 50);
  const started = Date.now();
  await page.upload('#file', files);
  await waitFor(page, () => document.body.dataset.collection === 'done', null, { timeout: 600000, what: 'the collection' });
  // The report, as the page makes it when asked: timed to its download,
  // which the page may start only after tasks of its own.
  await page.eval(() => {
    window.benchAsked = performance.now();
    HTMLAnchorElement.prototype.click = () => { window.benchReportMs = performance.now() - window.benchAsked; };
    document.getElementById('collection-report-csv').click();
  });
  await waitFor(page, () => window.benchReportMs !== undefined, null, { timeout: 120000, what: 'the report' });
  const reportMs = await page.eval(() => window.benchReportMs);
  const wall = Date.now() - started;
  clearInterval(sampler);
  peak = Math.max(peak, pssMb(browser.rootPid));
  const got = await page.eval(() => ({
    ms: Number(document.body.dataset.collectionMs),
    rows: document.querySelectorAll('#collection-table tbody tr').length,
    summary: document.getElementById('collection-summary').textContent,
    longest: PerformanceObserver.supportedEntryTypes?.includes('longtask') ? window.benchLongest : null,
    lag: window.benchLag,
  }));
  await page.close();
  return { ...got, reportMs, wall, idle: median(idle), peak, workers };
}

// ---------------------------------------------------------------- the recipe
function recipeSeconds(workers) {
  const dir = path.join(work, 'recipe');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, 'bin'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'recipe.sh'), execFileSync('sh', [recipe, path.join(path.dirname(recipe), '..', 'README.md')]));
  fs.symlinkSync(path.resolve(tool), path.join(dir, 'bin', 'd88extract'));
  fs.writeFileSync(path.join(dir, 'bin', 'nproc'), `#!/bin/sh\necho ${workers}\n`, { mode: 0o755 });
  const times = [];
  for (let r = 0; r < rounds; ++r) {
    fs.rmSync(path.join(dir, 'images'), { recursive: true, force: true });
    execFileSync('cp', ['-al', folder, path.join(dir, 'images')]);
    const t0 = process.hrtime.bigint();
    const run = spawnSync('sh', [path.join(dir, 'recipe.sh')], { cwd: path.join(dir, 'images'),
      env: { ...process.env, PATH: `${path.join(dir, 'bin')}:${process.env.PATH}` } });
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
    if (run.status !== 0) throw new Error(`the recipe failed: ${run.stderr}`);
  }
  return median(times);
}

const lines = [];
for (const engine of engines) {
  const browser = await launch(engine, 'en');
  for (const [what, files] of [['folder', names.map((n) => path.join(folder, n))], ['zip', [zip]]]) {
    const runs = [];
    for (let r = 0; r < rounds; ++r) runs.push(await pageRun(browser, files));
    const workers = runs[0].workers;
    const recipeS = recipeSeconds(workers);
    const pageS = median(runs.map((x) => (x.ms + x.reportMs) / 1000));
    const memory = Math.max(...runs.map((x) => x.peak - x.idle));
    const stall = Math.max(...runs.map((x) => (x.longest ?? 0)));
    const lag = Math.max(...runs.map((x) => x.lag));
    const ratio = pageS / recipeS;
    lines.push(`${engine.padEnd(9)} ${what.padEnd(7)} ${kDisks} disks, ${workers} workers: page ${pageS.toFixed(2)} s ` +
      `(${runs.map((x) => ((x.ms + x.reportMs) / 1000).toFixed(2)).join(', ')}), recipe -P ${workers} ${recipeS.toFixed(2)} s, ` +
      `${ratio.toFixed(2)}x (target <= ${kRatio}x: ${verdict(ratio <= kRatio)}); memory +${memory.toFixed(0)} MB over idle ` +
      `${median(runs.map((x) => x.idle)).toFixed(0)} MB (target <= ${kMemoryMb}: ${verdict(memory <= kMemoryMb)}); ` +
      `${runs[0].longest === null ? 'no Long Tasks API' : `longest task ${stall.toFixed(0)} ms (target <= ${kStallMs}: ${verdict(stall <= kStallMs)})`}; ` +
      `timer late by ${lag.toFixed(0)} ms at worst; ${runs[0].rows} rows shown`);
    console.log(lines.at(-1));
  }
  await browser.close();
}
