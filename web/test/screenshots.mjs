// Screenshots of the page to look at: for each of a few disks, at 1280 ×
// 900 and 390 × 844, in Japanese and English, in the light and the dark
// colour scheme, from Chromium, the whole page each time, with the first
// file that has a read error selected where there is one, and the table's
// and the map's parts at the window's height; then the view of view.d88's
// files: a Shift_JIS text, a binary file, a file with a sector read with an
// error as text and as bytes, and a failed file. Writes
// OUT/DISK-LANG-SCHEME-WIDTH.png, -table.png and -map.png, and
// OUT/view-WHAT-LANG-SCHEME-WIDTH.png.
//
// Usage: node web/test/screenshots.mjs --page DIR --disks MAKE_WEB_TEST_DISKS
//          --out DIR [--images sample.d88,errors.d88,...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor } from './engines.mjs';
import { startServer } from './support.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ['page', 'disks', 'out']) {
  if (!args[need]) {
    console.error(`screenshots: --${need} is missing`);
    process.exit(2);
  }
}
const out = path.resolve(args.out);
const diskDir = path.join(out, 'disks');
fs.mkdirSync(diskDir, { recursive: true });
execFileSync(args.disks, [diskDir]);
const images = (args.images ?? 'sample.d88,errors.d88,reused-64.d88,2d.d88').split(',');
const kSizes = [[1280, 900], [390, 844]];
// The views of view.d88's files: a name, the file's row, and the mode
// switched to (none: as it opens).
const kViews = [['text', 1], ['binary', 2], ['error', 4], ['error-bytes', 4, 'bytes'], ['failed', 5]];

const server = await startServer(path.resolve(args.page));
const url = `http://127.0.0.1:${server.address().port}/index.html`;
for (const lang of ['ja', 'en']) {
  const browser = await launch('chromium', lang);
  const page = await browser.newPage();
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.state === 'ready', null, { what: 'the page to be ready' });
  let runs = 0;
  for (const image of images) {
    await page.upload('#file', path.join(diskDir, image));
    runs += 1;
    await waitFor(page, (n) => document.body.dataset.runs === String(n), runs, { what: `${image} shown` });
    // The first row that warns, as a person would look at it.
    await page.eval(() => document.querySelector('#listing td.warn')?.closest('tr').querySelector('td').click());
    for (const scheme of ['light', 'dark']) {
      for (const [width, height] of kSizes) {
        await page.emulate({ width, height, scheme });
        await new Promise((r) => setTimeout(r, 300));
        const file = path.join(out, `${image.replace(/\.[^.]*$/, '')}-${lang}-${scheme}-${width}.png`);
        await page.screenshot(file);
        console.log(file);
        // The table's head and the map, at the size a person sees them.
        for (const [part, selector] of [['table', '#files-part'], ['map', '#map-heading']]) {
          const partFile = file.replace(/\.png$/, `-${part}.png`);
          await page.screenshotPart(selector, Math.min(height, 900), partFile);
          console.log(partFile);
        }
      }
    }
    await page.emulate({ width: 1280, height: 900, scheme: 'light' });
  }
  await page.upload('#file', path.join(diskDir, 'view.d88'));
  runs += 1;
  await waitFor(page, (n) => document.body.dataset.runs === String(n), runs, { what: 'view.d88 shown' });
  for (const [what, row, mode] of kViews) {
    await page.eval((n) => document.querySelector(`#listing tbody tr:nth-child(${n}) button.view`).click(), row);
    await waitFor(page, () => document.body.dataset.viewMs !== undefined ||
      document.querySelectorAll('#viewer-notes p').length > 1, null, { what: `the view of ${what}` });
    if (mode) await page.eval((m) => document.querySelector(`#viewer-modes [data-mode="${m}"]`).click(), mode);
    // A sector read with an error begins at 0x200: its first rows in sight.
    if (what.startsWith('error')) {
      await page.eval((rows) => {
        const box = document.getElementById('viewer-box');
        box.scrollTop = rows * parseFloat(getComputedStyle(box).getPropertyValue('--view-row'));
      }, mode === 'bytes' ? 30 : 12);
    }
    for (const scheme of ['light', 'dark']) {
      for (const [width, height] of kSizes) {
        await page.emulate({ width, height, scheme });
        await new Promise((r) => setTimeout(r, 300));
        const file = path.join(out, `view-${what}-${lang}-${scheme}-${width}.png`);
        await page.screenshotWindow(file);
        console.log(file);
      }
    }
    await page.emulate({ width: 1280, height: 900, scheme: 'light' });
    await page.eval(() => document.getElementById('viewer-close').click());
  }
  await page.close();
  await browser.close();
}
server.close();
