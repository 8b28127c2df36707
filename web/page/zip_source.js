// A zip archive of a collection, read entry by entry: its directory at the
// end first (each entry's flags, method, CRC-32, sizes and place), then the
// archive streamed through the zip library's Unzip a slice at a time. An
// entry's data is handed on as it is stored, never inflated here: a worker
// inflates it, so no entry is ever held whole but the few in flight.
import { Unzip } from 'fflate';

// The archive is read this much at a time.
const kReadSlice = 1024 * 1024;
// An entry whose stored data alone passes this is not taken in: whatever it
// inflates to, it passes the page's limit of 64 MiB.
const kMaxStored = 64 * 1024 * 1024;
// A directory larger than this is not read (65,535 entries of long names).
const kMaxDirectory = 32 * 1024 * 1024;
const kEndRecord = 0x06054b50;
const kEndRecord64 = 0x06064b50;
const kEndLocator64 = 0x07064b50;
const kCentralHeader = 0x02014b50;
const kLocalHeader = 0x04034b50;
const kLocalHeaderSize = 30;
const kFlagEncrypted = 0x1;
const kFlagUtf8 = 0x800;
const kZip64Extra = 0x0001;

// A decoder that passes an entry's data through as it is stored, for
// compression `method`: the worker inflates deflated data.
function passThrough(method) {
  class Pass {
    push(data, final) { this.ondata(null, data, final); }
  }
  Pass.compression = method;
  return Pass;
}

const u16 = (b, at) => b[at] | (b[at + 1] << 8);
const u32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
const u64 = (b, at) => u32(b, at) + u32(b, at + 4) * 0x100000000;

const readSlice = async (file, from, to) => new Uint8Array(await file.slice(from, to).arrayBuffer());

// A name from the archive: UTF-8 where its flag says so or where its bytes
// are valid UTF-8, else code page 932, as archivers on Japanese Windows
// write names. Backslashes read as separators: a name is only a label.
const utf8 = new TextDecoder('utf-8', { fatal: true });
const shiftJis = new TextDecoder('shift_jis');
export function entryName(bytes, flags) {
  let name;
  try {
    name = utf8.decode(bytes);
  } catch {
    name = flags & kFlagUtf8 ? new TextDecoder().decode(bytes) : shiftJis.decode(bytes);
  }
  return name.replace(/\\/g, '/');
}

// The name as the zip library gives it, to match its entries with the
// directory's.
const libraryName = (bytes, flags) => (flags & kFlagUtf8 ? new TextDecoder().decode(bytes)
  : String.fromCharCode(...bytes));

