// The three browser engines behind one small interface, for the browser test
// and the benchmark: Debian's Chromium and Firefox ESR under puppeteer-core
// (Firefox over WebDriver BiDi), and WebKit's MiniBrowser under
// WebKitWebDriver with selenium-webdriver, in an Xvfb display of its own.
// Each is started with the browser's preferred language given, so the page
// picks its language as it would for a person.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key } from 'selenium-webdriver';

export const kEngines = ['chromium', 'firefox', 'webkit'];

// Debian keeps MiniBrowser under the machine's multiarch directory.
const kMultiarch = { x64: 'x86_64-linux-gnu', arm64: 'aarch64-linux-gnu', s390x: 's390x-linux-gnu' }[process.arch];
const kMiniBrowser = `/usr/lib/${kMultiarch}/webkit2gtk-4.1/MiniBrowser`;
export const kViewport = { width: 1180, height: 900 };

// The browser's languages for each page language: Japanese first, or English.
const kAcceptLanguages = { ja: 'ja,en-US;q=0.8,en;q=0.5', en: 'en-US,en;q=0.5' };

// ---------------------------------------------------------------- puppeteer

function puppeteerPage(page, problems, bidi = false) {
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') problems.push(`console ${m.type()}: ${m.text()}`);
  });
  return {
    problems,
    async goto(url) { await page.goto(url); },
    async reload() { await page.reload(); },
    // A script call that fails says which of the test's lines made it: the
    // driver's own error tells only of the driver.
    async eval(fn, ...args) {
      const from = new Error().stack.split('\n').slice(2, 6).join('\n');
      try {
        return await page.evaluate(fn, ...args);
      } catch (e) {
        if (e instanceof Error) e.stack = `${e.stack}\n  called from:\n${from}`;
        throw e;
      }
    },
    evalSource: (source) => page.evaluate(source),
    // One file, or several at once (an array).
    async upload(selector, file) {
      const input = await page.$(selector);
      await input.uploadFile(...[].concat(file));
    },
    // Firefox over WebDriver BiDi knows the space bar by its character,
    // Chromium by its name.
    async press(key, modifier) {
      if (modifier) await page.keyboard.down(modifier);
      await page.keyboard.press(key === ' ' && !bidi ? 'Space' : key);
      if (modifier) await page.keyboard.up(modifier);
    },
    async click(selector) { await page.click(selector); },
    // Runs `fn` with `args` in every worker of the page that still runs,
    // for a test's look at what a worker does, and gives their answers; null
    // where the engine gives no access to them. A worker the page has just
    // ended may still be listed; it gives no answer.
    async evalInWorkers(fn, ...args) {
      const answers = await Promise.all(page.workers().map((w) => w.evaluate(fn, ...args).then((v) => [v], () => [])));
      return answers.length && answers.some((a) => a.length) ? answers.flat() : null;
    },
    // The window's size in CSS pixels, and the colour scheme the page is
    // told the system prefers ('light' or 'dark'); true where the engine
    // can be told (Firefox over WebDriver BiDi is told no colour scheme).
    async emulate({ width, height, scheme }) {
      if (width) await page.setViewport({ width, height });
      if (scheme && bidi) return false;
      if (scheme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      return true;
    },
    // Chooses `file` as a person does, with a click on `selector` and the
    // file chooser it opens; false where the driver cannot answer the
    // chooser (Firefox over WebDriver BiDi).
    async choose(selector, file) {
      if (bidi) return false;
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click(selector)]);
      await chooser.accept([file]);
      return true;
    },
    screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
    // What the window shows, as a dialog over the page is seen.
    screenshotWindow: (file) => page.screenshot({ path: file }),
    // A part of the page, `height` CSS pixels from the top of the element
    // `selector` picks.
    async screenshotPart(selector, height, file) {
      const box = await page.evaluate((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return { x: r.left + window.scrollX, y: r.top + window.scrollY, width: r.width };
      }, selector);
      const width = await page.evaluate(() => document.documentElement.clientWidth);
      await page.screenshot({ path: file, clip: { x: 0, y: Math.max(0, box.y - 8), width, height } });
    },
    close: () => page.close(),
  };
}

