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
// Made a slice at a time, rather than a character at a time.
const kCharsAtOnce = 8192;
export function byteString(bytes) {
  if (bytes.length <= kCharsAtOnce) return String.fromCharCode.apply(null, bytes);
  let s = '';
  for (let at = 0; at < bytes.length; at += kCharsAtOnce) {
    const end = at + kCharsAtOnce;
    s += String.fromCharCode.apply(null, bytes.subarray ? bytes.subarray(at, end) : bytes.slice(at, end));
  }
  return s;
}

export function stringBytes(s) {
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
  return bytes;
}

// The NUL-terminated string at `ptr` of the module's memory, as bytes.
export function cString(heap, ptr) {
  let end = ptr;
  while (heap[end] !== 0) ++end;
  return heap.slice(ptr, end);
}
