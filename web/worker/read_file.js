// A collection's file read in the worker, by a reader the worker holds
// until the read ends. Chromium was seen to drop a pending read of a file
// (Blob.arrayBuffer, or a read of its stream) when a garbage collection
// came while nothing but the read itself held it: the read then never
// ended, and neither did the collection. A FileReader the worker holds
// keeps its read alive.

// The readers whose reads are under way.
const reading = new Set();

// The bytes of `file`; rejects where the file cannot be read.
export function readFile(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reading.add(reader);
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.onloadend = () => reading.delete(reader);
    reader.readAsArrayBuffer(file);
  });
}
