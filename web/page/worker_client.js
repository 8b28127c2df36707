// The worker that runs the tool, seen from the page: the worker under way,
// a spare that waits loaded to take over at once when a run is stopped, and
// the run handed to it, with the page reading the file itself where the
// worker may not.

// The worker's script lies in the page itself (a file:// page may load no
// other script), and the worker starts from a blob: URL made of it; the
// collection's pool starts its workers from it too.
export const workerUrl = URL.createObjectURL(new Blob([document.getElementById('worker-source').textContent],
  { type: 'text/javascript' }));
// The page reads a file a slice at a time: an engine hands a read's bytes
// over on the page's thread, and a 64 MiB image read at once held it up for
// as much as 240 ms.
const kReadSlice = 4 * 1024 * 1024;

let worker = null;
// A worker, loaded or loading, with whether it has said it is ready.
let spare = null;
// Whether the workers read a dropped file themselves: false from the first
// time one could not.
let workersRead = true;
// The run under way: { run, file, image }, or null.
let job = null;
let handlers = null;

// A worker, with whether it has said it is ready. Only the current worker's
// messages reach the page.
function makeWorker() {
  const entry = { worker: new Worker(workerUrl), ready: false };
  entry.worker.onmessage = (ev) => {
    // Taking in a result takes a while (the engine copies it out of the
    // message): the task's time counts from here.
    const received = performance.now();
    if (ev.data.type === 'ready') entry.ready = true;
    if (entry.worker === worker) onMessage(ev.data, received);
  };
  entry.worker.onerror = (ev) => {
    if (entry.worker !== worker) return;
    ev.preventDefault();
    handlers.onError(ev.message);
  };
  return entry;
}

// Makes the spare the current worker when it is ready, else a new one.
function startWorker() {
  const next = spare?.ready ? spare : makeWorker();
  if (spare && next !== spare) spare.worker.terminate();
  spare = null;
  worker = next.worker;
  // The benchmark times a stopped run's successor from here.
  document.body.dataset.worker = next.ready ? 'ready' : 'starting';
  if (next.ready) spare = makeWorker();
}

function onMessage(msg, received) {
  if (msg.type === 'ready') {
    document.body.dataset.worker = 'ready';
    spare ??= makeWorker();
  }
  // Where the worker may not read the file (WebKit, for a page opened from
  // a folder), the page reads it, and goes on doing so without asking the
  // worker first.
  if (msg.type === 'readFailed') {
    if (job && msg.run === job.run) {
      workersRead = false;
      readHere(job);
    }
    return;
  }
  handlers.onMessage(msg, received);
}

// Reads the file of the run under way on the page's thread and hands the
// bytes to the worker; a read that fails here too ends the run.
async function readHere({ run, file, image, withList }) {
  const bytes = new Uint8Array(file.size);
  try {
    for (let at = 0; at < file.size; at += kReadSlice) {
      const slice = new Uint8Array(await file.slice(at, at + kReadSlice).arrayBuffer());
      if (job?.run !== run) return;
      bytes.set(slice, at);
    }
  } catch (error) {
    if (job?.run === run) handlers.onReadFailed(run, String(error.message ?? error));
    return;
  }
  worker.postMessage({ type: 'run', run, image, withList, bytes }, [bytes.buffer]);
}

// Starts the first worker. `onMessage(msg, received)` takes the current
// worker's messages, `onError(message)` its failure, and
// `onReadFailed(run, message)` a file that neither the worker nor the page
// could read.
export function initWorker(callbacks) {
  handlers = callbacks;
  startWorker();
}

// Hands image `image` of `file` to the worker as run number `run`; with
// `withList`, the worker lists a container's images for any image.
export function runImage(run, file, image, withList = false) {
  job = { run, file, image, withList };
  if (workersRead) worker.postMessage({ type: 'run', run, file, image, withList });
  else readHere(job);
}

// Ends the run under way with the worker that runs it, and starts a fresh
// worker, which takes the next image as soon as it is handed over.
export function stopWorker() {
  worker.terminate();
  job = null;
  startWorker();
}

// The run has ended: its messages are the last of it.
export function runEnded() {
  job = null;
}

// Asks for the bytes of the file of entry `index` of the last run, or for
// the zip of all its files; for the sectors of entry `index` (of `size`
// bytes) to view; or for the checksums of run `run`'s file and image.
export const requestFile = (index) => worker.postMessage({ type: 'file', index });
export const requestZip = () => worker.postMessage({ type: 'zip' });
export const requestView = (index, size) => worker.postMessage({ type: 'view', index, size });
export const requestImageSums = (run) => worker.postMessage({ type: 'imageSums', run });
