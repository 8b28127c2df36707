// The checksums the page shows, computed here: SHA-256 where the page's
// context has no Web Crypto (a page served over plain HTTP from another
// machine), SHA-1 always, in the same pass over the bytes as the CRC32, which
// Web Crypto lacks; SHA-256 and SHA-1 as FIPS 180-4 defines them, and the
// CRC32 of zip and PNG (IEEE 802.3, reflected, 0xEDB88320). Each takes its
// bytes in pieces, so that a large image is hashed a slice at a time.

// CRC32 from sixteen tables: table k gives the CRC of a byte followed by k
// zero bytes, so that sixteen bytes take one step, three times as fast as a
// byte a step (a full disk's CRC took longer than inflating its zip entry).
const kSlices = 16;
const kCrcTables = (() => {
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
})();

export function crc32() {
  let crc = -1;
  return {
    update(bytes) {
      const t = kCrcTables;
      const n = bytes.length;
      let c = crc;
      let i = 0;
      for (; i + kSlices <= n; i += kSlices) {
        const a = c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
        c = t[3840 + (a & 0xff)] ^ t[3584 + ((a >>> 8) & 0xff)] ^ t[3328 + ((a >>> 16) & 0xff)] ^ t[3072 + (a >>> 24)] ^
          t[2816 + bytes[i + 4]] ^ t[2560 + bytes[i + 5]] ^ t[2304 + bytes[i + 6]] ^ t[2048 + bytes[i + 7]] ^
          t[1792 + bytes[i + 8]] ^ t[1536 + bytes[i + 9]] ^ t[1280 + bytes[i + 10]] ^ t[1024 + bytes[i + 11]] ^
          t[768 + bytes[i + 12]] ^ t[512 + bytes[i + 13]] ^ t[256 + bytes[i + 14]] ^ t[bytes[i + 15]];
      }
      for (; i < n; ++i) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
      crc = c;
    },
    value: () => (crc ^ -1) >>> 0,
    hex: () => ((crc ^ -1) >>> 0).toString(16).padStart(8, '0'),
  };
}

// What SHA-1 and SHA-256 share: 64-byte blocks, a big-endian length of bits
// in the padding, and the state written out as big-endian words.
function blockHash(state, compress) {
  const block = new Uint8Array(64);
  const words = new Uint32Array(80);
  let used = 0;
  let total = 0;
  const take = (bytes) => {
    let i = 0;
    // Whole blocks straight from the input once the buffer is empty.
    if (used > 0) {
      const n = Math.min(64 - used, bytes.length);
      block.set(bytes.subarray(0, n), used);
      used += n;
      i = n;
      if (used < 64) return;
      compress(state, words, block, 0);
      used = 0;
    }
    for (; i + 64 <= bytes.length; i += 64) compress(state, words, bytes, i);
    block.set(bytes.subarray(i), 0);
    used = bytes.length - i;
  };
  return {
    update(bytes) {
      total += bytes.length;
      take(bytes);
    },
    hex() {
      const bits = total * 8;
      const tail = new Uint8Array((used < 56 ? 64 : 128) - used);
      tail[0] = 0x80;
      // The length in bits as 64 bits: a file here is far below 2^53 bits.
      const end = tail.length;
      for (let k = 0; k < 8; ++k) tail[end - 1 - k] = Math.floor(bits / 2 ** (8 * k)) & 0xff;
      take(tail);
      return Array.from(state, (w) => (w >>> 0).toString(16).padStart(8, '0')).join('');
    },
  };
}

const rotl = (x, n) => (x << n) | (x >>> (32 - n));

function sha1Block(h, w, bytes, at) {
  for (let t = 0; t < 16; ++t) {
    const i = at + 4 * t;
    w[t] = (bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3];
  }
  for (let t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  let [a, b, c, d, e] = h;
  for (let t = 0; t < 80; ++t) {
    let f;
    let k;
    if (t < 20) { f = (b & c) | (~b & d); k = 0x5a827999; }
    else if (t < 40) { f = b ^ c ^ d; k = 0x6ed9eba1; }
    else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8f1bbcdc; }
    else { f = b ^ c ^ d; k = 0xca62c1d6; }
    const next = (rotl(a, 5) + f + e + k + w[t]) | 0;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = next;
  }
  h[0] = (h[0] + a) | 0;
  h[1] = (h[1] + b) | 0;
  h[2] = (h[2] + c) | 0;
  h[3] = (h[3] + d) | 0;
  h[4] = (h[4] + e) | 0;
}

export const sha1 = () => blockHash(Int32Array.of(0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0), sha1Block);

const kSha256Rounds = Uint32Array.of(
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2);

const rotr = (x, n) => (x >>> n) | (x << (32 - n));

function sha256Block(h, w, bytes, at) {
  for (let t = 0; t < 16; ++t) {
    const i = at + 4 * t;
    w[t] = (bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3];
  }
  for (let t = 16; t < 64; ++t) {
    const s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >>> 3);
    const s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >>> 10);
    w[t] = (w[t - 16] + s0 + w[t - 7] + s1) | 0;
  }
  let [a, b, c, d, e, f, g, k] = h;
  for (let t = 0; t < 64; ++t) {
    const t1 = (k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[t] + w[t]) | 0;
    const t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    k = g;
    g = f;
    f = e;
    e = (d + t1) | 0;
    d = c;
    c = b;
    b = a;
    a = (t1 + t2) | 0;
  }
  h[0] = (h[0] + a) | 0;
  h[1] = (h[1] + b) | 0;
  h[2] = (h[2] + c) | 0;
  h[3] = (h[3] + d) | 0;
  h[4] = (h[4] + e) | 0;
  h[5] = (h[5] + f) | 0;
  h[6] = (h[6] + g) | 0;
  h[7] = (h[7] + k) | 0;
}

export const sha256 = () => blockHash(Int32Array.of(0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f,
  0x9b05688c, 0x1f83d9ab, 0x5be0cd19), sha256Block);
