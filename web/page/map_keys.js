// Where the keyboard leads on the sector map. A cell is { head, col, i }:
// its side, its column and its place in the column; `sides` holds each
// side's columns, each { track, cells } with the cells placed (y, h).

// The first cell of the map, where the keyboard starts.
export function firstCell(sides) {
  for (let head = 0; head < sides.length; ++head) {
    const columns = sides[head];
    for (let col = 0; col < columns.length; ++col) if (columns[col].cells.length) return { head, col, i: 0 };
  }
  return null;
}

// The cell an arrow key leads to from `at`: up and down within a column and
// on from side 0 to the same cylinder's side 1; left and right to the cell
// of the neighbouring column at the same height; Home and End to the first
// and last columns. Null for any other key.
export function moveCell(sides, at, key) {
  const { head, col, i } = at;
  const cells = sides[head][col].cells;
  const level = (h, c) => {
    const column = sides[h][c]?.cells;
    if (!column?.length) return null;
    const mid = cells[i].y + cells[i].h / 2;
    let best = 0;
    column.forEach((cell, k) => {
      if (Math.abs(cell.y + cell.h / 2 - mid) < Math.abs(column[best].y + column[best].h / 2 - mid)) best = k;
    });
    return { head: h, col: c, i: best };
  };
  switch (key) {
    case 'ArrowDown':
      if (i + 1 < cells.length) return { head, col, i: i + 1 };
      return head === 0 && sides[1][col]?.cells.length ? { head: 1, col, i: 0 } : at;
    case 'ArrowUp':
      if (i > 0) return { head, col, i: i - 1 };
      return head === 1 && sides[0][col]?.cells.length ? { head: 0, col, i: sides[0][col].cells.length - 1 } : at;
    case 'ArrowRight': return level(head, col + 1) ?? at;
    case 'ArrowLeft': return level(head, col - 1) ?? at;
    case 'Home': return level(head, 0) ?? at;
    case 'End': return level(head, sides[head].length - 1) ?? at;
    default: return null;
  }
}

// Control with Home or End leads to the first or the last cell of the map.
export function jumpCell(sides, key) {
  if (key === 'Home') return firstCell(sides);
  if (key !== 'End') return null;
  for (let head = sides.length - 1; head >= 0; --head) {
    const columns = sides[head];
    for (let col = columns.length - 1; col >= 0; --col) {
      if (columns[col].cells.length) return { head, col, i: columns[col].cells.length - 1 };
    }
  }
  return null;
}
