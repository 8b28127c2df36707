// How the sector map is drawn: each kind of cell's fill and mark, the marks
// themselves, the marks for what the dump recorded, the colours from the
// style sheet, a cell in its box, and the legend's cells, drawn by the same
// code.

// How each kind of cell is drawn: its fill, a custom property of style.css
// (an entry's fill is its hue), and a mark over it in its own colour, so that
// kinds differ by more than colour. A new kind is one more row here, with its
// words in describeCell (map_cells.js) and an entry in the legend.
const kCellLooks = {
  entry: { fill: null, mark: null },
  dir: { fill: '--map-dir', mark: 'hatch', markColour: '--map-dir-mark' },
  unused: { fill: '--map-unused', mark: null },
  unknown: { fill: '--map-unused', mark: 'dots', markColour: '--map-unknown-mark' },
  other: { fill: '--map-other', mark: 'dot', markColour: '--map-mark' },
  more: { fill: '--map-other', mark: 'rules', markColour: '--map-mark' },
  missing: { fill: '--bad', mark: 'cross', markColour: '--map-mark' },
  short: { fill: '--bad', mark: 'half', markColour: '--map-mark' },
};
// Kinds a selection never dims: damage stays in sight.
const kUndimmed = new Set(['missing', 'short']);

// Strokes the lines `trace` adds to the path, `width` device pixels wide,
// clipped to the box (x, y, w, h).
function strokeInside(ctx, x, y, w, h, width, trace) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
  ctx.lineWidth = width;
  ctx.beginPath();
  trace();
  ctx.stroke();
  ctx.restore();
}

// The marks, each drawn inside the cell's box (x, y, w, h, in device
// pixels) at `scale` device pixels to the CSS pixel.
const kMarks = {
  // Diagonal stripes, 4 pixels apart.
  hatch(ctx, x, y, w, h, scale) {
    strokeInside(ctx, x, y, w, h, 1.4 * scale, () => {
      for (let k = -h; k < w; k += 4 * scale) {
        ctx.moveTo(x + k, y + h);
        ctx.lineTo(x + k + h, y);
      }
    });
  },
  // Lines across, every third pixel.
  rules(ctx, x, y, w, h, scale) {
    for (let k = 2 * scale; k < h; k += 3 * scale) ctx.fillRect(x, y + Math.round(k), w, Math.max(1, Math.round(scale)));
  },
  // A cross from corner to corner.
  cross(ctx, x, y, w, h, scale) {
    if (h < 3 * scale) return;
    strokeInside(ctx, x, y, w, h, 1.5 * scale, () => {
      ctx.moveTo(x, y);
      ctx.lineTo(x + w, y + h);
      ctx.moveTo(x + w, y);
      ctx.lineTo(x, y + h);
    });
  },
  // The upper half emptied, inside a border of the fill: a sector cut short.
  half(ctx, x, y, w, h, scale) {
    const b = Math.max(1, Math.round(scale));
    if (h <= 2 * b) return;
    ctx.fillRect(x + b, y + b, w - 2 * b, Math.round(h / 2) - b);
  },
  // Dots a pixel wide, three pixels apart on every third row: not known.
  dots(ctx, x, y, w, h, scale) {
    const d = Math.max(1, Math.round(scale));
    for (let j = Math.round(scale); j < h; j += Math.round(3 * scale)) {
      for (let i = Math.round(scale); i < w; i += Math.round(3 * scale)) ctx.fillRect(x + i, y + j, d, d);
    }
  },
  // A dot in the middle.
  dot(ctx, x, y, w, h, scale) {
    const d = Math.round(3 * scale);
    if (h < d + 2 * scale) return;
    ctx.fillRect(x + Math.round((w - d) / 2), y + Math.round((h - d) / 2), d, d);
  },
};

// What the dump recorded of a cell's record (the module's status classes):
// read with an error, or no data at all.
export const kMarkError = 1;
export const kMarkNoData = 2;

// Entry `index`'s hue, in degrees: the golden ratio spreads the entries over
// 40° to 300°, so that neighbouring entries differ and none comes near the
// red of damage (style.css's .h0 to .h63 hold the same hues).
export const entryHue = (index) => Math.round(40 + ((index * 0.6180339887) % 1) * 260);

