// The sector map: a canvas for each side, a column for each track, drawn a
// side per step, with its scale; pointing at a cell rings it and names it in
// the line under the map, a click selects its file, and the map takes the
// focus, where the keys move a ring from cell to cell and the same line
// says what each holds. The legend shows only the kinds this map holds.
import { kSlotsPerTrack, mapTracks } from './disk.js';
import { t } from './language.js';
import {
  describeCell, kCellWidth, kColumnPitch, kColumnPixels, kSides, kindsOf, placeCells, trackCells,
} from './map_cells.js';
import { contextOf, drawCell, drawLegend, mapColours, sizeCanvas } from './map_draw.js';
import { firstCell, jumpCell, moveCell } from './map_keys.js';
import { beginScale, rulerHtml, showSideScale, updateScrollHint } from './map_scale.js';

const region = document.getElementById('map');
const cellLine = document.getElementById('map-cell');
const legendItems = [...document.querySelectorAll('#legend li')];

// The disk shown ({ disk, selected }), its canvases and each side's columns
// ({ track, cells }), the keyboard's cell and the pointer's ({ head, col, i }).
let view = null;
let map = null;
let cursor = null;
let hover = null;
// The frame a drawing of the pointer's ring waits for, if any.
let hoverFrame = 0;

const cellOf = ({ head, col, i }) => map.sides[head][col].cells[i];
const sameCell = (a, b) => a === b || (a && b && a.head === b.head && a.col === b.col && a.i === b.i);

// Says what the pointer's cell holds, else the keyboard's while the map
// has the focus, in the line under the map, which is read out as it
// changes.
function speakCell() {
  const at = hover ?? (document.activeElement === region ? cursor : null);
  cellLine.textContent = at ? describeCell(view.disk, cellOf(at)) : '';
}

// What a drawing of the map needs besides its cells: the device's pixel
// ratio, the colours, and the selected file's slots.
function mapLooks() {
  const { disk, selected } = view;
  const marked = new Uint8Array(disk.tracks * kSlotsPerTrack);
  if (selected !== null) for (const s of disk.entries[selected].run) marked[s] = 1;
  return { scale: window.devicePixelRatio || 1, colours: mapColours(region), marked };
}

// A ring of the accent colour around cell `at` of side `head`'s canvas.
function ringCell(ctx, colours, scale, at) {
  const c = map.sides[at.head][at.col].cells[at.i];
  const b = Math.round(2 * scale);
  const x = Math.round((at.col * kColumnPitch - 1) * scale);
  const y = Math.round((c.y - 1) * scale);
  ctx.strokeStyle = colours.get('--accent');
  ctx.lineWidth = b;
  ctx.strokeRect(x + b / 2, y + b / 2, Math.round((kCellWidth + 2) * scale) - b, Math.round((c.h + 2) * scale) - b);
}

// Draws side `head` of the map as it stands: the selected file's cells
// outlined and the rest dimmed, the pointer's cell ringed, and the
// keyboard's cell ringed while the map has the focus.
function drawSide(head, { scale, colours, marked }) {
  const { selected } = view;
  const columns = map.sides[head];
  let height = kColumnPixels - 1;
  for (const { cells } of columns) if (cells.length) height = Math.max(height, cells.at(-1).y + cells.at(-1).h);
  const ctx = sizeCanvas(map.canvases[head], Math.max(1, columns.length * kColumnPitch - 1), height, scale);
  columns.forEach(({ cells }, at) => {
    for (const c of cells) {
      const box = { x: at * kColumnPitch, y: c.y, w: kCellWidth, h: c.h };
      drawCell(ctx, colours, scale, c.kind, c.owner >= 0 ? colours.entry(c.owner) : null, box,
        { dim: selected !== null && !marked[c.slot], marked: c.slot >= 0 && marked[c.slot] === 1, mark: c.mark });
    }
  });
  if (hover?.head === head) ringCell(ctx, colours, scale, hover);
  if (cursor?.head === head && document.activeElement === region) ringCell(ctx, colours, scale, cursor);
}

// Draws both sides of the map as they stand: after a selection, a move of
// the keyboard's or the pointer's cell, or a change of colour scheme or
// pixel ratio.
export function drawMap() {
  if (!map) return;
  cancelAnimationFrame(hoverFrame);
  hoverFrame = 0;
  const looks = mapLooks();
  for (let head = 0; head < kSides; ++head) drawSide(head, looks);
}

// Builds the map's frame for `shown`: the ruler and a labelled canvas for
// each side, with no cells yet. The canvases are made once and kept from
// disk to disk: a new canvas costs its engine a new drawing surface, a few
// milliseconds on every drop. The same disk drawn again (another language)
// keeps the keyboard's cell.
export function showMapFrame(shown) {
  if (shown !== view) cursor = null;
  hover = null;
  view = shown;
  if (!region.querySelector('canvas')) {
    region.innerHTML = rulerHtml() + [0, 1].map((head) =>
      `<div class="side"><div class="labels" aria-hidden="true"></div><canvas data-head="${head}" role="img"></canvas></div>`).join('');
  }
  beginScale();
  const canvases = [...region.querySelectorAll('canvas')];
  canvases.forEach((canvas, head) => {
    // Nothing of the last disk's map stays in sight while the next waits.
    contextOf(canvas).clearRect(0, 0, canvas.width, canvas.height);
    canvas.previousElementSibling.textContent = '';
    canvas.setAttribute('aria-label', t('sideLabel', { head }));
  });
  map = { canvases, sides: [[], []] };
}

