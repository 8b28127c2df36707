// Drawing in steps: the page draws a result a step at a time, each laid out
// as soon as it is drawn, and a task takes another step only while it is
// short, so that no task of the page's thread runs long.
//
// A drawing holds a token; a step that finds a newer drawing begun (a new
// image, Cancel, another language) stops there. Steps do not wait for
// frames: an engine may deliver the next frame late (WebKit under load took
// 100 ms and more), and a step already laid out costs the frame that follows
// no more. The next step waits behind a timer of 1 ms, not a message or a
// timer of 0: Chromium runs either of those ahead of the page's timers that
// fell due while the step ran, so a chain of steps would hold them all back
// until the last.

// A task takes the next step only while it, with the step's expected cost,
// stays within this many milliseconds.
const kTaskLimit = 25;

let drawing = 0;
// How long a unit of each kind of step's work took the last time.
const stepRates = new Map();

// Begins a drawing, which ends every drawing before it; returns its token.
export const beginDrawing = () => ++drawing;
// Ends the drawing under way, if any.
export const endDrawing = () => {
  drawing += 1;
};
export const isCurrent = (token) => token === drawing;

export const nextTask = () => new Promise((resolve) => {
  setTimeout(resolve, 1);
});

// Takes `steps` in order, each { kind, work, draw() } removed from the list
// as it is taken, and `layout()` after each, so that the step is laid out
// at once. A step's cost is expected from its work (rows, cells, sectors)
// at the rate its kind of step ran the last time, or, the first time, to be
// that of the step before it. The first step never waits: a list starts a
// task of its own or follows a result the page already shows as it stands.
// `taskStart` is when the task under way began. True once every step is
// taken, false when a newer drawing took over.
export async function takeSteps(token, steps, taskStart, layout) {
  let lastStep = 0;
  for (let first = true; steps.length; first = false) {
    const { kind, work } = steps[0];
    const rate = stepRates.get(kind);
    const expected = rate === undefined ? lastStep : rate * work;
    if (!first && performance.now() - taskStart + expected > kTaskLimit) {
      await nextTask();
      if (!isCurrent(token)) return false;
      taskStart = performance.now();
      // Someone else may have taken the rest meanwhile.
      if (!steps.length) break;
    }
    const stepStart = performance.now();
    steps.shift().draw();
    layout();
    lastStep = performance.now() - stepStart;
    stepRates.set(kind, lastStep / work);
  }
  return true;
}