// The archive's directory, entries in the order they lie; null when it
// cannot be read (a damaged or cut archive, or no zip at all).
async function readDirectory(file) {
  const tailSize = Math.min(file.size, 22 + 65535 + 20);
  const tail = await readSlice(file, file.size - tailSize, file.size);
  let end = -1;
  for (let at = tail.length - 22; at >= 0; --at) {
    if (u32(tail, at) === kEndRecord) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  let count = u16(tail, end + 10);
  let size = u32(tail, end + 12);
  let offset = u32(tail, end + 16);
  if (end >= 20 && u32(tail, end - 20) === kEndLocator64) {
    const record = await readSlice(file, u64(tail, end - 12), u64(tail, end - 12) + 56);
    if (record.length < 56 || u32(record, 0) !== kEndRecord64) return null;
    count = u64(record, 32);
    size = u64(record, 40);
    offset = u64(record, 48);
  }
  if (size > kMaxDirectory || offset + size > file.size) return null;
  const dir = await readSlice(file, offset, offset + size);
  const entries = [];
  for (let at = 0, i = 0; i < count; ++i) {
    if (at + 46 > dir.length || u32(dir, at) !== kCentralHeader) return null;
    const nameLength = u16(dir, at + 28);
    const extraLength = u16(dir, at + 30);
    const nameBytes = dir.slice(at + 46, at + 46 + nameLength);
    const e = {
      flags: u16(dir, at + 8), method: u16(dir, at + 10), crc: u32(dir, at + 16),
      packedSize: u32(dir, at + 20), size: u32(dir, at + 24), offset: u32(dir, at + 42),
    };
    // Sizes and the offset that do not fit 32 bits lie in the ZIP64 field.
    for (let x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;) {
      const id = u16(dir, x);
      const length = u16(dir, x + 2);
      if (id === kZip64Extra) {
        let y = x + 4;
        for (const field of ['size', 'packedSize', 'offset']) {
          if (e[field] === 0xffffffff && y + 8 <= x + 4 + length) {
            e[field] = u64(dir, y);
            y += 8;
          }
        }
      }
      x += 4 + length;
    }
    e.name = entryName(nameBytes, e.flags);
    e.libraryName = libraryName(nameBytes, e.flags);
    entries.push(e);
    at += 46 + nameLength + extraLength + u16(dir, at + 32);
  }
  return entries.sort((a, b) => a.offset - b.offset);
}

// Streams the zip `file` and calls `onEntry(entry)` for each file entry:
// { name, size, flags, method, crc, offset, packedSize } as the directory
// gives them (method and the rest null when it could not be read), and,
// when `wants(entry)` says so, its stored `data`, or `problem` naming why
// there is none. `room()` is awaited before each slice, so that the reader
// waits while the workers are busy. Resolves to null, or to why the
// archive could not be read to its end ('directory' or 'damaged').
export async function streamZip(file, { wants, onEntry, room }) {
  const directory = await readDirectory(file);
  let next = 0;
  // The entry whose data is coming in: an archive cut short ends in it.
  let pending = null;
  const unzip = new Unzip((found) => {
    let e = directory?.[next];
    if (e && e.libraryName === found.name) next += 1;
    else e = { name: found.name.replace(/\\/g, '/'), flags: 0, method: found.compression, crc: null, size: found.originalSize ?? null };
    // Every entry is started, its data passed through as it is stored: the
    // library would otherwise keep the data of an entry not started.
    if (!registered.has(found.compression)) {
      registered.add(found.compression);
      unzip.register(passThrough(found.compression));
    }
    let problem = null;
    if (e.name.endsWith('/')) problem = 'folder';
    else if (e.flags & kFlagEncrypted) problem = 'encrypted';
    else if (!wants(e)) problem = 'unwanted';
    else if (e.method !== 0 && e.method !== 8) problem = 'method';
    if (problem) {
      found.ondata = () => {};
      found.start();
      if (problem === 'unwanted') onEntry(e);
      else if (problem !== 'folder') onEntry({ ...e, problem });
      return;
    }
    const parts = [];
    let length = 0;
    let over = false;
    pending = e;
    found.ondata = (error, chunk, final) => {
      if (final || error) pending = null;
      if (error) {
        onEntry({ ...e, problem: 'damaged' });
        return;
      }
      if (!over) {
        length += chunk.length;
        over = length > kMaxStored;
        // A view of the slice read, which is copied into the entry's data
        // once the entry ends: one copy, not two.
        if (over) parts.length = 0;
        else parts.push(chunk);
      }
      if (!final) return;
      if (over) {
        onEntry({ ...e, problem: 'tooLarge' });
        return;
      }
      const data = new Uint8Array(length);
      let at = 0;
      for (const p of parts) {
        data.set(p, at);
        at += p.length;
      }
      onEntry({ ...e, data });
    };
    found.start();
  });
  const registered = new Set([0]);
  try {
    for (let at = 0; at < file.size; at += kReadSlice) {
      await room();
      const end = Math.min(at + kReadSlice, file.size);
      unzip.push(await readSlice(file, at, end), end === file.size);
    }
    if (file.size === 0) unzip.push(new Uint8Array(0), true);
  } catch {
    if (pending) onEntry({ ...pending, problem: 'damaged' });
    return 'damaged';
  }
  return directory ? null : 'directory';
}

// The stored data of the entry at `offset` of `file`, `packedSize` long.
export async function entryData(file, { offset, packedSize }) {
  const head = await readSlice(file, offset, offset + kLocalHeaderSize);
  if (head.length < kLocalHeaderSize || u32(head, 0) !== kLocalHeader) return null;
  const start = offset + kLocalHeaderSize + u16(head, 26) + u16(head, 28);
  return readSlice(file, start, start + packedSize);
}
