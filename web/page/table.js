// The table of a disk's entries: a row for each entry the page lists, with
// its number, name (a button that saves the file), start, size and state;
// one Tab stop for the whole table, the arrow keys from row to row with the
// selection following, and Enter or Space to save a row's file. Below about
// 600 px each row shows as a card (style.css).
import { escapeHtml, listedEntries, statusText, statusesText, warned } from './disk.js';
import { formatNumber, t } from './language.js';

const body = document.querySelector('#listing tbody');
// The texts for the module's failure reasons, by number; those that name
// the sector that stops the run, by the detail's reason.
const kReasons = new Map([[1, 'reasonSector'], [2, 'reasonTooLarge'], [3, 'reasonName']]);
const kSectorReasons = new Map([[1, 'reasonMissingAt'], [4, 'reasonShortAt'], [5, 'reasonNoDataAt']]);

// Why entry `e` failed: the sector that stops its run, and the status the
// dump recorded for it, where the module names one.
function failureText(e) {
  const f = e.failure;
  if (f && f.track >= 0 && kSectorReasons.has(f.reason)) {
    return t(kSectorReasons.get(f.reason), { track: f.track, sector: f.sector, status: statusText(f.status) });
  }
  return t(kReasons.get(e.reason) ?? 'reasonUnknown');
}

// The rows of the table shown, by entry number, and the row that takes the
// table's one Tab stop.
let rows = [];
let current = 0;
let callbacks = null;

// The class that gives entry `index` its hue (style.css).
const hueClass = (index) => `h${index}`;

function stateText(disk, e) {
  if (e.failed) return t('failed', { reason: failureText(e) });
  const sectors = warned(e) ? statusesText(disk, e.errorSlots).join(t('listSeparator')) : '';
  if (e.replacedBy !== undefined) {
    const state = t('replaced', { number: e.replacedBy + 1, saveName: e.saveName });
    return sectors ? t('readErrorsIn', { state, sectors }) : state;
  }
  // A name the file cannot be saved under is told with the one it gets.
  if (e.saveName !== e.shownName) {
    const state = t('writtenAs', { saveName: e.saveName });
    return sectors ? t('readErrorsIn', { state, sectors }) : state;
  }
  return sectors ? t('writtenWithErrors', { sectors }) : t('written');
}

// Makes row `index` the one the Tab key reaches.
function makeCurrent(index) {
  rows[current]?.setAttribute('tabindex', '-1');
  current = index;
  rows[current]?.setAttribute('tabindex', '0');
}

// Moves the focus to row `index`, which takes the selection with it.
function moveTo(index) {
  if (!rows[index]) return;
  makeCurrent(index);
  rows[index].focus();
  if (rows[index].getAttribute('aria-selected') !== 'true') callbacks.onPick(index);
}

// The row's controls, in order: the file's name, and whatever other
// control a row holds.
const controlsOf = (tr) => [...tr.querySelectorAll('button')];

// `onSelect(index)` is called for a row clicked (selecting it, or letting it
// go when it is the one selected), `onPick(index)` for a row the arrow keys
// reach (selecting it), `onSave(index)` for a click on its file's name or
// Enter or Space on its row, and `onView(index)` for its View button. The
// table body handles the clicks and keys of every row. Within a row, the
// left and right arrow keys move between the row and its controls, none of
// which is a Tab stop of its own.
export function initTable({ onSelect, onPick, onSave, onView }) {
  callbacks = { onSelect, onPick, onSave };
  body.addEventListener('click', (ev) => {
    const tr = ev.target.closest('tr');
    if (!tr) return;
    const index = Number(tr.dataset.index);
    makeCurrent(index);
    // Saving or viewing a file leaves the selection as it is.
    if (ev.target.closest('button.save')) onSave(index);
    else if (ev.target.closest('button.view')) onView(index);
    else if (!ev.target.closest('button')) onSelect(index);
  });
  body.addEventListener('keydown', (ev) => {
    const tr = ev.target.closest('tr');
    if (!tr || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const index = Number(tr.dataset.index);
    const onRow = ev.target === tr;
    const controls = controlsOf(tr);
    const at = controls.indexOf(ev.target);
    let handled = true;
    if (onRow && (ev.key === 'Enter' || ev.key === ' ')) {
      if (tr.querySelector('button.save')) onSave(index);
    } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      moveTo(index + (ev.key === 'ArrowDown' ? 1 : -1));
    } else if (ev.key === 'Home' || ev.key === 'End') {
      moveTo(ev.key === 'Home' ? 0 : rows.length - 1);
    } else if (ev.key === 'ArrowRight' && at + 1 < controls.length) {
      controls[at + 1].focus();
    } else if (ev.key === 'ArrowLeft' && !onRow) {
      (at > 0 ? controls[at - 1] : tr).focus();
    } else {
      handled = false;
    }
    if (handled) ev.preventDefault();
  });
}

// The table of `view` ({ disk, selected }), built as one string. The row
// that had the Tab stop keeps it where it still is.
export function showTable({ disk, selected }) {
  let html = '';
  const listed = listedEntries(disk);
  if (current >= listed.length) current = 0;
  const numberLabel = escapeHtml(t('colNumber'));
  const sizeLabel = escapeHtml(t('colBytes'));
  const trackLabel = escapeHtml(t('colTrack'));
  const sectorLabel = escapeHtml(t('colSector'));
  for (const e of listed) {
    const name = escapeHtml(e.shownName);
    const label = e.saved
      ? `<button type="button" class="save" tabindex="-1" title="${escapeHtml(t('saveFile', { name: e.saveName }))}">${name}</button>`
      : `<span>${name}</span>`;
    const chosen = selected === e.index;
    const state = e.failed ? 'state failed' : warned(e) ? 'state warn' : 'state';
    html += `<tr role="row" tabindex="${e.index === current ? 0 : -1}" data-index="${e.index}" aria-selected="${chosen}"${chosen ? ' class="selected"' : ''}>` +
      `<td role="gridcell" class="num number" data-label="${numberLabel}">${e.index + 1}</td>` +
      `<td role="gridcell" class="name"><span class="swatch ${hueClass(e.index)}"></span>${label}` +
      `<button type="button" class="view" tabindex="-1" aria-label="${escapeHtml(t('viewButtonLabel', { name: e.shownName }))}">` +
      `${escapeHtml(t('viewButton'))}</button></td>` +
      `<td role="gridcell" class="num track" data-label="${trackLabel}">${e.track}</td>` +
      `<td role="gridcell" class="num sector" data-label="${sectorLabel}">${e.sector}</td>` +
      `<td role="gridcell" class="num size" data-label="${sizeLabel}">${formatNumber(e.size)}</td>` +
      `<td role="gridcell" class="${state}">${escapeHtml(stateText(disk, e))}</td></tr>`;
  }
  body.innerHTML = html;
  rows = [...body.children];
}

// Marks row `next` selected instead of row `previous` (either may be null).
export function markSelected(previous, next) {
  if (previous !== null) {
    rows[previous].classList.remove('selected');
    rows[previous].setAttribute('aria-selected', 'false');
  }
  if (next !== null) {
    rows[next].classList.add('selected');
    rows[next].setAttribute('aria-selected', 'true');
    makeCurrent(next);
  }
}

// The entry number of the row that has the focus, if one has.
export const focusedRow = () => document.activeElement?.closest?.('#listing tbody tr')?.dataset.index;

export const focusRow = (index) => rows[Number(index)]?.focus();

// A new disk's table starts its Tab stop at the first row.
export const resetTable = () => {
  current = 0;
};
