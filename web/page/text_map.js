// The map as text, the sector map's equivalent in words behind a
// disclosure: for each entry the sectors its run covers and which of them
// are missing or short; then the directory's, and the red sectors that no
// file covers; then each track's records.
import {
  escapeHtml, kKeptRecords, kOtherLayout, kSlotsPerTrack, listedEntries, recordOf, slotsText, statusText,
  statusesText,
} from './disk.js';
import { t } from './language.js';

const list = document.querySelector('#text-map ul');


// Entries whose lines one step writes.
const kTextMapBatch = 8;

// The text of `disk`'s map, as steps of the drawing (steps.js): an entry's
// line costs a pass over its run, and a crafted disk has 64 long ones. The
// last step puts the whole list in place.
function textMapSteps(disk) {
  const records = { kind: 'records', work: disk.survey.tracks + 1 };
  if (disk.survey.answer === kOtherLayout) return [{ ...records, draw: () => { list.innerHTML = recordsText(disk); } }];
  const shown = disk.tracks * kSlotsPerTrack;
  const bad = (state) => (s) => disk.states[s] === state;
  // Slots come in increasing order.
  const describe = (slots) => {
    const sorted = slots.filter((s) => s < shown);
    if (sorted.length === 0) return t('textMapNoSectors');
    const missing = sorted.filter(bad(2));
    const short = sorted.filter(bad(1));
    const parts = [t('textMapSectors', { count: sorted.length, ranges: slotsText(sorted) })];
    if (missing.length) parts.push(t('textMapMissing', { list: slotsText(missing) }));
    if (short.length) parts.push(t('textMapShort', { list: slotsText(short) }));
    if (!missing.length && !short.length) parts.push(t('textMapWhole'));
    for (const text of statusesText(disk, sorted)) parts.push(t('textMapStatus', { text }));
    return parts.join(t('partSeparator'));
  };
  const covered = new Uint8Array(shown);
  const label = escapeHtml(t('labelSeparator'));
  let html = '';
  const parts = [{ kind: 'entries', work: kSlotsPerTrack, draw() {
    const directory = [];
    for (let r = 5; r <= kSlotsPerTrack; ++r) directory.push(r - 1);
    html += `<li><b>${escapeHtml(t('textMapDir'))}</b>${label}${escapeHtml(describe(directory))}</li>`;
    for (const s of directory) covered[s] = 1;
  } }];
  const entries = listedEntries(disk);
  for (let from = 0; from < entries.length; from += kTextMapBatch) {
    const batch = entries.slice(from, from + kTextMapBatch);
    parts.push({ kind: 'entries', work: batch.reduce((n, e) => n + e.run.length + 1, 0), draw() {
      for (const e of batch) {
        for (const s of e.run) covered[s] = 1;
        html += `<li data-index="${e.index}"><b>${e.index + 1}. ${escapeHtml(e.shownName)}</b>${label}${escapeHtml(describe(e.run))}</li>`;
      }
    } });
  }
  parts.push({ ...records, draw() {
    const other = [];
    for (let s = 0; s < shown; ++s) if (disk.states[s] !== 0 && !covered[s]) other.push(s);
    if (other.length) html += `<li>${escapeHtml(t('textMapOther', { list: slotsText(other) }))}</li>`;
    list.innerHTML = html + recordsText(disk);
  } });
  return parts;
}

// Records a line of the map's text names; the rest are counted.
const kRecordsNamed = 16;

// Whether track `track`'s records are sectors R a to b of one size, with
// the track's own cylinder and side, all of them kept.
function regularTrack(disk, track) {
  const { counts, ids, lengths } = disk.survey;
  const count = counts[track];
  if (count === 0 || count > kKeptRecords) return false;
  const at = track * kKeptRecords;
  for (let i = 0; i < count; ++i) {
    const id = (at + i) * 4;
    if (ids[id] !== track >> 1 || ids[id + 1] !== (track & 1) || ids[id + 2] !== ids[at * 4 + 2] + i ||
        ids[id + 3] !== ids[at * 4 + 3] || lengths[at + i] !== lengths[at]) return false;
  }
  return true;
}

