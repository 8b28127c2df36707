// Memory for a disk's image that a worker keeps from one disk to the next,
// and memory it lets go at once. Fresh memory for every image leaves a
// disk's worth of garbage a disk, which an engine collects only once tens
// or hundreds of megabytes of it have piled up in every worker.

// A buffer up to this size is kept for the next disk; a larger one (an
// image of many tracks) is let go once its disk is done. A worker holds
// two disks at once, so it keeps two.
const kKeptBytes = 8 * 1024 * 1024;
const kKept = 2;

const free = [];

// Whether the engine streams a file into memory the reader gives (a byte
// stream): WebKit's file streams do not.
export const streamsIntoKept = (() => {
  try {
    new Blob([new Uint8Array(1)]).stream().getReader({ mode: 'byob' }).releaseLock();
    return true;
  } catch {
    return false;
  }
})();

// A buffer of at least `size` bytes, taken from those kept where one is large enough.
export function take(size) {
  const at = free.findIndex((b) => b.byteLength >= size);
  return at >= 0 ? free.splice(at, 1)[0] : new ArrayBuffer(size);
}

// Lets the memory under `bytes` go at once, where the engine cannot stream
// a file into kept memory (WebKit): a worker there piles up every image it
// is handed (+470 MB over 500 full disks) until its next garbage
// collection, which transferring the buffer away
// (ArrayBuffer.prototype.transfer) spares. Chromium instead frees a buffer
// so transferred only at a collection that then comes much later (+580 MB
// where +100 MB left alone), so there, and in Firefox, it is left to the
// collector.
export function letGo(bytes) {
  if (!streamsIntoKept) bytes.buffer.transfer?.(0);
}

// Gives back the memory under `bytes`, whose disk is done: kept for the
// next disk, or let go.
export function release(bytes) {
  const { buffer } = bytes;
  if (free.includes(buffer)) return;
  if (buffer.byteLength <= kKeptBytes && free.length < kKept) free.push(buffer);
  else letGo(bytes);
}
