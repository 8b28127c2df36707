// The browser test's part for a whole collection: a folder of 40 images of
// mixed kinds dropped with its subfolders, a zip with subfolders, a damaged,
// an encrypted and a 1 GB entry, an archive inside it and a file that is no
// image, and a container of 3 images among them. For every disk the report's
// rows and every saved file's bytes, and its log.txt, are compared with the
// native tool's output on the same image, byte for byte; then the filters,
// the sorting, a row's disk view with its keys, Cancel, and, where the
// engine has it, saving into a folder.
import { execFileSync, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { waitFor } from './engines.mjs';

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const kSkippedInFolder = ['collection/docs/cover.png', 'collection/docs/readme.txt', 'collection/notes'];

// The zip of the test, made once with Python's zipfile: some of the
// collection's images in subfolders, a disk whose entries use names again,
// a damaged entry (a byte of its stored data changed, which only its CRC-32
// tells), an entry flagged as encrypted, one that inflates to 1 GB, a zip
// inside it and a text file.
function makeZip(work, collection) {
  const zipPath = path.join(work, 'collection-test.zip');
  if (fs.existsSync(zipPath)) return zipPath;
  const script = `
import sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.write(src + '/sample.d77', 'games/sample.d77')
    z.write(src + '/maker-b/deep/er/three.88d', 'games/deep/three.88d')
    z.write(src + '/maker-a/title-1/disk03.d88', 'games/disk03.d88')
    z.write(src + '/maker-a/title-1/DISK.D88', 'games\\\\win\\\\DISK.D88')
    z.write(src + '/../reused-64.d88', 'games/reused-64.d88')
    z.write(src + '/full.d88', 'damaged.d88', zipfile.ZIP_STORED)
    z.write(src + '/maker-a/title-2/disk12.d88', 'secret.d88')
    with z.open('huge.d88', 'w', force_zip64=True) as f:
        block = bytes(1 << 20)
        for _ in range(1024):
            f.write(block)
    z.writestr('inner.zip', b'PK\\x05\\x06' + bytes(18))
    z.writestr('readme.txt', 'a zip of disks\\n')
data = bytearray(open(out, 'rb').read())
with zipfile.ZipFile(out) as z:
    infos = {i.filename: i for i in z.infolist()}
# damaged.d88: a byte in the middle of its data; secret.d88: the encryption flag.
d = infos['damaged.d88']
start = d.header_offset + 30 + len(d.filename.encode()) + len(d.extra)
data[start + d.compress_size // 2] ^= 0x55
s = infos['secret.d88']
data[s.header_offset + 6] |= 1
at = data.find(b'PK\\x01\\x02')
while at >= 0:
    n = int.from_bytes(data[at + 28:at + 30], 'little')
    if data[at + 46:at + 46 + n] == b'secret.d88':
        data[at + 8] |= 1
    at = data.find(b'PK\\x01\\x02', at + 4)
open(out, 'wb').write(data)
`;
  execFileSync('python3', ['-c', script, collection, zipPath]);
  return zipPath;
}

// The images in the test zip that the page reads, and the files they are.
const kZipImages = [['games/sample.d77', 'sample.d77'], ['games/deep/three.88d', 'maker-b/deep/er/three.88d'],
  ['games/disk03.d88', 'maker-a/title-1/disk03.d88'], ['games/win/DISK.D88', 'maker-a/title-1/DISK.D88'],
  // Names used again: only the last entry of a name is in FILE.
  ['games/reused-64.d88', '../reused-64.d88']];
const kZipProblems = [['damaged.d88', 'damaged'], ['secret.d88', 'encrypted'], ['huge.d88', 'tooLarge'],
  ['inner.zip', 'nested']];

// Where each image of a container starts, from the disk sizes of the headers.
function imageOffsets(bytes) {
  const offsets = [];
  for (let at = 0; at + 688 <= bytes.length; ) {
    offsets.push(at);
    const size = bytes.readUInt32LE(at + 0x1c);
    if (size < 688) break;
    at += size;
  }
  return offsets;
}

// `promise`, or a failure that names `what` once `ms` have passed: an
// engine's driver would otherwise wait minutes of its own on a script that
// does not end, and say only that it timed out.
function bounded(what, promise, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the collection test: ${what} did not end within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The test's page, each of whose steps is bounded.
function boundedPage(page) {
  const kStepMs = 60000;
  return {
    ...page,
    eval: (fn, ...args) => bounded(`a script on the page (${String(fn).slice(0, 60)}…)`, page.eval(fn, ...args), kStepMs),
    click: (selector) => bounded(`a click on ${selector}`, page.click(selector), kStepMs),
    press: (key, modifier) => bounded(`the key ${key}`, page.press(key, modifier), kStepMs),
    upload: (selector, files) => bounded(`choosing ${[].concat(files).length} files`, page.upload(selector, files), kStepMs),
  };
}

export async function checkCollection(t) {
  const { check, checkEqual, work, tool, diskDir, say, unzipSync } = t;
  const page = boundedPage(t.page);
  const downloadOf = (act) => bounded('a download', t.downloadOf(act), 90000);
  const collection = path.join(diskDir, 'collection');
  const nativeDir = path.join(work, 'collection-native');

  // The native tool on image `image` of `bytes`, as the recipe runs it:
  // both streams into log.txt; { log, files: Map(stored name -> bytes) }.
  const nativeRuns = new Map();
  const native = (bytes, image) => {
    const key = `${sha256(bytes)}/${image}`;
    if (nativeRuns.has(key)) return nativeRuns.get(key);
    const dir = path.join(nativeDir, `${nativeRuns.size}`);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    const offsets = imageOffsets(bytes);
    fs.writeFileSync(path.join(dir, 'image.d88'), image > 0 ? bytes.subarray(offsets[image]) : bytes);
    spawnSync('sh', ['-c', `'${tool}' image.d88 > log.txt 2>&1`], { cwd: dir });
    const files = new Map();
    const fileDir = path.join(dir, 'FILE');
    if (fs.existsSync(fileDir)) {
      for (const name of fs.readdirSync(fileDir, { encoding: 'buffer' })) {
        files.set(name.toString('hex'), fs.readFileSync(Buffer.concat([Buffer.from(`${fileDir}/`), name])));
      }
    }
    const result = { log: fs.readFileSync(path.join(dir, 'log.txt')), files, made: fs.existsSync(fileDir) };
    nativeRuns.set(key, result);
    return result;
  };

  // Every disk of the report against the native tool, and the saved tree
  // (a Map of path -> bytes) against its FILE and log.txt.
  const checkAgainstNative = (what, report, tree, bytesOf) => {
    for (const disk of report.disks) {
      const source = bytesOf(disk.path);
      if (!check(source, `${what}: ${disk.path} is one of the test's images`)) continue;
      const image = disk.image ? disk.image - 1 : 0;
      const expect = native(source, image);
      const where = `${what}: ${disk.path}${disk.image ? ` image ${disk.image}` : ''}`;
      check(disk.disk_sha256 === (disk.images > 1 ? sha256(source.subarray(imageOffsets(source)[image],
        imageOffsets(source)[image + 1] ?? source.length)) : sha256(source)), `${where}: the disk's SHA-256`);
      const log = tree.get(`${disk.folder}/log.txt`);
      check(log && Buffer.compare(Buffer.from(log), expect.log) === 0, `${where}: log.txt is the native listing, byte for byte`);
      const saved = [...tree.keys()].filter((k) => k.startsWith(`${disk.folder}/FILE/`) && !k.endsWith('/'));
      // A disk of another layout holds no files, whatever the command line
      // writes from the bytes where the tool's directory would be.
      const written = disk.files.filter((f) => f.state === 'saved' || f.state === 'readError');
      const wanted = disk.answer === 'otherLayout' ? [] : [...expect.files.keys()];
      checkEqual(written.map((f) => f.name_hex).sort(), wanted.sort(), `${where}: the files saved are those of FILE`);
      checkEqual(saved.sort(), written.map((f) => f.saved_as).sort(), `${where}: the folder holds the report's files`);
      for (const f of written) {
        const want = expect.files.get(f.name_hex);
        const got = tree.get(f.saved_as);
        check(want && got && Buffer.compare(Buffer.from(got), want) === 0 && f.sha256 === sha256(want) && f.size === want.length,
          `${where}: ${f.name} saved byte for byte, with its SHA-256 and size`);
      }
      // The listing's lines against the report's rows: every entry, with
      // those the native tool names on standard error as failed or read
      // with an error.
      const text = expect.log.toString('latin1');
      for (const f of disk.files) {
        const name = Buffer.from(f.name_hex, 'hex').toString('latin1');
        const failed = text.includes(`${name.padEnd(12)} : \u0090\u00d8`);
        const warned = text.includes(`${name.padEnd(12)} : \u0093\u00c7`);
        check(failed === (f.state === 'failed') && (f.state !== 'readError' || warned),
          `${where}: entry ${f.entry} ${f.name} is ${f.state}, as the native tool says`);
      }
      if (disk.answer === 'notImage') check(!tree.has(`${disk.folder}/FILE/`), `${where}: no FILE for a file that is no image`);
      else if (expect.made && !expect.files.size) check(tree.has(`${disk.folder}/FILE/`), `${where}: an empty FILE, as the tool makes`);
    }
  };

  const waitDone = () => waitFor(page, () => ['done', 'cancelled'].includes(document.body.dataset.collection), null,
    { timeout: 180000, what: 'the collection' });
  // The state of the last collection is forgotten before the next begins,
  // so that waitDone waits for the new one.
  const forgetState = () => page.eval(() => { delete document.body.dataset.collection; });
  const json = async () => JSON.parse((await downloadOf(() => page.click('#collection-report-json'))).data.toString('utf8'));
  const zipTree = async () => {
    const zip = await downloadOf(() => page.click('#collection-save-zip'));
    check(zip.name === 'collection.zip', `the collection's zip is ${zip.name}`);
    return new Map(Object.entries(unzipSync(new Uint8Array(zip.data))));
  };

  // ---- a folder dropped with its subfolders, as an engine hands its entries over
  const files = [];
  const walk = (dir, rel) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full, `${rel}/${name}`);
      else files.push({ rel: `${rel}/${name}`, base64: fs.readFileSync(full).toString('base64') });
    }
  };
  walk(collection, 'collection');
  await forgetState();
  await page.eval((list) => {
    // Entries as the drop's items give them; folders hand theirs over in
    // batches of 3, as engines do in batches of their own.
    const tree = { name: 'collection', children: new Map() };
    for (const { rel, base64 } of list) {
      const parts = rel.split('/').slice(1);
      let node = tree;
      for (const p of parts.slice(0, -1)) {
        if (!node.children.has(p)) node.children.set(p, { name: p, children: new Map() });
        node = node.children.get(p);
      }
      const name = parts.at(-1);
      node.children.set(name, { name, file: new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name) });
    }
    const entryOf = (node) => (node.file ? { isFile: true, isDirectory: false, name: node.name, file: (ok) => ok(node.file) }
      : {
        isFile: false, isDirectory: true, name: node.name,
        createReader() {
          const all = [...node.children.values()].map(entryOf);
          return { readEntries: (ok) => setTimeout(() => ok(all.splice(0, 3))) };
        },
      });
    const item = { kind: 'file', webkitGetAsEntry: () => entryOf(tree), getAsFile: () => null };
    const zone = document.getElementById('drop');
    const ev = new DragEvent('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(ev, 'dataTransfer', { value: { items: [item], files: [] } });
    zone.dispatchEvent(ev);
  }, files);
  await waitDone();
  const byPath = new Map(files.map((f) => [f.rel, Buffer.from(f.base64, 'base64')]));
  let report = await json();
  checkEqual(report.disks.length, 43, 'the folder: 43 disks from 40 images (a container of 2 and one of 3)');
  checkEqual(report.skipped.map((s) => s.path), kSkippedInFolder, 'the folder: the files that are no images are skipped');
  const answers = new Map(report.disks.map((d) => [`${d.path}${d.image ? `#${d.image}` : ''}`, d.answer]));
  checkEqual(['collection/docs/fake.d88', 'collection/maker-b/2d.d88', 'collection/maker-b/deep/er/three.88d#2',
    'collection/maker-b/deep/er/three.88d#3', 'collection/maker-b/dos.hdm'].map((k) => answers.get(k)),
  ['notImage', 'otherLayout', 'otherLayout', 'tool', 'otherLayout'], 'the folder: the answers of a few disks');
  let tree = await zipTree();
  // The report in the zip is the one the page offers, with where each file went.
  report = JSON.parse(Buffer.from(tree.get('report.json')).toString('utf8'));
  checkAgainstNative('the folder', report, tree, (p) => byPath.get(p));
  const folders = report.disks.map((d) => d.folder);
  checkEqual(new Set(folders.map((f) => f.toLowerCase())).size, folders.length, 'the folder: every disk has a folder of its own, whatever the case');
  checkEqual(report.disks.filter((d) => /maker-b\/game/i.test(d.path)).map((d) => d.folder).sort(),
    ['collection/maker-b/GAME', 'collection/maker-b/Game (2)'], 'the folder: names that differ only in case get folders of their own');

  const csv = Buffer.from(tree.get('report.csv'));
  const lines = csv.toString('utf8').slice(1).split('\r\n');
  check(csv[0] === 0xef && csv[1] === 0xbb && csv[2] === 0xbf && !/[^\r]\n/.test(csv.toString('latin1')),
    'the CSV report starts with a byte order mark and ends its lines with CR LF');
  checkEqual(lines.length - 2, report.disks.reduce((n, d) => n + Math.max(1, d.files.length), 0),
    'the CSV report: a row per file and a row per disk with no file');

  // The summary, the filters and the sorting.
  // A filter is chosen by its label, as a person clicks its words.
  const filter = (value) => page.eval((v) => document.querySelector(`#collection-filter input[value="${v}"]`).closest('label').click(), value);
  const shown = () => page.eval(() => [...document.querySelectorAll('#collection-table tbody tr')].map((tr) =>
    [...tr.children].map((td) => td.textContent)));
  await filter('attention');
  const attention = await shown();
  check(attention.length > 0 && attention.every((r) => Number(r[6].replace(/\D/g, '')) > 0 || Number(r[7].replace(/\D/g, '')) > 0 ||
    !r[3].startsWith(say('answer_tool')) && !r[3].startsWith(say('answer_otherLayout'))), 'needing attention: each row has a failure, a read error or no disk');
  await filter('other');
  checkEqual((await shown()).length, report.disks.filter((d) => d.answer === 'otherLayout').length, 'other layouts: the rows');
  await filter('all');
  await page.click('#collection-table thead button[data-column="2"]');
  const sizes = (await shown()).map((r) => Number(r[2].replace(/\D/g, '')));
  checkEqual(sizes, [...sizes].sort((a, b) => a - b), 'sorting by bytes');

  // A row opens its disk's view; ] goes to the next disk, and back.
  await filter('tool');
  await page.click('#collection-table tbody tr:nth-child(1) td.source');
  await waitFor(page, () => !document.getElementById('result').hidden && document.body.dataset.state === 'done', null, { what: 'the disk view' });
  const first = await page.eval(() => [document.getElementById('disk-nav').hidden, document.getElementById('fact-file').textContent]);
  checkEqual(first[0], false, 'a row opens its disk with a way back');
  // Its files can be looked at as a dropped disk's are.
  await page.eval(() => {
    delete document.body.dataset.viewMs;
    document.querySelector('#listing tbody tr button.view').click();
  });
  await waitFor(page, () => document.getElementById('viewer').open && document.body.dataset.viewMs !== undefined &&
    document.querySelector('#viewer-box .rows > .r') !== null, null, { what: 'the view of a file of a collection\'s disk' });
  await page.eval(() => document.getElementById('viewer-close').click());
  await waitFor(page, () => !document.getElementById('viewer').open, null, { what: 'the view to close' });
  await page.press(']');
  await waitFor(page, (f) => document.getElementById('fact-file').textContent !== f && document.body.dataset.state === 'done', first[1],
    { what: 'the next disk' });
  await page.click('#disk-back');
  check(await page.eval(() => !document.getElementById('collection').hidden && document.getElementById('result').hidden),
    'the way back shows the collection');

  // ---- a zip with subfolders, damage, an encrypted entry and a bomb
  const zipPath = makeZip(work, collection);
  const zipEntries = new Map(kZipImages.map(([entry, file]) => [`collection-test.zip/${entry}`, fs.readFileSync(path.join(collection, file))]));
  await forgetState();
  await page.upload('#file', zipPath);
  await waitDone();
  report = await json();
  const problems = new Map(report.disks.map((d) => [d.path, d.answer]));
  for (const [entry, answer] of kZipProblems) {
    checkEqual(problems.get(`collection-test.zip/${entry}`), answer, `the zip: ${entry} is named, and the collection goes on`);
  }
  checkEqual(report.skipped.map((s) => s.path), ['collection-test.zip/readme.txt'], 'the zip: its text file is skipped');
  checkEqual(report.disks.filter((d) => d.answer === 'tool' || d.answer === 'otherLayout').length, 7, 'the zip: 7 disks read');
  tree = await zipTree();
  report = JSON.parse(Buffer.from(tree.get('report.json')).toString('utf8'));
  checkAgainstNative('the zip', { disks: report.disks.filter((d) => zipEntries.has(d.path)) }, tree, (p) => zipEntries.get(p));
  check(report.disks.some((d) => d.folder === 'collection-test.zip/games/win/DISK'), 'the zip: a backslash in a name is a folder inside the top');

  // ---- the folder picker, where the engine has one: a folder of the
  // origin's own storage stands for the one a person would choose.
  if (await page.eval(() => typeof window.showDirectoryPicker === 'function' && !!navigator.storage?.getDirectory)) {
    await page.eval(async () => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry('chosen', { recursive: true }).catch(() => {});
      const chosen = await root.getDirectoryHandle('chosen', { create: true });
      window.showDirectoryPicker = async () => chosen;
      delete document.body.dataset.savedMs;
      document.getElementById('collection-save-folder').click();
    });
    await waitFor(page, () => document.body.dataset.savedMs !== undefined, null, { timeout: 120000, what: 'the save into a folder' });
    const written = await page.eval(async () => {
      const chosen = await (await navigator.storage.getDirectory()).getDirectoryHandle('chosen');
      const out = {};
      const read = async (dir, prefix) => {
        for await (const [name, handle] of dir.entries()) {
          if (handle.kind === 'directory') {
            out[`${prefix}${name}/`] = '';
            await read(handle, `${prefix}${name}/`);
          } else {
            const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
            let s = '';
            for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            out[`${prefix}${name}`] = btoa(s);
          }
        }
      };
      await read(chosen, '');
      return out;
    });
    const fromFolder = new Map(Object.entries(written).filter(([k]) => !k.endsWith('/')).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
    const fromZip = [...tree.entries()].filter(([k]) => !k.endsWith('/') && !k.startsWith('report.'));
    checkEqual([...fromFolder.keys()].filter((k) => !k.startsWith('report.')).sort(), fromZip.map(([k]) => k).sort(),
      'saved into a folder: the same tree as the zip');
    check(fromZip.every(([k, v]) => fromFolder.get(k) && Buffer.compare(fromFolder.get(k), Buffer.from(v)) === 0),
      'saved into a folder: every file as in the zip');
  }

  // ---- Cancel stops the collection, and only Cancel.
  await forgetState();
  await page.upload('#file', ['slow.d88', 'slow.d88', 'sample.d88'].map((f, i) => {
    const copy = path.join(work, `cancel-${i}-${f}`);
    fs.copyFileSync(path.join(diskDir, f), copy);
    return copy;
  }));
  await waitFor(page, () => document.body.dataset.collection === 'reading', null, { what: 'the collection to start' });
  await page.click('#collection-cancel');
  await waitDone();
  checkEqual(await page.eval(() => document.body.dataset.collection), 'cancelled', 'Cancel stops the collection');
}