// Whether two regular tracks hold as many sectors, from the same R, of the
// same N and length.
function sameSectors(disk, a, b) {
  const { counts, ids, lengths } = disk.survey;
  const [ra, rb] = [a * kKeptRecords * 4, b * kKeptRecords * 4];
  return counts[a] === counts[b] && ids[ra + 2] === ids[rb + 2] && ids[ra + 3] === ids[rb + 3] &&
    lengths[a * kKeptRecords] === lengths[b * kKeptRecords];
}

// Whether two tracks hold the same count of records and the same kept ones.
function sameRecords(disk, a, b) {
  const { counts, ids, lengths } = disk.survey;
  if (counts[a] !== counts[b]) return false;
  const kept = Math.min(counts[a], kKeptRecords);
  for (let i = 0; i < kept; ++i) {
    if (lengths[a * kKeptRecords + i] !== lengths[b * kKeptRecords + i]) return false;
    for (let k = 0; k < 4; ++k) if (ids[(a * kKeptRecords + i) * 4 + k] !== ids[(b * kKeptRecords + i) * 4 + k]) return false;
  }
  return true;
}

// Each track's records as text, neighbouring tracks of the same records as
// one line: a track whose records are sectors R a to b of one size, with the
// track's own cylinder and side, is told in a few words; any other lists its
// records. A line's text is written once, for its first track.
function recordsText(disk) {
  const s = disk.survey;
  const lines = [];
  for (let track = 0; track < s.tracks; ++track) {
    const count = s.counts[track];
    let kind = 'records';
    if (count === 0) kind = 'empty';
    else if (regularTrack(disk, track)) kind = 'regular';
    // The kept records whose status the dump recorded, each named.
    let notes = '';
    for (let i = 0; i < Math.min(count, kKeptRecords); ++i) {
      const rec = recordOf(disk, track, i);
      const status = statusText(rec.status, rec.deleted);
      if (status) notes += t('textMapRecordStatus', { number: i + 1, r: rec.r, status });
    }
    const last = lines[lines.length - 1];
    // Neighbouring empty tracks share a line; regular ones when their
    // sectors are alike, any others when their records are the same; a
    // track with a status named keeps its own.
    if (last && last.to === track - 1 && last.kind === kind && !notes && !last.notes && (kind === 'empty' ||
        (kind === 'regular' ? sameSectors(disk, last.to, track) : sameRecords(disk, last.to, track)))) {
      last.to = track;
      continue;
    }
    let text;
    if (kind === 'empty') {
      text = t('layoutNoSectors');
    } else if (kind === 'regular') {
      const first = recordOf(disk, track, 0);
      text = t('textMapRegular', { count, first: first.r, last: first.r + count - 1, n: first.n, length: first.length });
    } else {
      // A line names the first few records and counts the rest.
      const named = Math.min(count, kRecordsNamed);
      const recs = [];
      for (let i = 0; i < named; ++i) recs.push(t('textMapRecord', recordOf(disk, track, i)));
      text = recs.join(t('listSeparator'));
      if (count > named) text += t('textMapMoreRecords', { count: count - named });
    }
    lines.push({ kind, from: track, to: track, text: text + notes, notes });
  }
  return lines.map((l) => `<li class="records">${escapeHtml(t(l.from === l.to ? 'textMapTrack' : 'textMapTracks',
    { track: l.from, first: l.from, last: l.to, records: l.text }))}</li>`).join('');
}

// The steps of the text still to be written, in order.
let pending = [];

// Takes the last disk's text away, and what was still to be written of it.
export function clearTextMap() {
  list.textContent = '';
  pending = [];
}

// The steps of `disk`'s text, to be taken by the drawing, or at once by
// finishTextMap; each is removed from the list as it is taken.
export function beginTextMap(disk) {
  pending = textMapSteps(disk);
  return pending;
}

// Writes what is left of the map's text at once: its disclosure is opening.
export function finishTextMap() {
  while (pending.length) pending.shift().draw();
}
