// The browser edition's speed: drops IMAGE on the page in headless Chromium
// ROUNDS times and prints the median time from the drop to the finished
// table and map (the page measures it: from the file's arrival to the first
// frame after both are built), then the page's size.
//
// Usage: node web/test/bench.mjs PAGE_DIR IMAGE [ROUNDS]
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launchBrowser } from './support.mjs';

const [root, image, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 21);
const server = await startServer(path.resolve(root));
const browser = await launchBrowser();
const page = await browser.newPage();
await page.setViewport({ width: 1180, height: 900 });
await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 20000 });

// Two drops first, so that the timed ones run compiled code.
const times = [];
for (let i = 1; i <= rounds + 2; ++i) {
  const input = await page.$('#file');
  await input.uploadFile(path.resolve(image));
  await page.waitForFunction((n) => document.body.dataset.runs === String(n), { timeout: 30000 }, i);
  if (i > 2) times.push(Number(await page.$eval('body', (b) => b.dataset.ms)));
}
const rows = await page.$$eval('#listing tbody tr', (trs) => trs.length);
await browser.close();
server.close();

times.sort((a, b) => a - b);
const mid = times.length >> 1;
const median = times.length % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
let bytes = 0;
for (const f of fs.readdirSync(root)) bytes += fs.statSync(path.join(root, f)).size;
console.log(`${'browser, drop to table and map'.padEnd(36)} ${median.toFixed(1)} ms ` +
  `(${times[0].toFixed(1)}..${times[times.length - 1].toFixed(1)}, ${rounds} drops of ${path.basename(image)}, ` +
  `${rows} rows; target <= 100 ms: ${median <= 100 ? 'met' : 'MISSED'})`);
console.log(`${'browser, page size'.padEnd(36)} ${bytes} bytes (${Math.ceil(bytes / 1000)} KB; ` +
  `target <= 400 KB: ${bytes <= 400000 ? 'met' : 'MISSED'})`);
