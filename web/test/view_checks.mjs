// The browser test's checks of the view of a file (page/viewer.js), used as
// a person uses it: opened from a row by keyboard and closed again, the
// focus back on the row; each file of view.d88 as text and as bytes against
// what the native tool wrote and what the test spells out here; the marks
// of a read error in both views, in the legend and in words; a failed file
// shown only in parts; selections and Copy; the checksums against
// sha256sum, sha1sum and zlib's CRC32 of the native tool's files; the
// image's checksums; and the largest file, drawn only where it is in sight.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { waitFor } from './engines.mjs';

// The checksums of a file, from the tools a person would use: sha256sum,
// sha1sum and Python's zlib.crc32, each reading the file itself.
function toolSums(file) {
  const run = (command, args) => {
    const fd = fs.openSync(file, 'r');
    try {
      const got = spawnSync(command, args, { stdio: [fd, 'pipe', 'pipe'], encoding: 'utf8' });
      if (got.status !== 0) throw new Error(`${command} failed: ${got.stderr}`);
      return got.stdout.trim().split(/\s+/)[0];
    } finally {
      fs.closeSync(fd);
    }
  };
  return {
    sha256: run('sha256sum', []),
    sha1: run('sha1sum', []),
    crc32: run('python3', ['-c', 'import sys, zlib; print("%08x" % zlib.crc32(sys.stdin.buffer.read()))']),
  };
}

// What the view shows, read from the page: each row with its classes, line
// number, line end, its text as a selection of it copies (marks as the
// characters they stand for, the words for screen readers left out), its
// marks and the text under the read-error mark. The box is scrolled through
// a screen at a time, each row kept by its place in the box, and back; with
// `drawn`, only the rows drawn as it stands.
const readView = (page, { drawn = false } = {}) => page.eval((onlyDrawn) => {
  const $ = (id) => document.getElementById(id);
  const copyForm = (node) => {
    let s = '';
    for (const c of node.childNodes) {
      if (c.nodeType === Node.TEXT_NODE) s += c.data;
      else if (c.classList.contains('n') || c.classList.contains('sr')) continue;
      else if (c.dataset.copy !== undefined) s += c.dataset.copy;
      else s += copyForm(c);
    }
    return s;
  };
  const box = $('viewer-box');
  const rowOf = (r) => ({
    cls: [...r.classList].filter((c) => c !== 'r').sort().join(' '),
    n: r.querySelector('.n')?.textContent ?? null,
    end: r.dataset.end ?? null,
    text: copyForm(r),
    marks: [...r.querySelectorAll('.m')].map((m) => `${m.classList[1]}:${m.textContent}`),
    marked: [...r.querySelectorAll('mark')].map(copyForm).join(''),
    sr: r.querySelector('.sr')?.textContent ?? null,
    label: r.querySelector('.label')?.textContent ?? null,
  });
  const drawnRows = () => [...box.querySelectorAll('.rows > .r')];
  // The view draws the rows in sight on each scroll event, which is sent
  // here at once rather than at the next frame.
  function readRows() {
    if (onlyDrawn || box.hidden) return drawnRows().map(rowOf);
    const was = box.scrollTop;
    const rows = new Map();
    const top = () => box.getBoundingClientRect().top + box.clientTop - box.scrollTop;
    for (let y = 0; ; y += Math.max(1, box.clientHeight)) {
      box.scrollTop = y;
      box.dispatchEvent(new Event('scroll'));
      for (const r of drawnRows()) {
        const at = Math.round((r.getBoundingClientRect().top - top()) / r.getBoundingClientRect().height);
        if (!rows.has(at)) rows.set(at, rowOf(r));
      }
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
    }
    box.scrollTop = was;
    box.dispatchEvent(new Event('scroll'));
    return [...rows.keys()].sort((a, b) => a - b).map((at) => rows.get(at));
  }
  const sums = {};
  for (const div of document.querySelectorAll('#viewer-sums dl.sums > div')) {
    sums[div.dataset.algorithm] = div.querySelector('code')?.textContent ?? null;
    if (div.dataset.by) sums.by = div.dataset.by;
  }
  return {
    open: $('viewer').open,
    title: $('viewer-title').textContent,
    notes: [...$('viewer-notes').querySelectorAll('p')].map((p) => p.textContent),
    why: $('viewer-why').hidden ? null : $('viewer-why').textContent,
    summary: $('viewer-summary').hidden ? null : $('viewer-summary').textContent,
    mode: $('viewer-modes').hidden ? null : document.querySelector('#viewer-modes [aria-pressed="true"]')?.dataset.mode ?? null,
    copy: $('viewer-copy').hidden ? null : $('viewer-copy').textContent,
    box: !$('viewer-box').hidden,
    legend: [...$('viewer-legend').querySelectorAll('li')].map((li) => li.textContent.trim()),
    sums,
    sumsText: $('viewer-sums').textContent,
    rows: readRows(),
    focused: document.activeElement?.id || document.activeElement?.tagName,
  };
}, drawn);

