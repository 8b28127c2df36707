// What the sector map shows, apart from how it is drawn: a track's cells,
// each standing for a record or a slot of the tool's layout, where each
// lies in its column, and the words that say what a cell holds.
import {
  kDirectoryOwner, kKeptRecords, kOtherLayout, kSlotMissing, kSlotStates, kSlotsPerTrack, kStatusNoData,
  kUnclaimed, kUnknownOwner, mapTracks, recordOf, statusClass, statusText,
} from './disk.js';
import { t } from './language.js';

// A track's column on the map is as tall as 15 cells of 9 pixels, each with
// a pixel's gap: one revolution, whatever the track holds. Columns are
// kCellWidth pixels wide with a pixel between them. Sizes are CSS pixels.
export const kColumnPixels = 150;
export const kCellWidth = 9;
export const kColumnPitch = kCellWidth + 1;
// The sides, a canvas each, whatever sides the disk has.
export const kSides = 2;

// What slot `slot` holds, as the kind of its cell.
function slotKind(disk, slot) {
  const state = kSlotStates[disk.states[slot]];
  if (state !== 'full') return state;
  if (disk.owners[slot] === kDirectoryOwner) return 'dir';
  if (disk.owners[slot] === kUnclaimed) return disk.claims[slot] === kUnknownOwner ? 'unknown' : 'unused';
  return 'entry';
}

// A track's cells in stored order, each { kind, track, r, i, owner, more,
// weight, slot, mark }: a cell per kept record, then one for the records not
// drawn. On the tool's layout a record that the reader finds as a sector of
// R 1 to 15 stands for its slot (r, slot), and each slot without one is
// drawn as missing where its R falls. `i` is the record's place among the
// track's records, `owner` the entry that claims the slot or -1, `more` the
// count of records not drawn, `weight` the bytes the cell stands for, `mark`
// what the dump recorded of its record: a read error (1), no data (2), or
// nothing (0), as the module's status classes number them.
export function trackCells(disk, track) {
  const s = disk.survey;
  const tool = s.answer !== kOtherLayout;
  const count = track < s.tracks ? s.counts[track] : 0;
  const kept = Math.min(count, kKeptRecords);
  const cells = [];
  const seen = new Set();
  const slotCell = (r, i, length) => {
    const slot = track * kSlotsPerTrack + r - 1;
    const owner = disk.owners[slot];
    const entry = owner !== kUnclaimed && owner !== kDirectoryOwner ? owner - 1 : -1;
    const mark = statusClass(disk, disk.statuses[slot]);
    return { kind: slotKind(disk, slot), track, r, i, owner: entry, weight: length, slot, mark };
  };
  // Missing slots go before the first slot of a higher R.
  let nextMissing = 1;
  const missingUpTo = (r) => {
    for (; nextMissing < r && nextMissing <= kSlotsPerTrack; ++nextMissing) {
      if (!seen.has(nextMissing) && disk.states[track * kSlotsPerTrack + nextMissing - 1] === kSlotMissing) {
        cells.push(slotCell(nextMissing, undefined, 512));
      }
    }
  };
  let keptBytes = 0;
  for (let i = 0; i < kept; ++i) {
    const rec = recordOf(disk, track, i);
    keptBytes += rec.length;
    // A record without data stands for its slot only when the tool finds
    // no other record there.
    if (tool && rec.c === track >> 1 && rec.h === (track & 1) && rec.n === 2 && rec.r >= 1 &&
        rec.r <= kSlotsPerTrack && !seen.has(rec.r) &&
        !(statusClass(disk, rec.status) === kStatusNoData &&
          disk.states[track * kSlotsPerTrack + rec.r - 1] !== kSlotMissing)) {
      missingUpTo(rec.r);
      seen.add(rec.r);
      cells.push(slotCell(rec.r, i, rec.length));
    } else {
      cells.push({ kind: 'other', track, i, owner: -1, weight: rec.length, slot: -1, mark: statusClass(disk, rec.status) });
    }
  }
  if (tool) missingUpTo(kSlotsPerTrack + 1);
  if (count > kept) {
    cells.push({ kind: 'more', track, more: count - kept, owner: -1, weight: s.bytes[track] - keptBytes, slot: -1, mark: 0 });
  }
  return cells;
}

// Places a column's cells (sets each one's y and h): each takes its share of
// the column by its bytes, in whole pixels, at least one; cells of one size
// share it evenly.
export function placeCells(cells) {
  const room = kColumnPixels - cells.length;
  const total = cells.reduce((n, c) => n + c.weight, 0);
  const share = (c) => (total ? (room * c.weight) / total : room / cells.length);
  const small = cells.filter((c) => share(c) < 1);
  const rest = cells.length - small.length;
  const left = room - small.length;
  const restWeight = total - small.reduce((n, c) => n + c.weight, 0);
  let y = 0;
  let sum = 0;
  let end = 0;
  let k = 0;
  for (const c of cells) {
    let h = 1;
    if (share(c) >= 1) {
      sum += restWeight ? c.weight : 1;
      k += 1;
      const next = Math.round(left * (restWeight ? sum / restWeight : k / rest));
      h = Math.max(1, next - end);
      end = next;
    }
    c.y = y;
    c.h = h;
    y += h + 1;
  }
}

// A side's work, for the time it takes to draw: about a cell for each kept
// record and one more for each track.
export function sideWork(disk, head) {
  const { counts, tracks } = disk.survey;
  let cells = 0;
  for (let track = head; track < mapTracks(disk); track += 2) {
    cells += (track < tracks ? Math.min(counts[track], kKeptRecords) : 0) + 1;
  }
  return cells;
}

// What a cell stands for, in the line under the map and its tooltip, in the
// order a person asks: what it holds (the file's name, on the tool's
// layout), where it lies, what the dump recorded of it, then the record's
// ID and length.
export function describeCell(disk, c) {
  const { track } = c;
  const place = { track, cylinder: track >> 1, head: track & 1 };
  if (c.more !== undefined) return t('cellMore', { ...place, count: c.more });
  const parts = [];
  const rec = c.i !== undefined ? recordOf(disk, track, c.i) : null;
  if (c.r !== undefined) {
    let what = t('cellNone');
    if (c.kind === 'missing') what = t('cellMissing');
    else if (c.kind === 'short') what = t('cellShort');
    else if (c.kind === 'dir') what = t('cellDir');
    else if (c.kind === 'unknown') what = t('cellUnknown');
    else if (c.owner >= 0) what = disk.entries[c.owner].shownName;
    parts.push(t('cell', { ...place, sector: c.r, what }));
  } else {
    parts.push(t('cellOtherPlace', { ...place, what: t('cellOther') }));
  }
  // A slot's status is that of the record the tool reads there; a record
  // the tool passes over has its own.
  const status = c.slot >= 0 ? statusText(disk.statuses[c.slot], rec?.deleted ?? 0)
    : statusText(rec.status, rec.deleted);
  if (status) parts.push(t('cellStatus', { status }));
  if (rec) parts.push(t('cellRecord', { number: c.i + 1, ...rec }));
  return parts.join(t('partSeparator'));
}

// The kinds of cell a map holds, and the marks, by the legend's names
// (index.html's data-legend): for a legend of only what this map holds.
export function kindsOf(sides) {
  const kinds = new Set();
  for (const columns of sides) {
    for (const { cells } of columns) {
      for (const c of cells) {
        kinds.add(c.kind);
        if (c.mark === 1) kinds.add('rerr');
        if (c.mark === 2) kinds.add('nodata');
      }
    }
  }
  if (kinds.has('entry')) kinds.add('selected');
  return kinds;
}
