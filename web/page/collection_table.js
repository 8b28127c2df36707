// The collection's table: a row per disk as it comes (where it came from,
// its size, the answer and layout, files listed, saved and failed, sectors
// with read errors), the filters and the sorting by any column, and the
// keys and clicks that open a row's disk.
import { escapeHtml } from './disk.js';
import { formatNumber, t } from './language.js';
import { layoutText } from './layout_text.js';

const body = document.querySelector('#collection-table tbody');
const head = document.querySelector('#collection-table thead tr');
const filters = document.getElementById('collection-filter');
const more = document.getElementById('collection-more');

// Rows drawn at once; more come a page at a time, so that drawing the
// table never holds up the page.
const kPageRows = 100;
// The answers of the tool's disks, and of disks the page could not read.
const kToolAnswers = new Set(['tool', 'directoryMissing']);

// Each column: its text key and the value it sorts by.
const kColumns = [
  ['collNumber', (r) => r.order],
  ['collSource', (r) => r.label],
  ['collSize', (r) => r.size],
  ['collAnswer', (r) => answerText(r)],
  ['collListed', (r) => r.listed],
  ['collSaved', (r) => r.saved],
  ['collFailed', (r) => r.failed],
  ['collErrors', (r) => r.errorSectors],
];

export const isToolDisk = (r) => kToolAnswers.has(r.answer);
// A disk that needs a person's eyes: a failed file, a read error, a
// directory that could not be read whole, or anything but a disk.
// A raw sector image of another layout is a disk of another layout.
export const isOtherLayout = (r) => r.answer === 'otherLayout' || r.answer === 'rawOther';
export const needsAttention = (r) => r.failed > 0 || r.errorSectors > 0 || (r.answer !== 'tool' && !isOtherLayout(r));
const kFilters = {
  attention: needsAttention,
  tool: isToolDisk,
  other: isOtherLayout,
  all: () => true,
};

let rows = [];
let shown = [];
let limit = kPageRows;
let sortColumn = 0;
let sortDown = false;
let filter = 'all';

// The answer as the table and the report word it: for a disk, its answer
// and layout (a raw image's, by its size), and whether the page read a raw
// sector image as a D88 image.
export function answerText(r) {
  const words = `${t(`answer_${r.answer}`)}${r.raw ? t('collRaw') : ''}`;
  const layout = r.survey ?? r.layout;
  return layout ? `${words}${t('labelSeparator')}${layoutText(layout, false)}` : words;
}

export function sourceText(r) {
  return r.images > 1 ? t('collImageOf', { label: r.label, number: r.image + 1, count: r.images }) : r.label;
}

// The rows in the order and under the filter chosen.
function view() {
  const [, key] = kColumns[sortColumn];
  const picked = rows.filter(kFilters[filter]);
  picked.sort((a, b) => {
    const x = key(a);
    const y = key(b);
    const c = x < y ? -1 : x > y ? 1 : a.order - b.order;
    return sortDown ? -c : c;
  });
  return picked;
}

// A row; each number carries its column's name, which a narrow screen
// shows beside it. A path may break after each '/'.
function rowHtml(r, labels) {
  const cls = needsAttention(r) ? ' class="attention"' : '';
  const cell = (n, i) => `<td class="num" data-label="${labels[i]}">${n === null ? '' : formatNumber(n)}</td>`;
  return `<tr tabindex="0" data-id="${r.id}"${cls}>${cell(r.order + 1, 0)}` +
    `<td class="source">${escapeHtml(sourceText(r)).replace(/\//g, '/<wbr>')}</td>${cell(r.size, 2)}` +
    `<td class="answer">${escapeHtml(answerText(r))}</td>` +
    `${cell(r.listed, 4)}${cell(r.saved, 5)}${cell(r.failed, 6)}${cell(r.errorSectors, 7)}</tr>`;
}

// Draws the table as it stands.
export function drawTable() {
  shown = view();
  const labels = kColumns.map(([key]) => escapeHtml(t(key)));
  body.innerHTML = shown.slice(0, limit).map((r) => rowHtml(r, labels)).join('');
  more.hidden = shown.length <= limit;
  more.textContent = t('collMore', { shown: Math.min(limit, shown.length), count: shown.length });
  [...head.children].forEach((th, i) => {
    th.setAttribute('aria-sort', i === sortColumn ? (sortDown ? 'descending' : 'ascending') : 'none');
  });
}

// The table's headers and filters in the page's language.
export function writeHeads() {
  head.innerHTML = kColumns.map(([key], i) => `<th scope="col"><button type="button" data-column="${i}">` +
    `${escapeHtml(t(key))}</button></th>`).join('');
}

export function setRows(list) {
  rows = list;
  limit = kPageRows;
}

// The rows in the order the table shows them, filter and all.
export const shownRows = () => shown;

export const focusRowOf = (id) => body.querySelector(`tr[data-id="${id}"]`)?.focus();

// `onOpen(id)` is called for a row clicked, or chosen by Enter or Space.
export function initCollectionTable({ onOpen }) {
  writeHeads();
  head.addEventListener('click', (ev) => {
    const button = ev.target.closest('button[data-column]');
    if (!button) return;
    const column = Number(button.dataset.column);
    sortDown = column === sortColumn ? !sortDown : false;
    sortColumn = column;
    drawTable();
    head.querySelector(`button[data-column="${column}"]`).focus();
  });
  filters.addEventListener('change', () => {
    filter = filters.querySelector('input:checked').value;
    limit = kPageRows;
    drawTable();
  });
  more.addEventListener('click', () => {
    limit += kPageRows;
    drawTable();
  });
  body.addEventListener('click', (ev) => {
    const tr = ev.target.closest('tr');
    if (tr) onOpen(Number(tr.dataset.id));
  });
  body.addEventListener('keydown', (ev) => {
    if (!ev.target.matches('tr')) return;
    if (ev.key === 'Enter' || ev.key === ' ') {
      ev.preventDefault();
      onOpen(Number(ev.target.dataset.id));
    } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      (ev.key === 'ArrowDown' ? ev.target.nextElementSibling : ev.target.previousElementSibling)?.focus();
    }
  });
}
