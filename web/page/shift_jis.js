// Shift_JIS (code page 932) as the view reads it: the characters the
// browser's TextDecoder gives, one unit at a time, so that every character
// keeps the offsets of its bytes, and a byte that forms no character is
// kept as a byte of its own instead of vanishing into the decoded text.

// What a unit of bytes is.
export const kChar = 0;
export const kControl = 1;
export const kInvalid = 2;
// A code of the user-defined rows (lead bytes 0xF0 to 0xF9): TextDecoder
// gives a private-use character, which no font draws as the machine did.
export const kUserDefined = 3;

const kLeads = 31 + 29;  // 0x81-0x9F, 0xE0-0xFC
const kTrails = 63 + 125;  // 0x40-0x7E, 0x80-0xFC
const leadIndex = (b) => (b >= 0x81 && b <= 0x9f ? b - 0x81 : b >= 0xe0 && b <= 0xfc ? b - 0xe0 + 31 : -1);
const trailIndex = (b) => (b >= 0x40 && b <= 0x7e ? b - 0x40 : b >= 0x80 && b <= 0xfc ? b - 0x41 : -1);

// The character TextDecoder gives every lead and trail byte, 0 where the
// pair forms none; made once, from one decoding of every pair, each
// followed by a line feed, which no pair takes as its trail.
let pairs = null;
function pairTable() {
  if (pairs) return pairs;
  const bytes = new Uint8Array(kLeads * kTrails * 3);
  let at = 0;
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    if (leadIndex(lead) < 0) continue;
    for (let trail = 0x40; trail <= 0xfc; ++trail) {
      if (trailIndex(trail) < 0) continue;
      bytes[at++] = lead;
      bytes[at++] = trail;
      bytes[at++] = 0x0a;
    }
  }
  const decoded = new TextDecoder('shift_jis').decode(bytes).split('\n');
  pairs = new Uint16Array(kLeads * kTrails);
  for (let i = 0; i < pairs.length; ++i) {
    const c = decoded[i];
    if (c.length === 1 && c !== '\ufffd') pairs[i] = c.charCodeAt(0);
  }
  return pairs;
}

// The unit readUnit found: its length in bytes, its kind, and the UTF-16
// code of its character (the byte itself for a control byte).
export const unit = { length: 1, kind: kChar, code: 0 };

// Reads the unit at bytes[i], where i < end, into `unit`, as TextDecoder
// splits the bytes: a lead byte with a trail byte that forms no character
// is one unit that forms none with it, unless the trail byte is ASCII,
// which then stands on its own.
export function readUnit(bytes, i, end) {
  const b = bytes[i];
  unit.length = 1;
  unit.code = b;
  if (b < 0x80) {
    unit.kind = b < 0x20 || b === 0x7f ? kControl : kChar;
    return;
  }
  if (b >= 0xa1 && b <= 0xdf) {
    unit.kind = kChar;
    unit.code = 0xff61 - 0xa1 + b;
    return;
  }
  // 0x80 is a control in TextDecoder's reading (U+0080).
  if (b === 0x80) {
    unit.kind = kControl;
    return;
  }
  const lead = leadIndex(b);
  if (lead >= 0 && i + 1 < end) {
    const next = bytes[i + 1];
    const trail = trailIndex(next);
    const code = trail >= 0 ? (pairs ?? pairTable())[lead * kTrails + trail] : 0;
    if (code) {
      unit.length = 2;
      unit.code = code;
      unit.kind = code >= 0xe000 && code <= 0xf8ff ? kUserDefined : kChar;
      return;
    }
    if (next >= 0x80) unit.length = 2;
  }
  unit.kind = kInvalid;
}

// How many columns a unit takes: a two-byte character two, as on the
// machines' screens; a mark two for each byte it shows.
export const unitColumns = () => (unit.kind === kChar ? unit.length : 2 * unit.length);

// The controls a text holds as such: tab, line feed, form feed, carriage
// return.
const kTextControls = new Set([0x09, 0x0a, 0x0c, 0x0d]);

// Of the bytes [from, to) of `bytes`: how many lie in other control bytes or
// in units that form no character, or -1 when one of them is 0x00, which no
// text holds.
export function oddBytes(bytes, from, to) {
  let odd = 0;
  for (let i = from; i < to; i += unit.length) {
    if (bytes[i] === 0) return -1;
    readUnit(bytes, i, to);
    if (unit.kind === kInvalid || (unit.kind === kControl && !kTextControls.has(unit.code))) odd += unit.length;
  }
  return odd;
}
