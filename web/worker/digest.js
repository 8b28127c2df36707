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

// The CRC-32 tables of zip archives (polynomial 0xEDB88320), sixteen of
// them: table k gives the CRC of a byte followed by k zero bytes, so that
// sixteen bytes take one step, three times as fast as a byte a step.
const kSlices = 16;
let tables = null;
function crcTables() {
  const t = new Int32Array(256 * kSlices);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  for (let s = 1; s < kSlices; ++s) {
    for (let n = 0; n < 256; ++n) t[s * 256 + n] = (t[(s - 1) * 256 + n] >>> 8) ^ t[t[(s - 1) * 256 + n] & 0xff];
  }
  return t;
}

// The CRC-32 of zip archives of `bytes`.
export function crc32(bytes) {
  tables ??= crcTables();
  const t = tables;
  const n = bytes.length;
  let c = -1;
  let i = 0;
  for (; i + kSlices <= n; i += kSlices) {
    const a = c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
    c = t[3840 + (a & 0xff)] ^ t[3584 + ((a >>> 8) & 0xff)] ^ t[3328 + ((a >>> 16) & 0xff)] ^ t[3072 + (a >>> 24)] ^
      t[2816 + bytes[i + 4]] ^ t[2560 + bytes[i + 5]] ^ t[2304 + bytes[i + 6]] ^ t[2048 + bytes[i + 7]] ^
      t[1792 + bytes[i + 8]] ^ t[1536 + bytes[i + 9]] ^ t[1280 + bytes[i + 10]] ^ t[1024 + bytes[i + 11]] ^
      t[768 + bytes[i + 12]] ^ t[512 + bytes[i + 13]] ^ t[256 + bytes[i + 14]] ^ t[bytes[i + 15]];
  }
  for (; i < n; ++i) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