// Lays out the cells of side `head`'s tracks and draws that side with its
// numbers: a step of its own for each side, as a crafted disk's side alone
// may take the engine 10 to 30 ms. The keyboard's cell is spoken, and the
// legend and the hint written, once both are drawn.
export function showSide(head) {
  const tracks = mapTracks(view.disk);
  const columns = map.sides[head];
  for (let track = head; track < tracks; track += 2) {
    const cells = trackCells(view.disk, track);
    placeCells(cells);
    columns.push({ track, cells });
  }
  if (document.activeElement === region) cursor ??= firstCell(map.sides);
  drawSide(head, mapLooks());
  showSideScale(view.disk, head, columns, map.canvases[head].previousElementSibling);
  if (head === kSides - 1) {
    speakCell();
    const kinds = kindsOf(map.sides);
    for (const li of legendItems) li.hidden = !kinds.has(li.dataset.legend);
    updateScrollHint();
  }
}

// The cell at (x, y) CSS pixels of side `head`'s canvas, as { head, col, i },
// or null between cells.
function cellAt(head, x, y) {
  const columns = map.sides[head];
  const col = Math.floor(x / kColumnPitch);
  if (col < 0 || col >= columns.length || x - col * kColumnPitch >= kCellWidth) return null;
  const i = columns[col].cells.findIndex((c) => y >= c.y && y < c.y + c.h);
  return i < 0 ? null : { head, col, i };
}

// The cell under a pointer event on the map, or null.
function pointedCell(ev) {
  const canvas = ev.target.closest?.('#map canvas');
  if (!map || !canvas) return null;
  const box = canvas.getBoundingClientRect();
  return cellAt(Number(canvas.dataset.head), ev.clientX - box.left, ev.clientY - box.top);
}

// Scrolls the map so that the keyboard's cell is in view, beside the
// side's numbers, which stay in view.
function showCursor() {
  const { head, col } = cursor;
  const box = region.getBoundingClientRect();
  const labels = map.canvases[head].previousElementSibling.getBoundingClientRect();
  const left = map.canvases[head].getBoundingClientRect().left + col * kColumnPitch;
  const margin = 2 * kColumnPitch;
  if (left - margin < labels.right) region.scrollLeft -= labels.right - left + margin;
  else if (left + kCellWidth + margin > box.right) region.scrollLeft += left + kCellWidth + margin - box.right;
}

// Draws the map again as it stands, with the legend.
function redrawMap() {
  drawLegend(region);
  drawMap();
}

// The pointer's cell is now `at` (null: none): its ring is drawn at the
// next frame, however many moves come before it, and the line follows.
function pointAt(at) {
  if (sameCell(at, hover)) return;
  hover = at;
  speakCell();
  if (!hoverFrame) hoverFrame = requestAnimationFrame(() => drawMap());
}

// `onSelect(index)` is called for the file of a cell clicked or chosen by
// key.
export function initMap({ onSelect }) {
  // A cell pointed at is ringed and shows what it holds; one clicked
  // selects its file and becomes the keyboard's cell.
  region.addEventListener('mousemove', (ev) => {
    if (!map) return;
    const at = pointedCell(ev);
    const words = at ? describeCell(view.disk, cellOf(at)) : '';
    if (ev.target.title !== words) ev.target.title = words;
    pointAt(at);
  });
  region.addEventListener('mouseleave', () => {
    if (!map || !hover) return;
    hover = null;
    speakCell();
    drawMap();
  });
  region.addEventListener('click', (ev) => {
    const at = pointedCell(ev);
    if (!at) return;
    cursor = at;
    speakCell();
    const { owner } = cellOf(at);
    if (owner >= 0) onSelect(owner);
    else drawMap();
  });
  // By keyboard, the arrow keys move over the cells, each cell's words read
  // out as it is reached, and Enter or Space selects its file.
  region.addEventListener('focus', () => {
    if (!map) return;
    cursor ??= firstCell(map.sides);
    drawMap();
    speakCell();
  });
  region.addEventListener('blur', () => {
    drawMap();
    speakCell();
  });
  region.addEventListener('keydown', (ev) => {
    if (!map || !cursor || ev.altKey || ev.metaKey) return;
    if (ev.key === 'Enter' || ev.key === ' ') {
      ev.preventDefault();
      const { owner } = cellOf(cursor);
      if (owner >= 0) onSelect(owner);
      return;
    }
    const next = ev.ctrlKey ? jumpCell(map.sides, ev.key) : moveCell(map.sides, cursor, ev.key);
    if (!next) return;
    ev.preventDefault();
    cursor = next;
    hover = null;
    drawMap();
    showCursor();
    speakCell();
  });
  // The map follows the colour scheme and the pixel ratio: a window moved to
  // another screen, or a zoom; the hint follows the window's width.
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redrawMap);
  const watchPixelRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      redrawMap();
      watchPixelRatio();
    }, { once: true });
  };
  watchPixelRatio();
  window.addEventListener('resize', () => {
    if (map) updateScrollHint();
  });
  drawLegend(region);
}
