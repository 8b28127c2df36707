// The browser edition's worker: runs the command-line tool, compiled to
// WebAssembly, on the image the page hands over, away from the page's own
// thread, and sends back the listing, the written files, the header facts,
// the sector map and why each failed entry failed. The tool does all the
// reading: the worker only writes the image to the in-memory file system,
// parses what the tool prints, and reads back the files it wrote to FILE,
// or that it wrote again for an entry whose file FILE no longer holds.
// The page ends a worker to stop a run and starts a fresh one.
import { offeredFiles, readOffered, runTool } from './run.js';
import { modulePromise } from './tool.js';
import { zipFiles } from './zip.js';

onmessage = async (ev) => {
  const msg = ev.data;
  if (msg.type === 'zip') {
    const mod = await modulePromise;
    const { zip, count } = zipFiles(offeredFiles(), (f) => readOffered(mod, f));
    postMessage({ type: 'zip', data: zip, count }, [zip.buffer]);
    return;
  }
  if (msg.type === 'file') {
    const file = offeredFiles().find((f) => f.index === msg.index);
    const data = file ? readOffered(await modulePromise, file) : null;
    if (data) postMessage({ type: 'file', index: msg.index, data }, [data.buffer]);
    return;
  }
  // { type: 'run', run, file, image } or, once the page has read it,
  // { ..., bytes }
  let { bytes } = msg;
  if (!bytes) {
    try {
      bytes = new Uint8Array(await msg.file.arrayBuffer());
    } catch {
      // The page tries for itself, and says why when it fails too.
      postMessage({ type: 'readFailed', run: msg.run });
      return;
    }
  }
  const mod = await modulePromise;
  let disk;
  try {
    disk = runTool(mod, bytes, msg.run, msg.image ?? 0);
  } catch (error) {
    // The program stopped (the module aborts on what it cannot go on from):
    // the page says so, and starts a fresh worker for the next image.
    postMessage({ type: 'runFailed', run: msg.run, error: String(error.message ?? error) });
    return;
  }
  postMessage({ type: 'result', run: msg.run, disk });
};

modulePromise.then(() => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'loadFailed', error: String(error.message ?? error) }));
