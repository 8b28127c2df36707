// The checksums the page lists for a file it views and for the image: SHA-256
// from Web Crypto where the worker's context has it, else from checksums.js,
// and SHA-1 and CRC32 from there, in one pass a slice at a time (Web Crypto
// has no CRC32, and digests a whole buffer in one call). An image of up to
// 64 MiB is hashed a slice at a time, so that the worker takes the page's
// next request between slices; a new run stops it.
import { crc32, sha1, sha256 } from './checksums.js';

const kSlice = 1 << 20;

let generation = 0;

// Stops every hashing under way: the run they belong to is over.
export const stopDigests = () => {
  generation += 1;
};

const nextTask = () => new Promise((resolve) => {
  setTimeout(resolve, 0);
});

// Web Crypto's digest, where this context allows it (a secure context: a
// page opened from a folder or served from this machine), else null.
const webCrypto = () => (globalThis.isSecureContext && globalThis.crypto?.subtle) || null;

const hexOf = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// { sha256, sha1, crc32, sha256By } of `bytes`, where sha256By names whose
// SHA-256 it is ('webcrypto' or 'own'); null when a new run stopped it.
// `sliced` lets the worker take other requests between slices.
export async function digests(bytes, sliced) {
  const mine = generation;
  const subtle = webCrypto();
  const hashes = [sha1(), crc32()];
  const own = subtle ? null : sha256();
  if (own) hashes.push(own);
  for (let at = 0; at < bytes.length; at += kSlice) {
    const part = bytes.subarray(at, at + kSlice);
    for (const h of hashes) h.update(part);
    if (sliced && at + kSlice < bytes.length) {
      await nextTask();
      if (mine !== generation) return null;
    }
  }
  let sha256Hex = null;
  let sha256By = 'own';
  if (subtle) {
    try {
      sha256Hex = hexOf(await subtle.digest('SHA-256', bytes));
      sha256By = 'webcrypto';
    } catch {
      // Refused after all: the worker's own, which gives the same digest.
    }
  }
  if (sha256Hex === null) {
    const h = own ?? sha256();
    if (!own) h.update(bytes);
    sha256Hex = h.hex();
  }
  if (mine !== generation) return null;
  return { sha256: sha256Hex, sha1: hashes[0].hex(), crc32: hashes[1].hex(), sha256By };
}
