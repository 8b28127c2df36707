// Writes the page as one HTML file: index.html with its style (the style
// sheets given, in order, as one), the page's
// script (the bundle esbuild made of page/main.js) and the worker's script
// (the zip library's license, the tool's module with the WebAssembly inside,
// and the bundle of worker/main.js) put in place, and a
// Content-Security-Policy that allows that style and script by their
// SHA-256 hashes. One file opens from a folder in every engine: none of
// them lets a file:// page load other scripts as modules or workers.
// Prints the page's size.
//
// Usage: node build_page.mjs --html FILE --style FILE [--style FILE...]
//          --script FILE --module FILE --worker FILE --license FILE --out FILE
import crypto from 'node:crypto';
import fs from 'node:fs';

// The page's size target, in bytes.
const kTargetBytes = 400000;

const args = { style: [] };
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (name === 'style') args.style.push(process.argv[i + 1]);
  else args[name] = process.argv[i + 1];
}
for (const need of ['html', 'style', 'script', 'module', 'worker', 'license', 'out']) {
  if (!args[need]?.length) {
    console.error(`build_page: --${need} is missing`);
    process.exit(2);
  }
}
const read = (name) => fs.readFileSync(args[name], 'utf8');

const style = args.style.map((file) => fs.readFileSync(file, 'utf8')).join('\n');
const script = `\n${read('script')}`;
const worker = `\n/* fflate, the zip library:\n${read('license')}*/\n${read('module')}\n${read('worker')}`;

// Inside a script or style element, "</script", "</style" or "<!--" would
// end it early or change how the browser reads what follows.
for (const [name, text] of [['style', style], ['script', script], ['worker', worker]]) {
  if (/<\/script|<!--|<\/style/i.test(text)) {
    console.error(`build_page: the ${name} holds text that cannot go inside the page's elements`);
    process.exit(1);
  }
}

// The CSP source for `text`: its SHA-256, as the browser hashes it.
const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Nothing from anywhere: the style and script by hash, WebAssembly compiled
// from the worker's own bytes, the worker from the blob: URL the page makes
// of its script, and the empty icon; downloads are blob: links. The module
// fetches its own WebAssembly from the data: URL it carries (connect-src).
const csp = `default-src 'none'; script-src ${hash(script)} 'wasm-unsafe-eval'; style-src ${hash(style)}; ` +
  "worker-src blob:; connect-src data:; img-src data:; base-uri 'none'; form-action 'none'";

// Each placeholder stands once in index.html, and is replaced by what it
// names; a function as the replacement keeps any "$" in it as it is.
let page = read('html');
for (const [mark, text] of [['@CSP@', csp], ['@STYLE@', style], ['@WORKER@', worker], ['@SCRIPT@', script]]) {
  if (page.indexOf(mark) < 0 || page.indexOf(mark) !== page.lastIndexOf(mark)) {
    console.error(`build_page: index.html should hold ${mark} once`);
    process.exit(1);
  }
  page = page.replace(mark, () => text);
}

fs.writeFileSync(args.out, page);
const total = fs.statSync(args.out).size;
const verdict = total <= kTargetBytes ? 'met' : 'MISSED';
console.log(`${args.out}: ${total} bytes (${Math.ceil(total / 1000)} KB); target <= ${kTargetBytes / 1000} KB: ${verdict}`);
