// Where the files a run writes keep their bytes in the in-memory file
// system: in one arena the worker keeps from run to run, emptied when the
// run's FILE is taken away, rather than in new memory of their own. Each
// file of its own costs the browser's process a mapping to make and,
// later, one to take down on every thread: with several workers at once
// that cost more than the tool's whole run. The files hold the same bytes
// either way; a file that does not fit, or that is written to again past
// its end, gets memory of its own as before.

// Enough for every file of a full 2HD disk.
const kArenaBytes = 2 * 1024 * 1024;

let arena = null;
let used = 0;

// Has the in-memory file system `FS` put the first write of each new file
// into the arena where it fits. Files written with `canOwn` (the image)
// keep the memory they are given.
export function useArena(FS) {
  const probe = '/.arena-probe';
  FS.writeFile(probe, new Uint8Array(0));
  // Every file of the file system shares these operations.
  const ops = FS.lookupPath(probe).node.stream_ops;
  FS.unlink(probe);
  const { write } = ops;
  ops.write = function writeIntoArena(stream, buffer, offset, length, position, canOwn) {
    const { node } = stream;
    if (canOwn || length <= 0 || position !== 0 || node.usedBytes !== 0 || !buffer.subarray) {
      return write.call(this, stream, buffer, offset, length, position, canOwn);
    }
    arena ??= new Uint8Array(kArenaBytes);
    if (used + length > arena.length) return write.call(this, stream, buffer, offset, length, position, canOwn);
    node.timestamp = Date.now();
    node.contents = arena.subarray(used, used + length);
    node.contents.set(buffer.subarray(offset, offset + length));
    node.usedBytes = length;
    used += length;
    return length;
  };
}

// Empties the arena: no file holds any of it any longer.
export function emptyArena() {
  used = 0;
}
