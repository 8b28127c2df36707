// The sector map's scale: cylinder numbers every 10 above the map, each
// side's name and sector (or record) numbers beside its canvas, kept in view
// while the map scrolls sideways (style.css), and the hint that shows while
// the map is wider than its room.
import { kOtherLayout } from './disk.js';
import { t } from './language.js';
import { kColumnPitch } from './map_cells.js';

const region = document.getElementById('map');
const scrollHint = document.getElementById('map-scroll-hint');

// Cylinders between two numbers of the ruler, and records between two of
// the side's numbers (after the first).
const kCylinderStep = 10;
const kRecordStep = 5;

// The ruler's element, made with the map's frame.
let ruler = null;

// A span of `text` and class `name`, placed by its style (the page's
// policy allows no style attributes in markup, only styles set by script).
function placed(name, text, side, offset) {
  const span = document.createElement('span');
  if (name) span.className = name;
  span.textContent = text;
  span.style[side] = `${offset}px`;
  return span;
}

// The ruler's markup, put before the sides when the map's frame is made.
export const rulerHtml = () => '<div class="ruler" aria-hidden="true"><span class="axis"></span><div class="ticks"></div></div>';

// The scale's words in the page's language, and the ruler, empty, for the
// disk about to be drawn.
export function beginScale() {
  ruler = region.querySelector('.ruler');
  ruler.querySelector('.axis').textContent = t('mapCylinders');
  ruler.querySelector('.ticks').textContent = '';
}

// The numbers for side `head`, drawn as `columns` ({ track, cells }): the
// ruler's cylinders from side 0, which has the most columns, and the
// side's numbers from its first column of the disk's common shape, else
// its first column with cells.
export function showSideScale(disk, head, columns, labels) {
  if (head === 0) {
    const ticks = ruler.querySelector('.ticks');
    const spans = [];
    for (let col = 0; col < columns.length; col += kCylinderStep) spans.push(placed('', String(col), 'left', col * kColumnPitch));
    ticks.style.width = `${Math.max(0, columns.length * kColumnPitch - 1)}px`;
    ticks.replaceChildren(...spans);
  }
  const common = disk.survey.common?.count;
  const column = columns.find((c) => c.cells.length === common && c.cells.every((cell) => cell.more === undefined)) ??
    columns.find((c) => c.cells.length);
  const tool = disk.survey.answer !== kOtherLayout;
  labels.innerHTML = `<span class="side-name">${t('side', { head })}</span>` +
    `<span class="axis">${t(tool ? 'mapSectors' : 'mapRecords')}</span>`;
  (column?.cells ?? []).forEach((cell, i) => {
    const number = tool && cell.r !== undefined ? cell.r : i + 1;
    if (cell.more !== undefined || !(i === 0 || number % kRecordStep === 0)) return;
    labels.append(placed('tick', String(number), 'top', cell.y + cell.h / 2));
  });
}

// Shows the hint while the map is wider than its room.
export function updateScrollHint() {
  scrollHint.hidden = region.scrollWidth <= region.clientWidth + 1;
}
