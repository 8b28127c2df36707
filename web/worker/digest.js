// Checksums in the worker: the SHA-256 a collection's report gives of each
// disk and file, and the CRC-32 a zip entry carries, to tell a damaged entry.

// The SHA-256 of `bytes` as 64 hex digits. Web Crypto has it wherever the
// page runs (workers of a secure context, file:// and 127.0.0.1 included);
// this one function is where another implementation would go.
const kHex = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, '0'));
export async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  let hex = '';
  for (let i = 0; i < digest.length; ++i) hex += kHex[digest[i]];
  return hex;
}

let table = null;

// The CRC-32 of zip archives (polynomial 0xEDB88320) of `bytes`.
export function crc32(bytes) {
  if (!table) {
    table = new Int32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c;
    }
  }
  let c = -1;
  for (let i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
