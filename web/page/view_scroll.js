// A long list of rows in a scrolling box that draws only the rows in sight:
// a spacer as tall as every row together, and one block of the rows around
// the visible ones, placed where they belong. A file of a million rows costs
// the page no more than one of fifty. Beyond what an engine lays out, the
// spacer stops at kMaxPixels and the box's scroll position maps to a row in
// proportion.
const kMaxPixels = 8000000;
// Rows are drawn in blocks of this many, with a block more on either side
// of those in sight, so that a short scroll, or a selection dragged over a
// few rows, keeps the rows drawn.
const kBlock = 32;

// Makes `box` (a scrolling element) a view of rows. show() gives it `count`
// rows, drawn by html(first, last), which returns the rows' HTML: one
// element a row, all of the same height.
export function makeScroller(box) {
  const spacer = document.createElement('div');
  const block = document.createElement('div');
  spacer.className = 'spacer';
  block.className = 'rows';
  box.replaceChildren(spacer, block);
  let count = 0;
  let html = null;
  let rowHeight = 0;
  let drawn = [0, 0];
  let worst = 0;

  const height = () => Math.min(count * rowHeight, kMaxPixels);
  // The row at the top of the box, with its fraction.
  function topRow() {
    const room = height() - box.clientHeight;
    const rows = count - box.clientHeight / rowHeight;
    return room > 0 && rows > 0 ? (box.scrollTop / room) * rows : 0;
  }

  function place() {
    if (!count) return;
    const top = topRow();
    const first = Math.max(0, (Math.floor(top / kBlock) - 1) * kBlock);
    const last = Math.min(count, (Math.ceil((top + box.clientHeight / rowHeight) / kBlock) + 1) * kBlock);
    if (first < drawn[0] || last > drawn[1]) {
      const started = performance.now();
      block.innerHTML = html(first, last);
      drawn = [first, last];
      worst = Math.max(worst, performance.now() - started);
      // The benchmark reads how long drawing the rows took at worst.
      box.dataset.drawWorst = worst.toFixed(2);
    }
    block.style.transform = `translateY(${Math.round(box.scrollTop - (top - drawn[0]) * rowHeight)}px)`;
  }

  box.addEventListener('scroll', place);
  return {
    // Shows `rows` rows drawn by `draw`, from the top.
    show(rows, draw) {
      count = rows;
      html = draw;
      worst = 0;
      block.style.transform = '';
      block.innerHTML = rows ? draw(0, 1) : '';
      rowHeight = block.firstElementChild?.getBoundingClientRect().height || 1;
      drawn = [0, 0];
      spacer.style.height = `${height()}px`;
      box.scrollTop = 0;
      box.scrollLeft = 0;
      place();
    },
    // Scrolls so that row `row` is at the top.
    scrollToRow(row) {
      const room = height() - box.clientHeight;
      const rows = count - box.clientHeight / rowHeight;
      box.scrollTop = rows > 0 ? (Math.min(row, rows) / rows) * room : 0;
      place();
    },
    // Draws no row: the view is closed.
    clear() {
      count = 0;
      drawn = [0, 0];
      block.replaceChildren();
    },
    // Draws again the rows in sight, as after a change of language.
    redraw() {
      drawn = [0, 0];
      place();
    },
    // The rows drawn now, as [first, last).
    drawnRows: () => [...drawn],
  };
}
