// Names and bytes in the worker: a name from the disk as the page shows it
// and as a file is saved under it, and the one-character-per-byte strings
// in which the tool's output and the in-memory file system's names come.

const shiftJis = new TextDecoder('shift_jis');

// A name from the disk as the page shows it: its code page 932 characters,
// with every control character and every byte that forms no character as
// '?', as a terminal shows it.
export function showName(bytes) {
  return shiftJis.decode(bytes).replace(/[\u0000-\u001f\u007f-\u009f\ufffd]/g, '?');
}

// The name a file is saved under: its shown name, with '_' for each
// character that some systems refuse in a file name or read as a path.
export function saveName(shown) {
  return shown.replace(/[\\/:*?"<>|]/g, '_') || '_';
}

// Bytes as a string of one character per byte: the tool's output is parsed
// this way, and the in-memory file system keeps file names this way (post.js).
export function byteString(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return s;
}

export function stringBytes(s) {
  return Uint8Array.from(s, (c) => c.charCodeAt(0));
}

// The NUL-terminated string at `ptr` of the module's memory, as bytes.
export function cString(heap, ptr) {
  let end = ptr;
  while (heap[end] !== 0) ++end;
  return heap.slice(ptr, end);
}
