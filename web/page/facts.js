// What the page says of a disk above its table: the header's facts, the
// control that opens any image of a container, what the survey found
// (missing directory sectors, another layout, a directory read with an
// error), and the summary the message line gives once the disk is shown.
import {
  escapeHtml, kDirectoryFirst, kDirectoryMissing, kEntrySize, kMaxEntries, kOtherLayout, kSectorSize,
  kSlotsPerTrack, kStandardTracks, kStatusError, listedEntries, statusClass,
} from './disk.js';
import { verdictSentences } from './file_kind.js';
import { formatNumber, t } from './language.js';
import { layoutText, mediaType } from './layout_text.js';

const $ = (id) => document.getElementById(id);
const ui = {
  file: $('fact-file'), name: $('fact-name'), media: $('fact-media'), images: $('fact-images'),
  layout: $('fact-layout'), imageControl: $('images'), imageSelect: $('image-select'), imageNote: $('image-note'),
  answer: $('answer'), filesPart: $('files-part'), mapHintSelect: $('map-hint-select'),
};

// Why a disk of another layout is one, strongest reason first (OtherReason).
const kReasonFat12 = 1;
const kReasonNoRecords = 2;

// `onImage(number)` is called when the person chooses another image, in
// the image control or by the offer to show an image of the tool's layout.
export function initFacts({ onImage }) {
  ui.imageSelect.addEventListener('change', () => onImage(Number(ui.imageSelect.value)));
  ui.answer.addEventListener('click', (ev) => {
    const button = ev.target.closest('button[data-image]');
    if (button) onImage(Number(button.dataset.image));
  });
}

// The images of the container, other than the one shown, that are the
// tool's by their tracks.
const toolImages = ({ list, image }) => (list ?? []).flatMap((item, i) => (item.toolTracks && i !== image ? [i] : []));

// A sentence naming the images of the tool's layout, if there are any.
function toolImagesSentence(view) {
  const images = toolImages(view);
  if (!images.length) return null;
  return images.length === 1 ? ['answerToolImageOne', { number: images[0] + 1 }]
    : ['answerToolImages', { numbers: images.map((i) => formatNumber(i + 1)).join(t('listSeparator')) }];
}

// The facts of `view` ({ disk, fileName, list, image }), the image control
// and the survey's findings.
export function showFacts(view) {
  const { disk, fileName, list, image } = view;
  ui.file.textContent = fileName;
  ui.name.textContent = disk.name.length ? disk.name : t('none');
  const media = mediaType(disk.media) ?? t('unknownMedia');
  // A raw image records no media type: the one its header now gives comes
  // from its size.
  ui.media.textContent = disk.identity.kind === 'rawTool' ? t('mediaRaw', { media })
    : t('mediaValue', { media, byte: `0x${disk.media.toString(16).padStart(2, '0')}` });
  ui.images.textContent = list ? t('imagesShown', { count: list.length, number: image + 1 }) : formatNumber(1);
  ui.layout.textContent = layoutText(disk.survey, true);
  showImages(view);
  showAnswer(view);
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

// Why a disk is of another layout, the strongest reason first: an MS-DOS
// boot sector, no record at all, or tracks and a directory not the tool's.
// The layout itself is not said again: the facts above name it.
function otherLayoutSentences(s) {
  if (s.otherReason === kReasonFat12) return [t('answerFat12First')];
  if (s.otherReason === kReasonNoRecords) return [t('answerNoRecords')];
  // Where not a byte of the directory could be read, the layout has said why.
  const why = s.directoryBytes ? verdictSentences(s.directoryVerdict) : [];
  return [t('answerOther'), ...why.map((parts) => parts.map(([key, params]) => t(key, params)).join(''))];
}

// What the page can tell of the disk beyond its table: that it was read
// from a raw image, which directory sectors are missing, or that the disk
// has another layout, with the command line's listing one click away, and
// an offer to show an image of the container that is of the tool's layout.
function showAnswer(view) {
  const { disk } = view;
  const s = disk.survey;
  // Without a table, nothing on the page is a file to select.
  ui.filesPart.hidden = s.answer === kOtherLayout;
  ui.mapHintSelect.hidden = s.answer === kOtherLayout;
  let html = '';
  const { identity } = disk;
  if (identity.kind === 'rawTool') {
    html += `<p>${escapeHtml(t('rawImage', { size: identity.fileSize, cylinders: identity.cylinders }))}</p>`;
  }
  // An image cut short by the end of the file is damaged, whatever it holds.
  if (s.cutTracks) html += `<p>${escapeHtml(t(s.cutTracks === 1 ? 'cutTrackOne' : 'cutTracks', { count: s.cutTracks }))}</p>`;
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
    html += `<p>${escapeHtml(otherLayoutSentences(s).join(t('sentenceSeparator')))}</p>`;
    const images = toolImages(view);
    if (images.length) {
      const [key, params] = toolImagesSentence(view);
      html += `<p>${escapeHtml(t(key, params))} <button type="button" data-image="${images[0]}">` +
        `${escapeHtml(t('showImage', { number: images[0] + 1 }))}</button></p>`;
    }
    // The command line's listing, where it lists anything.
    if (disk.entries.length) html += `<details id="cli-listing"><summary>${escapeHtml(t('cliListing', { count: disk.entries.length }))}</summary>` +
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
  // The sectors recorded with a read error and those without data, each
  // counted where there are any, in one sentence.
  const { readErrorRecords: readErrors, noDataRecords: noData } = disk.survey;
  const counted = [];
  if (readErrors) counted.push([readErrors === 1 ? 'summaryReadErrorPartOne' : 'summaryReadErrorPart', { count: readErrors }]);
  if (noData) counted.push([noData === 1 ? 'summaryNoDataPartOne' : 'summaryNoDataPart', { count: noData }]);
  const errors = counted.length ? [[['summaryRecordsStart'],
    ...counted.flatMap((part, i) => (i ? [['summaryRecordsAnd'], part] : [part])),
    [readErrors + noData === 1 ? 'summaryRecordsEndOne' : 'summaryRecordsEnd']]] : [];
  if (disk.survey.answer === kOtherLayout) {
    const images = toolImagesSentence(view);
    return [...sentences, [['summaryOther']], ...(images ? [[images]] : []), ...errors];
  }
  const entries = listedEntries(disk);
  const files = entries.filter((e) => e.saved).length;
  const failed = entries.filter((e) => e.failed).length;
  const parts = [['summary', { entries: entries.length, files }]];
  if (failed) parts.push(['summaryFailed', { failed }]);
  if (disk.tracks > kStandardTracks) parts.push(['summaryTracks', { tracks: disk.tracks }]);
  parts.push(['summaryEnd']);
  return [...sentences, parts, ...errors];
}
