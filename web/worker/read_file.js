// A collection's file read in the worker, by a reader the worker holds
// until the read ends: Chromium was seen to drop a pending read of a file
// (Blob.arrayBuffer) when a garbage collection came while nothing but the
// read itself held it, and the read then never ended, nor the collection.
// Where the engine streams a file into memory the reader gives, the file
// goes into memory the worker keeps (buffers.js); elsewhere a FileReader
// reads it whole.
import { streamsIntoKept, take } from './buffers.js';

// The readers whose reads are under way.
const reading = new Set();

// Streams the `size` bytes of `reader`'s file into `buffer`, and reads on
// to the stream's end; resolves to a view of them, or to null when the
// file does not hold exactly that many.
async function streamInto(reader, size, buffer) {
  let at = 0;
  while (at < size) {
    const { value, done } = await reader.read(new Uint8Array(buffer, at, size - at));
    if (done) return null;
    // Each read hands the buffer over and back, as a new object.
    buffer = value.buffer;
    at += value.byteLength;
  }
  const end = await reader.read(new Uint8Array(1));
  return end.done ? new Uint8Array(buffer, 0, size) : null;
}

// The file read whole by a FileReader.
function readWhole(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reading.add(reader);
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.onloadend = () => reading.delete(reader);
    reader.readAsArrayBuffer(file);
  });
}

// The bytes of `file`; give them back with release() (buffers.js) once
// done with them. Rejects where the file cannot be read.
export async function readFile(file) {
  const { size } = file;
  if (!streamsIntoKept || size === 0) return readWhole(file);
  const reader = file.stream().getReader({ mode: 'byob' });
  reading.add(reader);
  try {
    const bytes = await streamInto(reader, size, take(size));
    if (bytes) return bytes;
  } catch {
    // Read whole, which says why it fails if it does.
  } finally {
    reading.delete(reader);
  }
  return readWhole(file);
}
