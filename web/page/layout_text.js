// A disk's layout as people name it: "2D · 40 cylinders × 2 sides · 16
// sectors of 256 bytes", from the survey's facts, for the facts line and
// the image control.
import { t } from './language.js';

const kMediaTypes = new Map([[0x00, '2D'], [0x10, '2DD'], [0x20, '2HD'], [0x30, '1D']]);
// Shapes the full layout line names one by one; tracks of further shapes are
// counted.
const kShapesNamed = 6;
// Runs of tracks named one by one; more are counted.
const kRunsNamed = 4;

// The media type's name, or undefined for another byte.
export const mediaType = (media) => kMediaTypes.get(media);

// How the page names a media type: 2D, 2DD, 2HD, else its byte.
export const mediaName = (media) => kMediaTypes.get(media) ?? `0x${media.toString(16).padStart(2, '0')}`;

// A track's records by size: "16 sectors of 256 bytes and 1 sector of
// 8,192 bytes".
function shapeText(shape, capped = false) {
  if (!shape) return t('layoutNoSectors');
  const parts = shape.groups.map(([length, count]) => t(count === 1 ? 'layoutSectorOne' : 'layoutSectors', { count, length }));
  if (shape.other) parts.push(t('layoutOtherSizes', { count: shape.other }));
  const text = parts.join(t('layoutAnd'));
  return capped ? t('layoutAtLeast', { shape: text }) : text;
}

// Tracks by number, runs of neighbours as one range; many runs are counted.
function tracksText(tracks) {
  const runs = [];
  for (let i = 0; i < tracks.length;) {
    let j = i;
    while (j + 1 < tracks.length && tracks[j + 1] === tracks[j] + 1) ++j;
    runs.push([tracks[i], tracks[j]]);
    i = j + 1;
  }
  if (runs.length > kRunsNamed) return t('layoutTracksCount', { count: tracks.length });
  return runs.map(([a, b]) => (a === b ? t('layoutTrack', { track: a, cylinder: a >> 1, head: a & 1 })
    : t('layoutTrackRange', { first: a, last: b }))).join(t('listSeparator'));
}

// The layout as people name it: media type, cylinders, sides and the
// sectors most tracks hold; `full` adds the tracks that differ, by shape,
// and the empty tracks. `capped`: the common shape was counted from walks
// cut short, so its tracks hold at least that.
export function layoutText(s, full, capped = false) {
  const head = [mediaName(s.media)];
  if (!s.common) return [...head, t('layoutNoTracks')].join(t('layoutSeparator'));
  head.push(t('layoutGeometry', {
    cylinders: t(s.cylinders === 1 ? 'layoutCylinderOne' : 'layoutCylinders', { count: s.cylinders }),
    sides: t(s.sides === 2 ? 'layoutTwoSides' : 'layoutOneSide'),
  }), shapeText(s.common, capped));
  const parts = [head.join(t('layoutSeparator'))];
  if (full) {
    const byShape = new Map();
    for (let track = 0; track < s.tracks; ++track) {
      const shape = s.shapes[track];
      if (shape >= 0 && shape !== s.commonTrack) {
        if (!byShape.has(shape)) byShape.set(shape, []);
        byShape.get(shape).push(track);
      }
    }
    const shapes = [...byShape.entries()];
    for (const [shape, tracks] of shapes.slice(0, kShapesNamed)) {
      parts.push(t('layoutTrackShape', { tracks: tracksText(tracks), shape: shapeText(s.trackShapes[shape]) }));
    }
    const more = shapes.slice(kShapesNamed).reduce((n, [, tracks]) => n + tracks.length, 0);
    if (more) parts.push(t('layoutMoreTracks', { count: more }));
  }
  if (s.emptyTracks) parts.push(t(s.emptyTracks === 1 ? 'layoutEmptyOne' : 'layoutEmpty', { count: s.emptyTracks }));
  return parts.join(t('layoutPartSeparator'));
}
