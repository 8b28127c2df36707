// What the browser test and the browser benchmark share: a static server on
// 127.0.0.1, Debian's Chromium under puppeteer-core, and the tool's listing
// line and names as the page shows them.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain',
};

// Serves the files of `root` on 127.0.0.1 at a free port.
export function startServer(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Debian's Chromium, headless; no sandbox, since CI runs as root. Its
// profile lets a page start any number of downloads: by default Chromium
// starts asking (and, headless, refuses) after a few.
export function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'd88web-chromium-'));
  fs.mkdirSync(path.join(profile, 'Default'));
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
    profile: { default_content_setting_values: { automatic_downloads: 1 } },
  }));
  return puppeteer.launch({
    userDataDir: profile,
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--lang=en-US', '--font-render-hinting=none'],
  });
}

// The tool's listing line; see the page's parser.
export const kListingLine = /([^ ]*) +trk=(\d+) +sec= *(\d+)  size= *([0-9a-f]+)\n/y;

// A stored name as the page shows it: code page 932 decoded, with controls
// and bytes that form no character as '?'.
const shiftJis = new TextDecoder('shift_jis');
export function showName(bytes) {
  return shiftJis.decode(bytes).replace(/[\u0000-\u001f\u007f-\u009f\ufffd]/g, '?');
}

// The name the page saves a file under (see the page's saveName).
export function saveName(shown) {
  return shown.replace(/[\\/:*?"<>|]/g, '_') || '_';
}
