// The view's words for what it marks: offsets and bytes in hexadecimal,
// sectors read with an error, and sectors that did not read, each named by
// track and sector as the rest of the page names them.
import { statusText } from './disk.js';
import { t } from './language.js';
import { kMissing, kNoData, kOffTable, kShort, kSectorSize } from './view_file.js';

const kHex = Array.from({ length: 256 }, (_, b) => b.toString(16).toUpperCase().padStart(2, '0'));

// Bytes as hexadecimal digits, two a byte, nothing between.
export function hex(bytes) {
  let s = '';
  for (const b of bytes) s += kHex[b];
  return s;
}
export const hexByte = (b) => kHex[b];

// An offset in a file as the view writes it: 0x and hexadecimal digits.
export const offsetText = (n) => `0x${n.toString(16).toUpperCase()}`;

const sectorText = (track, r) => t('textMapOne', { track, sector: r });

// Sectors read with an error, in words: "track 2 sector 3 (data CRC
// error)", as the table's state names them.
export function errorList(errors) {
  return errors.map((e) => t('sectorsWithStatus', { list: sectorText(e.track, e.r), status: statusText(e.status) }))
    .join(t('listSeparator'));
}

// What a screen reader hears at a row that holds bytes read with an error.
export const errorWords = (errors) => t('viewErrorRow', { sectors: errorList(errors) });

// The sectors of a run that did not read, in words: neighbouring sectors
// that failed alike as one range.
export function unreadList(sectors) {
  const parts = [];
  for (let i = 0; i < sectors.length;) {
    const s = sectors[i];
    if (s.why === kOffTable) {
      parts.push(t('viewUnreadOffTable', { count: s.count }));
      i += 1;
      continue;
    }
    let j = i;
    while (j + 1 < sectors.length && sectors[j + 1].why === s.why && sectors[j + 1].got === s.got &&
      sectors[j + 1].status === s.status) ++j;
    const e = sectors[j];
    const list = i === j ? sectorText(s.track, s.r)
      : t('textMapRange', { track1: s.track, sector1: s.r, track2: e.track, sector2: e.r });
    if (s.why === kMissing) parts.push(t('viewUnreadMissing', { sectors: list }));
    else if (s.why === kShort) parts.push(t('viewUnreadShort', { sectors: list, got: s.got, size: kSectorSize }));
    else if (s.why === kNoData) parts.push(t('viewUnreadNoData', { sectors: list, status: statusText(s.status) }));
    i = j + 1;
  }
  return parts.join(t('listSeparator'));
}

// The row that stands for sectors that did not read: which bytes of the
// file they hold, and why they gave none.
export const gapWords = (segment) => t('viewGap', {
  from: offsetText(segment.offset), to: offsetText(segment.offset + segment.length - 1), what: unreadList(segment.sectors),
});
