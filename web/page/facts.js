// What the page says of a disk above its table: the header's facts, the
// control that opens any image of a container, what the survey found
// (missing directory sectors, another layout, a directory read with an
// error), and the summary the message line gives once the disk is shown.
import {
  escapeHtml, kDirectoryFirst, kDirectoryMissing, kEntrySize, kMaxEntries, kOtherLayout, kSectorSize,
  kSlotsPerTrack, kStandardTracks, kStatusError, listedEntries, statusClass,
} from './disk.js';
import { formatNumber, t } from './language.js';
import { layoutText, mediaType } from './layout_text.js';

const $ = (id) => document.getElementById(id);
const ui = {
  file: $('fact-file'), name: $('fact-name'), media: $('fact-media'), images: $('fact-images'),
  layout: $('fact-layout'), imageControl: $('images'), imageSelect: $('image-select'), imageNote: $('image-note'),
  answer: $('answer'), filesPart: $('files-part'), mapHintSelect: $('map-hint-select'),
};

// `onImage(number)` is called when the person chooses another image.
export function initFacts({ onImage }) {
  ui.imageSelect.addEventListener('change', () => onImage(Number(ui.imageSelect.value)));
}

// The facts of `view` ({ disk, fileName, list, image }), the image control
// and the survey's findings.
export function showFacts(view) {
  const { disk, fileName, list, image } = view;
  ui.file.textContent = fileName;
  ui.name.textContent = disk.name.length ? disk.name : t('none');
  const media = mediaType(disk.media) ?? t('unknownMedia');
  ui.media.textContent = t('mediaValue', { media, byte: `0x${disk.media.toString(16).padStart(2, '0')}` });
  ui.images.textContent = list ? t('imagesShown', { count: list.length, number: image + 1 }) : formatNumber(1);
  ui.layout.textContent = layoutText(disk.survey, true);
  showImages(view);
  showAnswer(disk);
}

// The image control: an image chosen there leaves the focus there once it
// is shown.
export const imageControl = () => ui.imageSelect;

function showImages({ list, image }) {
  ui.imageControl.hidden = !list;
  if (!list) return;
  let html = '';
  list.forEach((item, i) => {
    const name = item.name.length ? item.name : t('none');
    const text = t('imageOption', { number: i + 1, name, layout: layoutText(item, false, item.capped) });
    html += `<option value="${i}"${i === image ? ' selected' : ''}>${escapeHtml(text)}</option>`;
  });
  ui.imageSelect.innerHTML = html;
  ui.imageNote.textContent = t('imageNote', { number: image + 1, count: list.length });
}

// Why the command line lists what it lists for a disk of another layout:
// where no directory lies where its format keeps one, 64 empty entries.
function listingNote(disk) {
  const empty = disk.entries.every((e) => e.nameBytes.length === 0 && e.size === 0 && e.track === 0 && e.sector === 0);
  return empty ? t('cliListingEmpty', { count: disk.entries.length }) : t('cliListingNote');
}

// What the page can tell of the disk beyond its table: which directory
// sectors are missing, or that the disk has another layout, with the
// command line's listing one click away.
function showAnswer(disk) {
  const s = disk.survey;
  // Without a table, nothing on the page is a file to select.
  ui.filesPart.hidden = s.answer === kOtherLayout;
  ui.mapHintSelect.hidden = s.answer === kOtherLayout;
  let html = '';
  if (s.answer !== kOtherLayout) {
    // The directory sectors the tool read, of which the dump says that they
    // were read with an error.
    const bad = [];
    for (let r = kDirectoryFirst; r < kDirectoryFirst + Math.floor(s.directoryBytes / kSectorSize); ++r) {
      if (statusClass(disk, disk.statuses[r - 1]) === kStatusError) bad.push(r);
    }
    const sectors = bad.map(formatNumber).join(t('listSeparator'));
    if (bad.length) html += `<p>${escapeHtml(t(bad.length === 1 ? 'dirErrorOne' : 'dirErrors', { sectors }))}</p>`;
  }
  if (s.answer === kDirectoryMissing) {
    const missing = [];
    for (let r = kDirectoryFirst; r <= kSlotsPerTrack; ++r) if (disk.states[r - 1] !== 0) missing.push(r);
    const first = Math.floor(s.directoryBytes / kEntrySize) + 1;
    html += `<p>${escapeHtml(t('dirMissing', { sectors: missing.map(formatNumber).join(t('listSeparator')) }))}` +
      `${escapeHtml(first <= kMaxEntries ? t('dirMissingEntries', { first, last: kMaxEntries }) : t('dirMissingNoEntries'))}</p>`;
  } else if (s.answer === kOtherLayout) {
    html += `<p>${escapeHtml(t('answerOther'))}` +
      `${s.fat12 ? escapeHtml(t('answerFat12')) : ''}</p>` +
      `<details id="cli-listing"><summary>${escapeHtml(t('cliListing', { count: disk.entries.length }))}</summary>` +
      `<p>${escapeHtml(listingNote(disk))}</p><pre>${escapeHtml(disk.listingText)}</pre></details>`;
  }
  ui.answer.innerHTML = html;
  ui.answer.hidden = html === '';
}

// The message line's sentences once `view` is shown: entries, files and
// failures, a zero-sized image of the container, and the read errors.
export function summary(view) {
  const { disk } = view;
  const sentences = [];
  const zero = view.list?.findIndex((item) => item.diskSize === 0) ?? -1;
  if (zero >= 0) sentences.push([['sizeZero', { number: zero + 1 }]]);
  const count = disk.survey.errorRecords;
  const errors = count ? [[[count === 1 ? 'summaryErrorOne' : 'summaryErrors', { count }]]] : [];
  if (disk.survey.answer === kOtherLayout) return [...sentences, [['summaryOther']], ...errors];
  const entries = listedEntries(disk);
  const files = entries.filter((e) => e.saved).length;
  const failed = entries.filter((e) => e.failed).length;
  const parts = [['summary', { entries: entries.length, files }]];
  if (failed) parts.push(['summaryFailed', { failed }]);
  if (disk.tracks > kStandardTracks) parts.push(['summaryTracks', { tracks: disk.tracks }]);
  parts.push(['summaryEnd']);
  return [...sentences, parts, ...errors];
}