// The row of bytes as the view must show it: offset, sixteen values with a
// space after the eighth, and ASCII and half-width katakana, other bytes as
// dots.
function dumpRow(bytes, offset) {
  const part = bytes.subarray(offset, offset + 16);
  let values = '';
  let chars = '';
  part.forEach((b, i) => {
    values += `${i === 8 ? ' ' : ''}${b.toString(16).toUpperCase().padStart(2, '0')} `;
    chars += b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : b >= 0xa1 && b <= 0xdf ? String.fromCharCode(0xff61 + b - 0xa1) : '.';
  });
  return `${offset.toString(16).toUpperCase().padStart(6, '0')}  ${values.padEnd(49)} ${chars}`;
}

// The text of bytes as a selection of the view copies it: Shift_JIS through
// TextDecoder, each control byte but tab, line feed and carriage return as
// its control picture. (Node's decoder reads a lead byte before 0xFD to
// 0xFF as two bytes that form no character, where the browsers' read one:
// the test spells out such text itself.)
const copiedForm = (bytes) => new TextDecoder('shift_jis').decode(bytes)
  .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, (c) => String.fromCharCode(c === '\u007f' ? 0x2421 : 0x2400 + c.charCodeAt(0)));

// What the page's texts say, as the test reads them (see browser_test.mjs).
export function viewChecks(t) {
  const { check, checkEqual, say } = t;
  const page = () => t.page();

  const rowButton = (row) => `#listing tbody tr:nth-child(${row}) button.view`;
  // Opens the view of table row `row` (1 for the first) with a click on its
  // View button, and waits until it is drawn (or, for a file with nothing
  // to show, its notes are written).
  async function openRow(row) {
    await page().eval((sel) => document.querySelector(sel).click(), rowButton(row));
    await waitView();
  }
  const waitView = () => waitFor(page(), () => document.body.dataset.viewMs !== undefined ||
    (document.getElementById('viewer').open && document.getElementById('viewer-modes').hidden &&
      document.querySelectorAll('#viewer-notes p').length > 1), null, { what: 'the view' });
  const waitSums = () => waitFor(page(), () => document.querySelector('#viewer-sums code, #viewer-sums > p') !== null, null,
    { what: 'the checksums' });
  // Closes the view as a person does, and waits for the page to have taken
  // the close (the dialog's close event gives the focus back) before the
  // test goes on: the next View comes a moment later, never in the same task.
  const closeView = async () => {
    await page().eval(() => document.getElementById('viewer-close').click());
    await waitFor(page(), () => !document.getElementById('viewer').open &&
      !document.getElementById('viewer').contains(document.activeElement), null, { what: 'the view to close' });
  };
  // The clipboard, as the page's Copy buttons write it: every text written
  // is kept in window.testCopied.
  const stubClipboard = () => page().eval(() => {
    window.testCopied = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text) => { window.testCopied.push(text); } },
    });
  });
  // What a selection of `what` copies: a copy event, as Ctrl+C sends it,
  // with the selection from the start of the first to the end of the last
  // of the nodes `what` picks.
  const copySelection = (what) => page().eval((pick) => {
    const nodes = [...document.querySelectorAll(pick.selector)];
    const range = document.createRange();
    range.setStart(nodes[pick.first], 0);
    range.setEnd(nodes[pick.last], nodes[pick.last].childNodes.length);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const transfer = new DataTransfer();
    // An engine may hand the listener a copy of the transfer given (Firefox).
    const event = new ClipboardEvent('copy', { clipboardData: transfer, bubbles: true, cancelable: true });
    document.dispatchEvent(event);
    getSelection().removeAllRanges();
    return event.clipboardData.getData('text/plain');
  }, what);

  // Checks the checksums shown against the tools' over `file`, and that a
  // click on a Copy button copies its value.
  async function checkSums(what, file, { served }) {
    await waitSums();
    const got = (await readView(page(), { drawn: true })).sums;
    const want = toolSums(file);
    checkEqual([got.sha256, got.sha1, got.crc32], [want.sha256, want.sha1, want.crc32], `${what}: the checksums against sha256sum, sha1sum and zlib.crc32`);
    // Served from this machine the page's context is secure: SHA-256 is Web Crypto's.
    if (served) checkEqual(got.by, 'webcrypto', `${what}: SHA-256 from Web Crypto`);
    await stubClipboard();
    await page().eval(() => document.querySelector('#viewer-sums [data-algorithm="sha1"] button.copy').click());
    await waitFor(page(), () => window.testCopied.length > 0, null, { what: 'a copy' });
    checkEqual(await page().eval(() => window.testCopied), [want.sha1], `${what}: one click copies the SHA-1`);
  }

  // view.d88, row by row.
  async function checkViewDisk({ served }) {
    const expect = t.native('view.d88');
    await t.upload('view.d88');
    const fileOf = (i) => t.nativeFile('view.d88', expect.rows[i].key);

    // 読んでね.TXT, opened by keyboard: the right arrow key from its row
    // passes its name's button and reaches View; Enter opens the view,
    // Escape closes it, and the focus is back on the row.
    await page().eval(() => document.querySelector('#listing tbody tr:first-child').focus());
    await page().press('ArrowRight');
    await page().press('ArrowRight');
    check(await page().eval((sel) => document.activeElement === document.querySelector(sel), rowButton(1)),
      'ArrowRight, ArrowRight from the first row reach its View button');
    await page().press('Enter');
    await waitView();
    let v = await readView(page());
    checkEqual([v.open, v.title, v.mode], [true, say('viewTitle', { number: 1, name: '読んでね.TXT' }), 'text'],
      '読んでね.TXT: the view opens by keyboard, as text');
    checkEqual(v.why, say('viewWhyTextOdd', { odd: 4, total: 189 }), '読んでね.TXT: why it opens as text');
    const lines = v.rows.map((r) => [r.n, r.text, r.end, r.marks.join(' '), r.cls]);
    const nul = Array(40).fill('c:00').join(' ');
    checkEqual(lines.slice(0, 13), [
      ['1', '日本語のテキスト ﾃｷｽﾄ', 'crlf', '', ''],
      ['2', 'LF\tで終わる行', 'lf', '', ''],
      ['3', 'CR で終わる行', 'cr', '', ''],
      ['4', 'ESC\u241b[0m \ufffd A\ufffd!', 'crlf', 'c:1B x:82 x:88FF', ''],
      ['5', '外字 \ue000', 'crlf', 'u:F040', ''],
      ['6', '01234567890123456789012345678901234567890123456789012345678901234567890123456789', null, '', ''],
      ['↪', '0123456789', 'crlf', '', 'more'],
      ['7', '\t'.repeat(9) + 'abcdefgh', null, '', ''],
      ['↪', 'ij', 'crlf', '', 'more'],
      ['', '\u241a', null, 'e:1A', ''],
      [null, say('viewAfterEnd', { count: 322 }), null, '', 'note'],
      ['', 'LEFTOVER', 'crlf', '', 'after'],
      ['', '\u2400'.repeat(40), null, nul, 'after'],
    ], '読んでね.TXT: its rows as text');
    checkEqual(v.summary, [say('viewSumLines', { lines: 7, columns: 80 }), say('viewSumEnds', { crlf: 5, lf: 1, cr: 1 }),
      say('viewSumEnd', { offset: '0xBD', after: 322 }), say('viewSumMarks', { control: 1, invalid: 3 })].join(say('partSeparator')),
    '読んでね.TXT: the summary');
    check(!v.legend.some((l) => l.endsWith(say('viewLegendErrorText'))), '読んでね.TXT: no read error in the legend');
    // Tabs stop every 8 columns (and so line 7 goes on in a second row);
    // half-width katakana take one column, kanji two, as the 80 columns of
    // line 6 give them.
    const columns = await page().eval(() => {
      const rows = document.querySelectorAll('#viewer-box .rows > .r .t');
      const width = (node, from, to) => {
        const range = document.createRange();
        range.setStart(node, from);
        range.setEnd(node, to);
        return range.getBoundingClientRect().width;
      };
      const column = rows[5].getBoundingClientRect().width / 80;
      const first = rows[0].firstChild;
      return { tab: width(rows[1].firstChild, 0, 3) / column, kana: width(first, 9, 13) / column, kanji: width(first, 0, 8) / column };
    });
    check(Math.abs(columns.tab - 8) < 0.1 && Math.abs(columns.kana - 4) < 0.1 && Math.abs(columns.kanji - 16) < 0.1,
      `読んでね.TXT: "LF" and a tab take 8 columns, ﾃｷｽﾄ 4 and 日本語のテキスト 16: ${JSON.stringify(columns)}`);
    // Selections copy the text as its bytes hold it, and Copy the text all
    // of it up to the end mark.
    checkEqual(await copySelection({ selector: '#viewer-box .rows > .r', first: 0, last: 2 }),
      '日本語のテキスト ﾃｷｽﾄ\r\nLF\tで終わる行\nCR で終わる行', '読んでね.TXT: a selection of lines 1 to 3 copies them with their own line ends');
    checkEqual(await copySelection({ selector: '#viewer-box .rows > .r .t', first: 3, last: 3 }),
      'ESC\u241b[0m \ufffd A\ufffd!', '読んでね.TXT: a selection in line 4 copies its marks as the characters they stand for');
    checkEqual(await copySelection({ selector: '#viewer-box .rows > .r', first: 5, last: 6 }),
      '0123456789'.repeat(9), '読んでね.TXT: a selection of a line of two rows copies one line');
    await stubClipboard();
    await page().click('#viewer-copy');
    await waitFor(page(), () => window.testCopied.length > 0, null, { what: 'a copy' });
    const readme = fileOf(0);
    checkEqual(await page().eval(() => window.testCopied[0]), '日本語のテキスト ﾃｷｽﾄ\r\nLF\tで終わる行\nCR で終わる行\r' +
      'ESC\u241b[0m \ufffd A\ufffd!\r\n外字 \ue000\r\n' + '0123456789'.repeat(9) + '\r\n' + '\t'.repeat(9) + 'abcdefghij\r\n',
    '読んでね.TXT: Copy the text copies the text up to its end mark');
    await checkSums('読んでね.TXT', t.nativePath('view.d88', expect.rows[0].key), { served });
    await t.axe('with a text file in view');
    // As bytes: every row from the file's bytes.
    await page().click('#viewer-modes [data-mode="bytes"]');
    v = await readView(page());
    checkEqual(v.mode, 'bytes', '読んでね.TXT: Bytes switches');
    checkEqual(v.rows.map((r) => r.text), Array.from({ length: 32 }, (_, i) => dumpRow(readme, i * 16)), '読んでね.TXT: its rows as bytes');
    await t.axe('with a file in view as bytes');
    await page().press('Escape');
    await waitFor(page(), () => !document.getElementById('viewer').open &&
      document.activeElement.matches('#listing tbody tr:first-child'), null, { what: 'the view to close' })
      .catch(() => check(false, '読んでね.TXT: Escape closes the view, and the focus is back on its row'));

    // PROGRAM.BIN: bytes, with the half-width katakana among the characters.
    await openRow(2);
    v = await readView(page());
    const program = fileOf(1);
    checkEqual([v.mode, v.why], ['bytes', say('viewWhyNul', { offset: '0x0' })], 'PROGRAM.BIN: opens as bytes, for its 0x00');
    checkEqual(v.rows.map((r) => r.text), Array.from({ length: 64 }, (_, i) => dumpRow(program, i * 16)), 'PROGRAM.BIN: its rows');
    check(v.rows[1]?.text.endsWith('  pw~....｡ｨｯｶｽﾄﾋﾒﾙ'), `PROGRAM.BIN: 0xA1 to 0xDF as half-width katakana: ${v.rows[1]?.text}`);
    await checkSums('PROGRAM.BIN', t.nativePath('view.d88', expect.rows[1].key), { served });
    await closeView();

    // CONTROL.DAT: too many control bytes for a text.
    await openRow(3);
    v = await readView(page());
    checkEqual([v.mode, v.why], ['bytes', say('viewWhyOdd', { odd: 80, total: 480 })], 'CONTROL.DAT: opens as bytes, for its control bytes');
    await closeView();

    // ERROR.TXT: the sector read with an error, marked in both views, named
    // above, in the legend and in words at each of its rows.
    await openRow(4);
    v = await readView(page());
    const error = fileOf(3);
    const sector = say('sectorsWithStatus', { list: say('textMapOne', { track: 2, sector: 6 }), status: say('statusB0') });
    checkEqual(v.notes, [say('viewNoteErrors', { list: say('viewErrorRange', { sectors: sector, from: '0x200', to: '0x3FF' }) })],
      'ERROR.TXT: the note names the sector');
    checkEqual(v.rows.map((r) => r.marked).join(''), copiedForm(error.subarray(0x200, 0x400)).replace(/\r\n/g, ''),
      'ERROR.TXT: the text marked is that of bytes 0x200 to 0x3FF');
    check(v.rows.every((r) => (r.marked !== '') === (r.sr === say('viewErrorRow', { sectors: sector }))),
      'ERROR.TXT: each row with marked text says so in words, and only those');
    check(v.legend.some((l) => l.endsWith(say('viewLegendErrorText'))), `ERROR.TXT: the legend names the mark: ${v.legend.join(' | ')}`);
    await page().click('#viewer-modes [data-mode="bytes"]');
    v = await readView(page());
    const marked = v.rows.flatMap((r, i) => (r.cls.includes('rerr') ? [i] : []));
    checkEqual(marked, Array.from({ length: 32 }, (_, i) => 32 + i), 'ERROR.TXT as bytes: rows 0x200 to 0x3F0 are marked');
    checkEqual([v.rows[32].label, v.rows[33].label, v.rows[40].sr, v.rows[40].marked],
      [sector, null, say('viewErrorRow', { sectors: sector }), dumpRow(error, 40 * 16)],
      'ERROR.TXT as bytes: the first marked row names the sector, every one says so in words');
    check(v.legend.some((l) => l.endsWith(say('viewLegendError'))), `ERROR.TXT as bytes: the legend names the mark: ${v.legend.join(' | ')}`);
    await checkSums('ERROR.TXT', t.nativePath('view.d88', expect.rows[3].key), { served });
    await t.axe('with a read error in view');
    await closeView();

    // LOST.TXT: failed; only the sectors that read, as parts, and no
    // checksums, no copy of the whole.
    await openRow(5);
    v = await readView(page());
    const unread = [say('viewUnreadMissing', { sectors: say('textMapOne', { track: 2, sector: 9 }) }),
      say('viewUnreadNoData', { sectors: say('textMapOne', { track: 2, sector: 10 }), status: say('statusE0') })].join(say('listSeparator'));
    checkEqual(v.notes, [say('viewNotePart', { reason: say('reasonSector') }), say('viewNoteUnread', { list: unread })],
      'LOST.TXT: why it failed, and what did not read');
    let lost = '';
    for (let i = 0; lost.length < 4 * 512 - 40; ++i) lost += `Line ${i} of a file that failed.\r\n`;
    const lostBytes = Buffer.alloc(4 * 512);
    lostBytes.write(lost, 'latin1');
    const gap = say('viewGap', { from: '0x200', to: '0x5FF', what: unread });
    checkEqual([v.mode, v.copy, v.rows.filter((r) => r.cls === 'gap').map((r) => r.text)], ['text', null, [gap]],
      'LOST.TXT: as text, no Copy, and one row for the sectors that did not read');
    checkEqual(v.sumsText, say('sumsNone'), 'LOST.TXT: no checksums');
    // Which line a row after the sectors that did not read is cannot be
    // known: the 17 lines of sector 8 are numbered, the rows after the gap not.
    const gapAt = v.rows.findIndex((r) => r.cls === 'gap');
    checkEqual([v.rows.slice(0, gapAt).map((r) => r.n), v.rows.slice(gapAt + 1).filter((r) => r.n !== '').length,
      v.summary?.startsWith(say('viewSumLinesPart', { lines: 17, columns: 80 }))],
    [Array.from({ length: 17 }, (_, i) => String(i + 1)), 0, true],
    'LOST.TXT: its lines numbered up to the sectors that did not read, and none after');
    await page().click('#viewer-modes [data-mode="bytes"]');
    v = await readView(page());
    const parts = [...Array.from({ length: 32 }, (_, i) => dumpRow(lostBytes, i * 16)), gap,
      ...Array.from({ length: 32 }, (_, i) => dumpRow(lostBytes, 0x600 + i * 16))];
    checkEqual(v.rows.map((r) => r.text), parts, 'LOST.TXT as bytes: sectors 8 and 11 at their offsets, and the gap between');
    await t.axe('with a failed file in view');
    await closeView();

    // NOWHERE.BIN: nothing read at all.
    await openRow(6);
    v = await readView(page());
    checkEqual([v.notes, v.mode, v.box], [[say('viewNoteNothing', { reason: say('reasonSector') }),
      say('viewNoteUnread', { list: say('viewUnreadOffTable', { count: 2 }) })], null, false], 'NOWHERE.BIN: nothing to show, and why');
    await closeView();

    // The image's checksums: the file as dropped, which is the image.
    await checkImageSums('view.d88', [[0, fs.statSync(t.disk('view.d88')).size]], true);
  }

  // The checksums above the table: of the file as dropped, and of each
  // image in `images` ([from, to] of the file) besides it.
  async function checkImageSums(file, images, same) {
    await page().eval(() => {
      const part = document.getElementById('image-sums');
      part.open = false;
      part.querySelector('summary').click();
    });
    await waitFor(page(), () => !document.querySelector('#image-sums .pending'), null, { what: 'the image\'s checksums' });
    const got = await page().eval(() => [...document.querySelectorAll('#image-sums dl.sums')].map((dl) =>
      [...dl.querySelectorAll('code')].map((c) => c.textContent)));
    const bytes = fs.readFileSync(t.disk(file));
    const want = [toolSums(t.disk(file))];
    for (const [from, to] of same ? [] : images) {
      const slice = path.join(t.work, `image-${from}.bin`);
      fs.writeFileSync(slice, bytes.subarray(from, to));
      want.push(toolSums(slice));
    }
    checkEqual(got, want.map((w) => [w.sha256, w.sha1, w.crc32]), `${file}: the image's checksums against sha256sum, sha1sum and zlib.crc32`);
    await page().eval(() => { document.getElementById('image-sums').open = false; });
  }

  // The japanese image's entries that fail or give way: too large, a name
  // that is no file name, and the earlier of two of one name.
  async function checkEntryStates() {
    await openRow(11);
    let v = await readView(page());
    checkEqual([v.notes, v.mode], [[say('viewNoteTooLarge', { bytes: 0xffff * 512, disk: 1182720 })], null], 'HUGE.DAT: too large, nothing shown');
    await closeView();
    await openRow(5);
    v = await readView(page());
    checkEqual([v.notes, v.rows[0]?.text, v.mode], [[say('viewNoteName')], 'not written', 'text'],
      'DIR/FILE.TXT: whole, and why the command line does not write it');
    await closeView();
    await openRow(6);
    v = await readView(page());
    checkEqual([v.notes, v.rows[0]?.text], [[say('viewNoteReplaced', { number: 7 })], 'first'], 'SAME.TXT: its own bytes, and whose file is kept');
    await closeView();
    // SHORT.BIN, whose second sector holds 100 bytes: none of them is shown,
    // and the sectors after it stand at their own offsets. The file is the
    // builder's pattern(4 * 512, 0x44).
    await openRow(9);
    await page().click('#viewer-modes [data-mode="bytes"]');
    v = await readView(page());
    const short = Buffer.from(Array.from({ length: 4 * 512 }, (_, i) => (0x44 + i * 7 + (i >> 8)) & 0xff));
    const gap = say('viewGap', { from: '0x200', to: '0x3FF',
      what: say('viewUnreadShort', { sectors: say('textMapOne', { track: 4, sector: 3 }), got: 100, size: 512 }) });
    checkEqual(v.rows.map((r) => r.text), [...Array.from({ length: 32 }, (_, i) => dumpRow(short, i * 16)), gap,
      ...Array.from({ length: 64 }, (_, i) => dumpRow(short, 0x400 + i * 16))], 'SHORT.BIN: no byte of its short sector');
    await closeView();
  }

  // The largest file: open, the rows drawn only where they are in sight at
  // its top, middle and end, as text and as bytes, and its checksums.
  async function checkLargest() {
    const expect = t.native('largest.d88');
    await t.upload('largest.d88');
    await openRow(1);
    const ms = await page().eval(() => Number(document.body.dataset.viewMs));
    const bytes = t.nativeFile('largest.d88', expect.rows[0].key);
    const lines = bytes.toString('latin1').split('\r\n').length;
    let v = await readView(page(), { drawn: true });
    check(v.summary?.startsWith(say('viewSumLines', { lines, columns: 80 })), `LARGEST.TXT: ${lines} lines: ${v.summary}`);
    // Scrolled by keyboard from the text's region, and to the middle and the
    // end: the rows in sight are the lines that belong there, and only a few
    // hundred rows are ever drawn.
    for (let i = 0; i < 6 && !(await page().eval(() => document.activeElement.id === 'viewer-box')); ++i) await page().press('Tab');
    await page().press('PageDown');
    await waitFor(page(), () => document.getElementById('viewer-box').scrollTop > 0, null, { what: 'PageDown to scroll' });
    const inSight = () => page().eval(() => {
      const box = document.getElementById('viewer-box');
      const top = box.getBoundingClientRect().top;
      const rows = [...box.querySelectorAll('.rows > .r')];
      const first = rows.find((r) => r.getBoundingClientRect().bottom > top + 1);
      return { drawn: rows.length, n: first?.querySelector('.n')?.textContent, text: first?.textContent };
    });
    for (const where of [0.5, 1]) {
      await page().eval((f) => {
        const box = document.getElementById('viewer-box');
        box.scrollTop = f * (box.scrollHeight - box.clientHeight);
      }, where);
      await new Promise((r) => setTimeout(r, 200));
      const got = await inSight();
      const n = Number(got.n);
      check(got.drawn <= 256 && n > 0 && got.text?.includes(`${String(n).padStart(6, '0')} 行目`) &&
        (where < 1 || n >= lines - 40), `LARGEST.TXT scrolled to ${where * 100} %: ${JSON.stringify(got)}`);
    }
    await page().click('#viewer-modes [data-mode="bytes"]');
    await page().eval(() => {
      const box = document.getElementById('viewer-box');
      box.scrollTop = box.scrollHeight;
    });
    await new Promise((r) => setTimeout(r, 200));
    v = await readView(page(), { drawn: true });
    checkEqual([v.rows.length <= 256, v.rows.at(-1)?.text], [true, dumpRow(bytes, bytes.length - 16)], 'LARGEST.TXT as bytes, at its end');
    await checkSums('LARGEST.TXT', t.nativePath('largest.d88', expect.rows[0].key), { served: true });
    await closeView();
    return ms;
  }

  return { checkViewDisk, checkImageSums, checkEntryStates, checkLargest, openRow, closeView, readView: () => readView(page()) };
}
