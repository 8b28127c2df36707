// Checksums in the worker for a collection: the SHA-256 a collection's
// report gives of each disk and file, and the CRC-32 a zip entry carries, to
// tell a damaged entry and to write the collection's zip. Both come from the
// same functions as the view's checksums (checksums.js).
import { crc32 as crc32Hash, sha256 } from './checksums.js';

const kHex = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, '0'));

// The SHA-256 of `bytes` as 64 hex digits: Web Crypto's where the worker's
// context has it (a secure context: a page opened from a folder or served
// from this machine), else the worker's own, which gives the same digest.
export async function sha256Hex(bytes) {
  if (globalThis.isSecureContext && globalThis.crypto?.subtle) {
    try {
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      let hex = '';
      for (let i = 0; i < digest.length; ++i) hex += kHex[digest[i]];
      return hex;
    } catch {
      // Refused after all: the worker's own below.
    }
  }
  const h = sha256();
  h.update(bytes);
  return h.hex();
}

// The CRC-32 of zip archives (polynomial 0xEDB88320) of `bytes`.
export function crc32(bytes) {
  const h = crc32Hash();
  h.update(bytes);
  return h.value();
}
