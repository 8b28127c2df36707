// What the view shows of a file, from the worker's reading of its run
// through the tool's reader: the sectors that read, as pieces of the file
// at their offsets, the sectors that did not and why, the bytes the dump
// recorded as read with an error, where the text ends, and whether the file
// opens as text.
import { kStatusError, kStatusNoData, statusClass } from './disk.js';
import { oddBytes } from './shift_jis.js';

export const kSectorSize = 512;
// The byte that ends a text on these machines; what follows is not text.
export const kEndMark = 0x1a;

// Why a sector of the run gave no bytes to show.
export const kMissing = 'missing';
export const kShort = 'short';
export const kNoData = 'noData';
export const kOffTable = 'offTable';

// A text holds no more than one odd byte in this many (see readsAsText).
const kOddShare = 20;
// Why the file opens as it does (see readsAsText).
export const kAsText = 'text';
export const kEmptyText = 'empty';
export const kHasNul = 'nul';
export const kTooOdd = 'odd';

function whyNot(disk, view, i) {
  if (statusClass(disk, view.statuses[i]) === kStatusNoData) return kNoData;
  return view.got[i] > 0 ? kShort : kMissing;
}

// The file of `entry` as the view shows it, from the worker's `view` (see
// worker/view.js): { size, whole, tooLarge, bytes, segments, errors,
// endMark, rule }. Each segment is { data: true, offset, at, length } for
// sectors that read (their bytes from bytes[at]) or { data: false, offset,
// length, sectors: [{ track, r, why, got, status }] } for those that did
// not; errors are { from, to, track, r, status } in file offsets.
export function fileOf(disk, entry, view) {
  const units = entry.size / kSectorSize;
  const file = {
    size: entry.size, tooLarge: view.stepped < 0, bytes: view.bytes, segments: [], errors: [], endMark: -1,
  };
  let at = 0;
  let last = null;
  for (let i = 0; i < Math.max(view.stepped, 0); ++i) {
    const offset = i * kSectorSize;
    const read = view.got[i] === kSectorSize;
    if (read) {
      if (statusClass(disk, view.statuses[i]) === kStatusError) {
        file.errors.push({ from: offset, to: offset + kSectorSize, track: view.tracks[i], r: view.rs[i], status: view.statuses[i] });
      }
      if (last?.data) last.length += kSectorSize;
      else file.segments.push(last = { data: true, offset, at, length: kSectorSize });
      at += kSectorSize;
    } else {
      const sector = { track: view.tracks[i], r: view.rs[i], why: whyNot(disk, view, i), got: view.got[i], status: view.statuses[i] };
      if (last && !last.data) {
        last.length += kSectorSize;
        last.sectors.push(sector);
      } else {
        file.segments.push(last = { data: false, offset, length: kSectorSize, sectors: [sector] });
      }
    }
  }
  // The run left the track table: the rest of its sectors do not exist.
  const stepped = Math.max(view.stepped, 0);
  if (!file.tooLarge && stepped < units) {
    file.segments.push({ data: false, offset: stepped * kSectorSize, length: (units - stepped) * kSectorSize,
      sectors: [{ why: kOffTable, count: units - stepped }] });
  }
  file.whole = !file.tooLarge && file.segments.every((s) => s.data);
  for (const s of file.segments) {
    if (!s.data) continue;
    const end = file.bytes.subarray(s.at, s.at + s.length).indexOf(kEndMark);
    if (end >= 0) {
      file.endMark = s.offset + end;
      break;
    }
  }
  file.rule = readsAsText(file);
  return file;
}

// The rule by which a file opens as text: its text, the bytes before its
// first 0x1A (when it has none, all of them but the 0x00 bytes that end the
// file, as a writer pads a last sector; of a file that did not read whole,
// those of the sectors that read), is at least one byte, holds no 0x00, and no more than one in
// twenty of its bytes lie in control bytes other than tab, line feed,
// carriage return and form feed, or in units that form no character. Else
// it opens as bytes. Returns { asText, why, at, odd, total }.
function readsAsText(file) {
  let end = file.endMark;
  if (end < 0) {
    end = 0;
    for (const s of file.segments) {
      if (!s.data) continue;
      const bytes = file.bytes.subarray(s.at, s.at + s.length);
      let last = bytes.length;
      while (last > 0 && bytes[last - 1] === 0) --last;
      if (last > 0) end = s.offset + last;
    }
  }
  let total = 0;
  let odd = 0;
  for (const s of file.segments) {
    if (!s.data) continue;
    const length = Math.min(s.length, end - s.offset);
    if (length <= 0) break;
    const found = oddBytes(file.bytes, s.at, s.at + length);
    if (found < 0) {
      const at = s.offset + file.bytes.subarray(s.at, s.at + length).indexOf(0);
      return { asText: false, why: kHasNul, at, odd, total };
    }
    odd += found;
    total += length;
  }
  if (total === 0) return { asText: false, why: kEmptyText, at: 0, odd, total };
  const asText = odd * kOddShare <= total;
  return { asText, why: asText ? kAsText : kTooOdd, at: 0, odd, total };
}
