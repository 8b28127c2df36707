// The table of a disk's entries: a row for each entry the page lists, with
// its name (a button that saves the file), its start, size and state, and
// the keys and clicks that select a row or save its file.
import { escapeHtml, listedEntries, statusesText, warned } from './disk.js';
import { formatNumber, t } from './language.js';

const body = document.querySelector('#listing tbody');
// The texts for the module's failure reasons, by number.
const kReasons = new Map([[1, 'reasonSector'], [2, 'reasonTooLarge'], [3, 'reasonName']]);

// The rows of the table shown, by entry number.
let rows = [];

// The class that gives entry `index` its hue (style.css).
const hueClass = (index) => `h${index}`;

function stateText(disk, e) {
  if (e.failed) return t('failed', { reason: t(kReasons.get(e.reason) ?? 'reasonUnknown') });
  if (e.replacedBy !== undefined) return t('replaced', { number: e.replacedBy + 1 });
  if (warned(e)) return t('writtenWithErrors', { sectors: statusesText(disk, e.errorSlots).join(t('listSeparator')) });
  return t('written');
}

// `onSelect(index)` is called for a row clicked or chosen by key,
// `onSave(index)` for a click on its file's name, and `onView(index)` for
// its View button. The table body handles the clicks and keys of every row.
export function initTable({ onSelect, onSave, onView }) {
  body.addEventListener('click', (ev) => {
    const tr = ev.target.closest('tr');
    if (!tr) return;
    const index = Number(tr.dataset.index);
    // Saving or viewing a file leaves the selection as it is.
    if (ev.target.closest('button.save')) onSave(index);
    else if (ev.target.closest('button.view')) onView(index);
    else onSelect(index);
  });
  body.addEventListener('keydown', (ev) => {
    if (!ev.target.matches('tr')) return;
    const index = Number(ev.target.dataset.index);
    if (ev.key === 'Enter' || ev.key === ' ') {
      ev.preventDefault();
      onSelect(index);
    } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      rows[index + (ev.key === 'ArrowDown' ? 1 : -1)]?.focus();
    }
  });
}

// The table of `view` ({ disk, selected }), built as one string.
export function showTable({ disk, selected }) {
  let html = '';
  for (const e of listedEntries(disk)) {
    const name = escapeHtml(e.shownName);
    const label = e.saved
      ? `<button type="button" class="save" title="${escapeHtml(t('saveFile', { name: e.shownName }))}">${name}</button>`
      : `<span>${name}</span>`;
    const chosen = selected === e.index;
    html += `<tr tabindex="0" data-index="${e.index}" aria-selected="${chosen}"${chosen ? ' class="selected"' : ''}>` +
      `<td class="num">${e.index + 1}</td>` +
      `<td class="name"><span class="swatch ${hueClass(e.index)}"></span>${label}` +
      `<button type="button" class="view" aria-label="${escapeHtml(t('viewButtonLabel', { name: e.shownName }))}">` +
      `${escapeHtml(t('viewButton'))}</button></td>` +
      `<td class="num">${e.track}</td><td class="num">${e.sector}</td><td class="num">${e.sizeHex}</td>` +
      `<td class="num">${formatNumber(e.size)}</td>` +
      `<td class="${e.failed ? 'state failed' : warned(e) ? 'state warn' : 'state'}">${escapeHtml(stateText(disk, e))}</td></tr>`;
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
  }
}

// The entry number of the row that has the focus, if one has.
export const focusedRow = () => document.activeElement?.closest?.('#listing tbody tr')?.dataset.index;

export const focusRow = (index) => rows[Number(index)]?.focus();
