// The workers that read a collection: as many as the machine's cores less
// one, at most 8, each running the tool's own program on one disk at a
// time. A job goes to the first free worker; a worker whose program stops
// is replaced, and its disk named, so that nothing but Cancel stops the
// collection.
import { workerUrl } from './worker_client.js';

const kMaxWorkers = 8;
// A file the worker may not read is read here this much at a time (see
// worker_client.js).
const kReadSlice = 4 * 1024 * 1024;

export const workerCount = () => Math.max(1, Math.min(kMaxWorkers, (navigator.hardwareConcurrency || 2) - 1));

// { worker, job } for each worker; job is the one it runs, or null.
let slots = [];
const waiting = [];
let nextJob = 1;
// Whether the workers read files themselves: false from the first time one could not.
let workersRead = true;

async function readHere(file) {
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += kReadSlice) {
    bytes.set(new Uint8Array(await file.slice(at, at + kReadSlice).arrayBuffer()), at);
  }
  return bytes;
}

function finish(slot, value) {
  const { job } = slot;
  slot.job = null;
  job.resolve(value);
  pump();
}

// Replaces the worker of `slot`, whose program stopped.
function replace(slot) {
  slot.worker.terminate();
  slot.worker = makeWorker(slot);
}

function makeWorker(slot) {
  const worker = new Worker(workerUrl);
  worker.onmessage = async ({ data }) => {
    const { job } = slot;
    if (!job || data.job !== job.id) return;
    if (data.type === 'readFailed') {
      workersRead = false;
      try {
        const bytes = await readHere(job.message.file);
        if (slot.job === job) worker.postMessage({ ...job.message, file: undefined, bytes }, [bytes.buffer]);
      } catch (error) {
        if (slot.job === job) finish(slot, { problem: 'unreadable', error: String(error.message ?? error) });
      }
    } else if (data.type === 'collected' || data.type === 'unpacked') {
      finish(slot, data.result ?? data);
    } else if (data.type === 'runFailed') {
      replace(slot);
      finish(slot, { problem: 'programStopped', error: data.error });
    }
  };
  worker.onerror = (ev) => {
    ev.preventDefault();
    if (!slot.job) return;
    replace(slot);
    finish(slot, { problem: 'programStopped', error: ev.message });
  };
  return worker;
}

async function send(slot, job) {
  let { message } = job;
  if (message.file && !workersRead) {
    try {
      const bytes = await readHere(message.file);
      message = { ...message, file: undefined, bytes };
    } catch (error) {
      finish(slot, { problem: 'unreadable', error: String(error.message ?? error) });
      return;
    }
    if (slot.job !== job) return;
  }
  const transfer = [message.bytes?.buffer, message.packed?.data?.buffer].filter(Boolean);
  slot.worker.postMessage(message, transfer);
}

function pump() {
  if (!slots.length) slots = Array.from({ length: workerCount() }, () => {
    const slot = { job: null };
    slot.worker = makeWorker(slot);
    return slot;
  });
  for (const slot of slots) {
    if (slot.job || !waiting.length) continue;
    slot.job = waiting.shift();
    send(slot, slot.job);
  }
}

// Runs `message` (without its job number) on the first free worker;
// resolves to what the worker answers, or to { problem } when its program
// stopped.
export function runJob(message) {
  return new Promise((resolve) => {
    const id = nextJob++;
    waiting.push({ id, message: { ...message, job: id }, resolve });
    pump();
  });
}

// How many jobs wait or run.
export const busy = () => waiting.length + slots.filter((s) => s.job).length;

// Stops every job; their promises never resolve. The next job starts fresh workers.
export function stopAll() {
  for (const slot of slots) slot.worker.terminate();
  slots = [];
  waiting.length = 0;
}
