// The tool's program in the worker: the module compiled to WebAssembly,
// with what it writes to its streams caught byte by byte, and the
// in-memory file system where the image lies and the tool writes FILE.
/* global createD88Web */
import { emptyArena, useArena } from './file_arena.js';

// The image's name in the in-memory file system; the tool writes FILE beside it.
export const kImagePath = '/disk.d88';
export const kOutputPath = '/FILE';
// The page hears how many listing lines there are so far at most this
// often, in milliseconds.
const kProgressMs = 50;

// What the tool writes to its streams, byte by byte, and where in the
// standard output each line of standard error began, with its bytes: the
// tool flushes its listing line before it reports that entry's failure, or
// that its file holds a sector read with an error.
const streams = { out: [], errLinesAt: [], errLines: [], lines: 0, run: 0 };
let errAtLineStart = true;
let lastProgress = 0;

export const modulePromise = createD88Web({
  preRun: [(m) => {
    m.FS.init(() => null, (b) => {
      streams.out.push(b & 0xff);
      // Each listing line ends with a newline: the page shows how many so far.
      if ((b & 0xff) === 10) {
        streams.lines += 1;
        const now = performance.now();
        if (now - lastProgress >= kProgressMs) {
          lastProgress = now;
          postMessage({ type: 'progress', run: streams.run, count: streams.lines });
        }
      }
    }, (b) => {
      if (errAtLineStart) {
        streams.errLinesAt.push(streams.out.length);
        streams.errLines.push([]);
      }
      streams.errLines[streams.errLines.length - 1].push(b & 0xff);
      errAtLineStart = (b & 0xff) === 10;
    });
  }],
  postRun: [(m) => useArena(m.FS)],
});

// Empties the streams for run number `run`; returns them, to be read once
// the run is over.
export function catchStreams(run) {
  streams.out = [];
  streams.errLinesAt = [];
  streams.errLines = [];
  streams.lines = 0;
  streams.run = run;
  errAtLineStart = true;
  return streams;
}

// The streams of the last run, once it is over.
export const caughtStreams = () => streams;

// Takes away the last run's image and FILE, and with them every file that
// held part of the arena.
export function removeOutput(FS) {
  if (FS.analyzePath(kOutputPath).exists) {
    for (const name of FS.readdir(kOutputPath)) {
      if (name !== '.' && name !== '..') FS.unlink(`${kOutputPath}/${name}`);
    }
    FS.rmdir(kOutputPath);
  }
  if (FS.analyzePath(kImagePath).exists) FS.unlink(kImagePath);
  emptyArena();
}
