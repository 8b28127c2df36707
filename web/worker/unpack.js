// A zip entry's bytes from its stored or deflated data, as the page hands it
// over: inflated a little at a time, so that an entry that inflates past the
// page's limit is stopped there, and checked against the CRC-32 the archive
// records for it.
import { Inflate } from 'fflate';
import { crc32 } from './digest.js';

// The page reads images of up to this many bytes.
export const kMaxImageBytes = 64 * 1024 * 1024;
// Deflated data goes in by this much at a time: at most about 1,032 times as
// much comes out of each push, so a bomb never gets far past the limit.
const kInflateStep = 16 * 1024;
const kStored = 0;
const kDeflated = 8;

// { bytes } for the entry, or { problem } naming why there are none:
// 'tooLarge', 'damaged' (data that does not inflate, or a CRC-32 that
// differs) or 'method' (a compression the page does not read). `crc` is
// null when the archive's directory could not be read.
export function unpack({ data, method, crc }) {
  let bytes;
  if (method === kStored) {
    if (data.length > kMaxImageBytes) return { problem: 'tooLarge' };
    bytes = data;
  } else if (method === kDeflated) {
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
