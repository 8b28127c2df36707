// What the worker's answer for a disk holds, read the same way by every part
// of the page: the survey's answer, the entries the page lists, the records
// the survey kept, the status a record was read with, and sectors as words.
import { hasText, t } from './language.js';

export const kSlotsPerTrack = 15;
export const kStandardTracks = 154;
// Slot owners besides the entries, which own slots as entry number + 1.
export const kUnclaimed = 0;
export const kDirectoryOwner = 0xff;
// In the claims only: a slot not known to be unused, as the directory could
// not be read whole.
export const kUnknownOwner = 0xfe;
// A slot's state (the module's SlotState), by number.
export const kSlotStates = ['full', 'short', 'missing'];
export const kSlotMissing = 2;
// The survey's answers (DiskAnswer), and the records it keeps a track.
export const kToolLayout = 0;
export const kDirectoryMissing = 1;
export const kOtherLayout = 2;
export const kKeptRecords = 32;
// What a record's status byte says of its data (the module's classes).
export const kStatusGood = 0;
export const kStatusError = 1;
export const kStatusNoData = 2;
export const kEntrySize = 16;
export const kMaxEntries = 64;
export const kSectorSize = 512;
// The directory: sectors 5 to 15 of track 0.
export const kDirectoryFirst = 5;

const kEscapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
export const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => kEscapes[c]);

// The entries the page lists: all but those of directory sectors the
// reader could not deliver, and none on a disk of another layout.
export function listedEntries(disk) {
  const { answer, directoryBytes } = disk.survey;
  if (answer === kOtherLayout) return [];
  if (answer === kDirectoryMissing) return disk.entries.slice(0, Math.floor(directoryBytes / kEntrySize));
  return disk.entries;
}

// The tracks the map shows: on the tool's layout every track it reads, as
// before; else the tracks up to the last one the image holds.
export const mapTracks = (disk) => (disk.survey.answer === kOtherLayout ? disk.survey.tracks : disk.tracks);

export const statusClass = (disk, status) => disk.statusClasses[status];

// A record of the survey: its ID, data length, status and deleted flag.
export function recordOf(disk, track, i) {
  const { ids, lengths, statuses } = disk.survey;
  const at = (track * kKeptRecords + i) * 4;
  return { c: ids[at], h: ids[at + 1], r: ids[at + 2], n: ids[at + 3], length: lengths[track * kKeptRecords + i],
    status: statuses[at / 2], deleted: statuses[at / 2 + 1] };
}

// A record's status in words, as the dump recorded it; '' for one read
// normally. A deleted data mark is named too, though it is no error.
export function statusText(status, deleted = 0) {
  if (status === 0) return deleted ? t('status10') : '';
  const code = status.toString(16).toUpperCase().padStart(2, '0');
  return hasText(`status${code}`) ? t(`status${code}`) : t('statusOther', { code: `0x${code}` });
}

// Slots as text: runs of neighbouring slots as one range.
export function slotsText(slots) {
  const parts = [];
  for (let i = 0; i < slots.length;) {
    let j = i;
    while (j + 1 < slots.length && slots[j + 1] === slots[j] + 1) ++j;
    const [t1, r1] = [Math.floor(slots[i] / kSlotsPerTrack), slots[i] % kSlotsPerTrack + 1];
    const [t2, r2] = [Math.floor(slots[j] / kSlotsPerTrack), slots[j] % kSlotsPerTrack + 1];
    parts.push(i === j ? t('textMapOne', { track: t1, sector: r1 }) :
      t('textMapRange', { track1: t1, sector1: r1, track2: t2, sector2: r2 }));
    i = j + 1;
  }
  return parts.join(t('listSeparator'));
}

// Slots by the status their sector was read with, as "track 2 sector 3
// (data CRC error)"; slots read normally are left out.
export function statusesText(disk, slots) {
  const groups = new Map();
  for (const s of slots) {
    const words = statusText(disk.statuses[s]);
    if (!words) continue;
    if (!groups.has(words)) groups.set(words, []);
    groups.get(words).push(s);
  }
  return [...groups].map(([status, list]) => t('sectorsWithStatus', { list: slotsText(list), status }));
}

// A file that holds sectors read with an error is still offered: it is the
// best the image holds, and the state names those sectors.
export const warned = (e) => e.saved && e.errorSlots?.length > 0;
