// The page's thread as both benchmarks watch it: run probe in the page to
// start, and readProbe to read the longest task (null where the engine has
// no Long Tasks API) and how late a 10 ms timer ran at worst.
export function probe() {
  window.benchLongest = 0;
  window.benchLag = 0;
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask') && !window.benchObserver) {
    window.benchObserver = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.benchLongest = Math.max(window.benchLongest, e.duration);
    });
    window.benchObserver.observe({ type: 'longtask' });
  }
  clearInterval(window.benchTimer);
  let due = performance.now() + 10;
  window.benchTimer = setInterval(() => {
    const now = performance.now();
    window.benchLag = Math.max(window.benchLag, now - due);
    due = now + 10;
  }, 10);
}
export const readProbe = (page) => page.eval(() => ({
  longest: PerformanceObserver.supportedEntryTypes?.includes('longtask') ? window.benchLongest : null,
  lag: window.benchLag,
}));