async function launchChromium(language) {
  // A profile that lets a page start any number of downloads.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'd88web-chromium-'));
  fs.mkdirSync(path.join(profile, 'Default'));
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
    profile: { default_content_setting_values: { automatic_downloads: 1 } },
  }));
  const browser = await puppeteer.launch({
    userDataDir: profile,
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // No sandbox, since CI runs as root; nothing that would reach the network.
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--lang=${language === 'ja' ? 'ja' : 'en-US'}`, `--accept-lang=${kAcceptLanguages[language]}`,
      '--font-render-hinting=none'],
  });
  return {
    name: 'chromium',
    // The browser's first process: its tree holds every process of it.
    rootPid: browser.process()?.pid,
    async newPage() {
      const page = await browser.newPage();
      await page.setViewport(kViewport);
      return puppeteerPage(page, []);
    },
    raw: browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function launchFirefox(language) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
    headless: true,
    // A script call Firefox never answers fails in 45 s rather than 180 s,
    // so that a wait that asks again, or a run once more, still has time.
    protocolTimeout: 45000,
    extraPrefsFirefox: {
      'intl.accept_languages': kAcceptLanguages[language],
      // Nothing that would reach the network.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  });
  return {
    name: 'firefox',
    rootPid: browser.process()?.pid,
    async newPage() {
      const page = await browser.newPage();
      await page.setViewport(kViewport);
      return puppeteerPage(page, [], true);
    },
    raw: browser,
    close: () => browser.close(),
  };
}

// ---------------------------------------------------------------- WebKit

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// An Xvfb display; resolves to its number once the server is up.
function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ xvfb, display: `:${text.trim()}` });
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

async function waitForPort(port, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    if (Date.now() > until) throw new Error(`nothing listens on port ${port}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const kSeleniumKeys = {
  Tab: Key.TAB, Enter: Key.ENTER, ' ': Key.SPACE, ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP,
  Escape: Key.ESCAPE, Shift: Key.SHIFT, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, Home: Key.HOME,
  Control: Key.CONTROL, End: Key.END, PageDown: Key.PAGE_DOWN,
};

async function launchWebKit(language) {
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  // MiniBrowser takes its languages from the locale: Japanese from
  // ja_JP.UTF-8 (the web profile of scripts/install-deps.sh generates it),
  // none from C, which the page reads as English.
  const env = { ...process.env, DISPLAY: display, LANG: language === 'ja' ? 'ja_JP.UTF-8' : 'C.UTF-8' };
  for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES']) delete env[name];
  const driverProcess = spawn(process.env.WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver', [`--port=${port}`],
    { env, stdio: 'ignore' });
  await waitForPort(port, 10000);
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: process.env.MINIBROWSER ?? kMiniBrowser, args: ['--automation'] },
  }).build();
  await driver.manage().setTimeouts({ script: 60000 });
  await driver.manage().window().setRect(kViewport);
  let open = false;
  return {
    name: 'webkit',
    // The driver starts MiniBrowser and its web processes.
    rootPid: driverProcess.pid,
    // MiniBrowser has one window: each page reuses it.
    async newPage() {
      if (open) throw new Error('WebKit: one page at a time');
      open = true;
      const problems = [];
      // Runs `fn` in the page with `args`, awaiting a promise it returns.
      const run = async (source, args) => {
        const got = await driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           Promise.resolve().then(() => (${source}).apply(null, Array.from(arguments).slice(0, -1)))
             .then((value) => done({ value: value === undefined ? null : value }),
                   (error) => done({ error: String(error && error.stack || error) }));`, ...args);
        if (got.error) throw new Error(got.error);
        return got.value;
      };
      return {
        problems,
        // A navigation that WebKitWebDriver reports as failed, now and then
        // right after the last page's, goes through on a second try.
        async goto(url) {
          try {
            await driver.get(url);
          } catch {
            await new Promise((r) => setTimeout(r, 500));
            await driver.get('about:blank');
            await driver.get(url);
          }
        },
        async reload() { await driver.navigate().refresh(); },
        eval: (fn, ...args) => run(fn.toString(), args),
        evalSource: (source) => driver.executeScript(`${source}; return null;`),
        async upload(selector, file) {
          await driver.findElement(By.css(selector)).sendKeys([].concat(file).join('\n'));
        },
        async press(key, modifier) {
          let actions = driver.actions();
          if (modifier) actions = actions.keyDown(kSeleniumKeys[modifier]);
          actions = actions.sendKeys(kSeleniumKeys[key] ?? key);
          if (modifier) actions = actions.keyUp(kSeleniumKeys[modifier]);
          await actions.perform();
        },
        // WebKitWebDriver now and then finds a row not yet interactable while
        // the page lays out the steps after it, under load: the click goes
        // through once the row is scrolled into view and laid out.
        async click(selector) {
          for (let attempt = 1; ; ++attempt) {
            const element = await driver.findElement(By.css(selector));
            try {
              await element.click();
              return;
            } catch (error) {
              if (attempt === 5 || error.name !== 'ElementNotInteractableError') throw error;
              await driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', element);
              await new Promise((r) => setTimeout(r, 200));
            }
          }
        },
        // WebDriver gives no access to a page's workers.
        async evalInWorkers() { return null; },
        // The window's size; WebKitWebDriver cannot tell the page another
        // colour scheme.
        async emulate({ width, height, scheme }) {
          if (width) await driver.manage().window().setRect({ width, height });
          return !scheme;
        },
        // The file chooser is the system's own dialog, which the driver
        // cannot answer.
        async choose() { return false; },
        async screenshot(file) { fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')); },
        async close() { open = false; },
      };
    },
    async close() {
      try {
        await driver.quit();
      } finally {
        driverProcess.kill();
        xvfb.kill();
      }
    },
  };
}

// Starts `engine` with the browser's languages set for `language` ('ja' or 'en').
export function launch(engine, language) {
  switch (engine) {
    case 'chromium': return launchChromium(language);
    case 'firefox': return launchFirefox(language);
    case 'webkit': return launchWebKit(language);
    default: throw new Error(`unknown engine ${engine}`);
  }
}

// Waits until `fn` (run in the page with `arg`) returns something true.
export async function waitFor(page, fn, arg, { timeout = 30000, what = 'a condition' } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    // A page that is still loading may fail a script: asked again, it answers.
    let value;
    let failure;
    try {
      value = await page.eval(fn, arg);
    } catch (error) {
      failure = error;
    }
    if (value) return value;
    if (Date.now() > until) {
      throw new Error(`timed out waiting for ${what}${failure ? `: ${failure.message}` : ''}`, { cause: failure });
    }
    await new Promise((r) => setTimeout(r, 25));
  }
}
