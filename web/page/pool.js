// The workers that read a collection: as many as the machine's cores less
// one, at most 8, each running the tool's own program on one disk at a
// time. A job goes to the first worker with room; a worker whose program
// stops is replaced, and its disk named, so that nothing but Cancel stops
// the collection.
import { workerUrl } from './worker_client.js';

const kMaxWorkers = 8;
// A worker holds the job it runs and the next one, whose file it reads
// meanwhile: it starts each disk without waiting for the page to hand it
// over, and the read of one disk overlaps the run of the one before. Only
// a job that names its file waits in a worker so: bytes handed over would
// be lost with a worker whose program stops, and its jobs go to another.
const kJobsPerWorker = 2;
// A worker takes a job besides the one it runs only while the bytes of
// every job handed out stay within this, so that a collection of large
// images holds no more of them at once than one a worker, and a few more.
const kAheadBytes = 96 * 1024 * 1024;
// A file the worker may not read is read here this much at a time (see
// worker_client.js).
const kReadSlice = 4 * 1024 * 1024;

export const workerCount = () => Math.max(1, Math.min(kMaxWorkers, (navigator.hardwareConcurrency || 2) - 1));

// { worker, jobs } for each worker; jobs are those handed to it, the one it
// runs first.
let slots = [];
const waiting = [];
let nextJob = 1;
// Whether the workers read files themselves: false from the first time one could not.
let workersRead = true;
// The bytes of the jobs handed out.
let handedBytes = 0;

// The file read here, a slice at a time; a file of one slice is handed
// over as it was read.
async function readHere(file) {
  if (file.size <= kReadSlice) return new Uint8Array(await file.arrayBuffer());
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += kReadSlice) {
    const slice = new Uint8Array(await file.slice(at, at + kReadSlice).arrayBuffer());
    bytes.set(slice, at);
  }
  return bytes;
}

// A job's bytes, counted when it is made: data handed over is gone from here.
const jobBytes = (job) => job.bytes;
const holds = (slot, job) => slot.jobs.includes(job);

function finish(slot, job, value) {
  slot.jobs.splice(slot.jobs.indexOf(job), 1);
  handedBytes -= jobBytes(job);
  job.resolve(value);
  pump();
}

// Replaces the worker of `slot`, whose program stopped while it ran `job`:
// that job is answered with `value`, the worker's other jobs go to the
// front of the queue again.
function replace(slot, job, value) {
  slot.worker.terminate();
  const others = slot.jobs.filter((j) => j !== job);
  for (const j of others) handedBytes -= jobBytes(j);
  slot.jobs = [job];
  waiting.unshift(...others);
  slot.worker = makeWorker(slot);
  finish(slot, job, value);
}

function makeWorker(slot) {
  const worker = new Worker(workerUrl);
  worker.onmessage = async ({ data }) => {
    const job = slot.jobs.find((j) => j.id === data.job);
    if (!job || slot.worker !== worker) return;
    if (data.type === 'readFailed') {
      workersRead = false;
      try {
        const bytes = await readHere(job.message.file);
        if (holds(slot, job)) worker.postMessage({ ...job.message, file: undefined, bytes }, [bytes.buffer]);
      } catch (error) {
        if (holds(slot, job)) finish(slot, job, { problem: 'unreadable', error: String(error.message ?? error) });
      }
    } else if (data.type === 'collected' || data.type === 'unpacked') {
      finish(slot, job, data.result ?? data);
    } else if (data.type === 'runFailed') {
      replace(slot, job, { problem: 'programStopped', error: data.error });
    }
  };
  worker.onerror = (ev) => {
    ev.preventDefault();
    if (slot.worker !== worker || !slot.jobs.length) return;
    replace(slot, slot.jobs[0], { problem: 'programStopped', error: ev.message });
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
      if (holds(slot, job)) finish(slot, job, { problem: 'unreadable', error: String(error.message ?? error) });
      return;
    }
    if (!holds(slot, job)) return;
  }
  const transfer = [message.bytes?.buffer, message.packed?.data?.buffer].filter(Boolean);
  slot.worker.postMessage(message, transfer);
}

// Whether `slot` takes the next waiting job: always when it has none, else
// a job that names its file while the worker has room and the bytes handed
// out allow.
const takes = (slot, job) => !slot.jobs.length || (slot.jobs.length < kJobsPerWorker &&
  job.message.file && workersRead && handedBytes + jobBytes(job) <= kAheadBytes);

// A worker for a slot of the pool.
function newSlot() {
  const slot = { jobs: [] };
  slot.worker = makeWorker(slot);
  return slot;
}

function pump() {
  // Workers are started as jobs come, up to the pool's size.
  while (waiting.length > 0 && slots.length < workerCount() && slots.every((slot) => slot.jobs.length)) {
    slots.push(newSlot());
  }
  // Idle workers first, then a second job each.
  for (let round = 0; round < kJobsPerWorker; ++round) {
    for (const slot of slots) {
      if (!waiting.length || slot.jobs.length > round || !takes(slot, waiting[0])) continue;
      const job = waiting.shift();
      slot.jobs.push(job);
      handedBytes += jobBytes(job);
      send(slot, job);
    }
  }
}

// Runs `message` (without its job number) on the first worker with room;
// resolves to what the worker answers, or to { problem } when its program
// stopped.
export function runJob(message) {
  return new Promise((resolve) => {
    const id = nextJob++;
    const bytes = message.file?.size ?? message.packed?.data?.length ?? message.bytes?.length ?? 0;
    waiting.push({ id, message: { ...message, job: id }, bytes, resolve });
    pump();
  });
}

// How many jobs wait or run.
export const busy = () => waiting.length + slots.reduce((n, s) => n + s.jobs.length, 0);

// Ends the workers once no job waits or runs: each holds memory of its own
// (its engine's heap, the tool's, a disk's buffers) that only its end gives
// back. The next job starts a fresh one.
export function endIdleWorkers() {
  if (busy()) return;
  stopAll();
}

// Stops every job; their promises never resolve. The next job starts fresh workers.
export function stopAll() {
  for (const slot of slots) slot.worker.terminate();
  slots = [];
  waiting.length = 0;
  handedBytes = 0;
}
