// What the browser test and the browser benchmark share: a static server on
// 127.0.0.1, the page's texts, and the tool's listing line and names as the
// page shows them.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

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

// The page's tables of texts (web/page/texts.js), one per language.
export async function loadTexts() {
  const file = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'page', 'texts.js');
  return (await import(pathToFileURL(file).href)).kTexts;
}

// The text `key` in `lang` as the page writes it: {name} replaced by
// params[name], numbers formatted for the language.
export function text(texts, lang, key, params = {}) {
  const numbers = new Intl.NumberFormat(lang);
  return texts[lang][key].replace(/\{(\w+)\}/g, (_, name) => {
    const value = params[name];
    return typeof value === 'number' ? numbers.format(value) : String(value);
  });
}
