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

// The data inflated at once into memory the worker keeps (buffers.js),
// where the archive's directory gives its size and CRC-32 and the data
// cannot inflate past the page's limit whatever it holds (the library
// inflates all of it, even past the memory it is given); null where that
// is not so, or where the bytes are not exactly those the directory gives,
// and the step by step inflation, which stops at the limit, says why.
// Inflating step by step makes several times the image's size in garbage.
function inflateKnown(data, size, crc) {
  if (crc === null || size === null || size > kMaxImageBytes || data.length * kMostInflation > kMaxImageBytes) {
    return null;
  }
  // One byte more than the size: data that fills it holds more than the directory says.
  const out = new Uint8Array(take(size + 1), 0, size + 1);
  let got = null;
  try {
    got = inflateSync(data, { out });
  } catch {
    // Damaged: said so step by step.
  }
  const bytes = out.subarray(0, size);
  if (got?.length === size && crc32(bytes) === crc) return bytes;
  release(out);
  return null;
}

// { bytes } for the entry, or { problem } naming why there are none:
// 'tooLarge', 'damaged' (data that does not inflate, or a CRC-32 that
// differs) or 'method' (a compression the page does not read). `crc` and
// `size` are null when the archive's directory could not be read.
export function unpack({ data, method, crc, size = null }) {
  let bytes;
  if (method === kStored) {
    if (data.length > kMaxImageBytes) return { problem: 'tooLarge' };
    bytes = data;
  } else if (method === kDeflated) {
    const known = inflateKnown(data, size, crc);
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
