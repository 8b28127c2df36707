// A zip entry's bytes from its stored or deflated data, as the page hands it
// over: inflated a little at a time, so that an entry that inflates past the
// page's limit is stopped there, or at once where it cannot pass it, and
// checked against the CRC-32 the archive records for it.
import { Inflate, inflateSync } from 'fflate';
import { release, take } from './buffers.js';
import { crc32 } from './digest.js';

// The page reads images of up to this many bytes.
export const kMaxImageBytes = 64 * 1024 * 1024;
// Deflated data goes in by this much at a time: at most about 1,032 times as
// much comes out of each push, so a bomb never gets far past the limit.
const kInflateStep = 16 * 1024;
const kStored = 0;
const kDeflated = 8;
// Deflated data inflates to at most this many times its length.
const kMostInflation = 1032;

// Whether the engine inflates raw deflated data itself (DecompressionStream).
const inflatesNatively = (() => {
  try {
    new DecompressionStream('deflate-raw');
    return true;
  } catch {
    return false;
  }
})();

// Which inflater a worker uses, chosen on its first kTrials entries, each
// inflated by both: the engine's own where it took less than half the
// library's time on them (the first left out, which warms the library up),
// else the library. Either gives the same bytes. The engine's own took a
// quarter of the library's time in WebKit; in Chromium and Firefox, whose
// own goes a chunk a task, a whole collection took longer with it.
const kTrials = 4;
const kNativeShare = 0.5;
let trials = 0;
const spent = { native: 0, library: 0 };
let inflater = null;

// The data inflated by the library into `out`: whether it gave exactly the
// `size` bytes of CRC-32 `crc`.
function inflateLibrary(data, out, size, crc) {
  let got = null;
  try {
    got = inflateSync(data, { out });
  } catch {
    // Damaged: said so step by step.
  }
  return got?.length === size && crc32(out.subarray(0, size)) === crc;
}

// Inflates `data` by the engine's own inflater into `out`: the number of
// bytes it gave, or -1 where they do not fit `out` or the data is not
// whole and sound by the engine's reading of it.
async function inflateNative(data, out) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  // A failure shows in the reading too; these would only go unheard.
  writer.write(data).catch(() => {});
  writer.close().catch(() => {});
  const reader = stream.readable.getReader();
  let at = 0;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return at;
      if (at + value.length > out.length) {
        reader.cancel().catch(() => {});
        return -1;
      }
      out.set(value, at);
      at += value.length;
    }
  } catch {
    return -1;
  }
}

// The data inflated at once into memory the worker keeps (buffers.js),
// where the archive's directory gives its size and CRC-32 and the data
// cannot inflate past the page's limit whatever it holds (the library
// inflates all of it, even past the memory it is given); null where that
// is not so, or where the bytes are not exactly those the directory gives,
// and the step by step inflation, which stops at the limit, says why.
// Inflating step by step makes several times the image's size in garbage.
// The inflater chosen goes first; bytes of the size and CRC-32 the
// directory gives are the entry's whichever inflated them, and where the
// engine's own finds fault, the library says why.
async function inflateKnown(data, size, crc) {
  if (crc === null || size === null || size > kMaxImageBytes || data.length * kMostInflation > kMaxImageBytes) {
    return null;
  }
  // One byte more than the size: data that fills it holds more than the directory says.
  const out = new Uint8Array(take(size + 1), 0, size + 1);
  const bytes = out.subarray(0, size);
  if (!inflatesNatively) inflater = 'library';
  if (inflater === null) {
    const started = performance.now();
    // Its check is timed too, as the library's is.
    if ((await inflateNative(data, out)) === size) crc32(bytes);
    const between = performance.now();
    const ok = inflateLibrary(data, out, size, crc);
    if (trials > 0) {
      spent.native += between - started;
      spent.library += performance.now() - between;
    }
    trials += 1;
    if (trials === kTrials) inflater = spent.native < spent.library * kNativeShare ? 'native' : 'library';
    if (ok) return bytes;
  } else if ((inflater === 'native' && (await inflateNative(data, out)) === size && crc32(bytes) === crc) ||
    inflateLibrary(data, out, size, crc)) {
    return bytes;
  }
  release(out);
  return null;
}

// { bytes } for the entry, or { problem } naming why there are none:
// 'tooLarge', 'damaged' (data that does not inflate, or a CRC-32 that
// differs) or 'method' (a compression the page does not read). `crc` and
// `size` are null when the archive's directory could not be read.
export async function unpack({ data, method, crc, size = null }) {
  let bytes;
  if (method === kStored) {
    if (data.length > kMaxImageBytes) return { problem: 'tooLarge' };
    bytes = data;
  } else if (method === kDeflated) {
    const known = await inflateKnown(data, size, crc);
    if (known) return { bytes: known };
    const parts = [];
    let total = 0;
    let ended = false;
    const inflate = new Inflate((chunk, final) => {
      parts.push(chunk);
      total += chunk.length;
      ended ||= final;
    });
    try {
      for (let at = 0; at < data.length && !ended && total <= kMaxImageBytes; at += kInflateStep) {
        const end = Math.min(at + kInflateStep, data.length);
        inflate.push(data.subarray(at, end), end === data.length);
      }
    } catch {
      return { problem: 'damaged' };
    }
    if (total > kMaxImageBytes) return { problem: 'tooLarge' };
    if (!ended) return { problem: 'damaged' };
    bytes = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
  } else {
    return { problem: 'method' };
  }
  if (crc !== null && crc32(bytes) !== crc) return { problem: 'damaged' };
  return { bytes };
}
