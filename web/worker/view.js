// An entry's file for the page's view, as the tool's reader reads it: every
// sector of its run with its place, recorded status and the bytes it gave,
// and the bytes of the sectors that read whole, end to end. Nothing else
// crosses to the page: a sector that did not read whole sends no byte (a
// record that holds no data gives none, as the reader passes over it).
const kSectorSize = 512;

// What the page gets for entry `index` of the last run: { index, stepped,
// tracks, rs, statuses, got, bytes }, where bytes holds each sector that gave
// all its 512 bytes, in run order; stepped is -1 for an entry larger than
// the tool reads. Null when there is no such entry.
export function readEntry(mod, index) {
  const stepped = mod._d88web_read_entry(index);
  if (stepped === -2) return null;
  const heap = mod.HEAPU8;
  const count = Math.max(stepped, 0);
  const copy = (ptr, Type, n) => new Type(heap.buffer, ptr, n).slice();
  const view = {
    index, stepped,
    tracks: copy(mod._d88web_entry_tracks(), Uint8Array, count),
    rs: copy(mod._d88web_entry_rs(), Uint8Array, count),
    statuses: copy(mod._d88web_entry_statuses(), Uint8Array, count),
    got: copy(mod._d88web_entry_got(), Uint16Array, count),
  };
  const data = mod._d88web_entry_data();
  const whole = [];
  for (let i = 0; i < count; ++i) {
    if (view.got[i] === kSectorSize) whole.push(i);
  }
  if (whole.length === count) {
    view.bytes = heap.slice(data, data + count * kSectorSize);
  } else {
    view.bytes = new Uint8Array(whole.length * kSectorSize);
    whole.forEach((s, k) => view.bytes.set(heap.subarray(data + s * kSectorSize, data + (s + 1) * kSectorSize), k * kSectorSize));
  }
  return view;
}