// The relative luminance of an sRGB colour given as #rrggbb.
function luminance(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The colours of the map, read from style.css's custom properties when a
// drawing starts: they follow the colour scheme. `ink(fill)` is black or
// white, whichever stands out more against `fill`: at least 4.5:1 whatever
// the fill, as the marks for what the dump recorded must stand out on every
// cell.
export function mapColours(element) {
  const style = getComputedStyle(element);
  const cache = new Map();
  const get = (name) => {
    if (!cache.has(name)) cache.set(name, style.getPropertyValue(name).trim());
    return cache.get(name);
  };
  // Each entry's colour, written once a drawing.
  const entries = new Map();
  const entry = (index) => {
    if (!entries.has(index)) {
      entries.set(index, `hsl(${entryHue(index)}, ${get('--map-entry-saturation')}, ${get('--map-entry-lightness')})`);
    }
    return entries.get(index);
  };
  const probe = document.createElement('canvas').getContext('2d');
  const inks = new Map();
  const ink = (fill) => {
    if (!inks.has(fill)) {
      // The context writes any opaque colour it is given as #rrggbb.
      probe.fillStyle = fill;
      const l = luminance(probe.fillStyle);
      inks.set(fill, (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? '#000000' : '#ffffff');
    }
    return inks.get(fill);
  };
  return { get, entry, ink };
}

// The mark for what the dump recorded, over whatever else the cell shows
// and never dimmed: a ring in `ink` just inside a frame of the cell's own
// fill, so that the ring always meets the fill it stands out against; a
// cell too small for a ring is filled with the ink inside the frame. No data
// adds a stroke from corner to corner.
function drawRecordedMark(ctx, colours, scale, fill, mark, x, y, w, h) {
  const ink = colours.ink(fill);
  const f = Math.max(1, Math.round(scale));
  const r = Math.max(1, Math.round(2 * scale));
  ctx.fillStyle = fill;
  ctx.fillRect(x, y, w, Math.min(f, h));
  ctx.fillRect(x, y + h - Math.min(f, h), w, Math.min(f, h));
  ctx.fillRect(x, y, Math.min(f, w), h);
  ctx.fillRect(x + w - Math.min(f, w), y, Math.min(f, w), h);
  ctx.fillStyle = ink;
  const [ix, iy, iw, ih] = [x + f, y + f, w - 2 * f, h - 2 * f];
  if (iw <= 0 || ih <= 0) {
    ctx.fillRect(x, y, w, h);
    return;
  }
  if (iw <= 2 * r || ih <= 2 * r) {
    ctx.fillRect(ix, iy, iw, ih);
  } else {
    ctx.fillRect(ix, iy, iw, r);
    ctx.fillRect(ix, iy + ih - r, iw, r);
    ctx.fillRect(ix, iy, r, ih);
    ctx.fillRect(ix + iw - r, iy, r, ih);
  }
  if (mark === kMarkNoData && ih > 2 * r) {
    ctx.strokeStyle = ink;
    strokeInside(ctx, ix, iy, iw, ih, 1.5 * scale, () => {
      ctx.moveTo(ix, iy + ih);
      ctx.lineTo(ix + iw, iy);
    });
  }
}

// Draws a cell of `kind` in the box (x, y, w, h, CSS pixels), `fill` for an
// entry's cells; dimmed when another file is selected, outlined when its
// own is; `mark` for what the dump recorded of its record (kMarkError,
// kMarkNoData, or 0 for nothing).
export function drawCell(ctx, colours, scale, kind, fill, box, { dim = false, marked = false, mark = 0 } = {}) {
  const look = kCellLooks[kind];
  const x = Math.round(box.x * scale);
  const y = Math.round(box.y * scale);
  const w = Math.round((box.x + box.w) * scale) - x;
  const h = Math.round((box.y + box.h) * scale) - y;
  ctx.globalAlpha = dim && !kUndimmed.has(kind) ? 0.35 : 1;
  const own = look.fill ? colours.get(look.fill) : fill;
  ctx.fillStyle = own;
  ctx.fillRect(x, y, w, h);
  if (look.mark) {
    const colour = colours.get(look.markColour);
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    kMarks[look.mark](ctx, x, y, w, h, scale);
  }
  ctx.globalAlpha = 1;
  if (mark) drawRecordedMark(ctx, colours, scale, own, mark, x, y, w, h);
  if (marked) {
    const b = Math.max(1, Math.round(1.5 * scale));
    ctx.fillStyle = colours.get('--map-selected');
    ctx.fillRect(x, y, w, Math.min(b, h));
    ctx.fillRect(x, y + h - Math.min(b, h), w, Math.min(b, h));
    ctx.fillRect(x, y, Math.min(b, w), h);
    ctx.fillRect(x + w - Math.min(b, w), y, Math.min(b, w), h);
  }
}

// A canvas's context, drawn into as each call comes: an engine may
// otherwise keep a map's thousands of calls and play them back as it paints
// the next frame, which in WebKit held the page's thread for 30 to 150 ms
// after the map was drawn. Asking to read the pixels often is how a page
// asks for that.
export const contextOf = (canvas) => canvas.getContext('2d', { willReadFrequently: true });

// Sizes a canvas to `width` × `height` CSS pixels and its context to the
// device's pixels.
export function sizeCanvas(canvas, width, height, scale) {
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  return contextOf(canvas);
}

// The legend's cells, drawn as the map draws them, in the colours of
// `element`'s style; a file's cells in the first file's hue.
export function drawLegend(element) {
  const scale = window.devicePixelRatio || 1;
  const colours = mapColours(element);
  const marks = { error: kMarkError, nodata: kMarkNoData };
  for (const canvas of document.querySelectorAll('#legend canvas')) {
    const ctx = sizeCanvas(canvas, 12, 12, scale);
    const { kind } = canvas.dataset;
    drawCell(ctx, colours, scale, kind, colours.entry(0), { x: 0, y: 0, w: 12, h: 12 },
      { marked: canvas.dataset.selected !== undefined, mark: marks[canvas.dataset.mark] ?? 0 });
  }
}
