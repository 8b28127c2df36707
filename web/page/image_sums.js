// The checksums of the image above the table, behind a disclosure: those of
// the file as dropped, which is what disk-image databases list for a file
// as it is shared, and, where its bytes differ (a container of several
// images, or bytes past the image), those of the image shown, which name one
// disk whichever container holds it. The worker computes them when the
// disclosure first opens for a disk.
import { escapeHtml } from './disk.js';
import { t } from './language.js';
import { copyOnClick, sumsHtml } from './checksums.js';
import { offsetText } from './view_words.js';

const $ = (id) => document.getElementById(id);
const ui = { part: $('image-sums'), body: $('image-sums-body'), said: $('image-sums-said') };

// The disk shown ({ run, fileName, fileSize, image }), and what the worker
// sent for it.
let shown = null;
let sums = null;
let asked = false;
let handlers = null;

// `onAsk(run)` asks the worker for the checksums of run `run`'s file.
export function initImageSums(callbacks) {
  handlers = callbacks;
  ui.part.addEventListener('toggle', () => {
    if (ui.part.open && shown && !asked) {
      asked = true;
      handlers.onAsk(shown.run);
    }
  });
  copyOnClick(ui.body, ui.said);
}

// A new disk is shown: its checksums are asked for when the disclosure is open.
export function showImageSums(view) {
  const changed = shown?.run !== view.run;
  shown = view;
  if (changed) {
    sums = null;
    asked = false;
    ui.said.textContent = '';
  }
  write();
  if (ui.part.open && !asked) {
    asked = true;
    handlers.onAsk(view.run);
  }
}

export function receiveImageSums(msg) {
  if (msg.run !== shown?.run) return;
  sums = msg;
  write();
}

function write() {
  if (!shown) return;
  const name = shown.fileName;
  let html = `<p>${escapeHtml(t('sumsDropped', { name, bytes: sums ? sums.fileSize : shown.fileSize }))}</p>` +
    sumsHtml(sums?.file ?? null, name);
  const image = sums?.image;
  if (image?.none) {
    html += `<p>${escapeHtml(t('sumsImageNone', { number: shown.image + 1, size: image.size }))}</p>`;
  } else if (image) {
    const label = t('sumsImageLabel', { number: shown.image + 1, name });
    html += `<p>${escapeHtml(t(image.to < image.from + image.size ? 'sumsImageCut' : 'sumsImage', {
      number: shown.image + 1, from: offsetText(image.from), to: offsetText(image.to - 1),
      bytes: image.to - image.from, size: image.size,
    }))}</p>${sumsHtml(image.sums, label)}`;
  } else if (sums) {
    html += `<p>${escapeHtml(t('sumsSameImage'))}</p>`;
  }
  html += `<p class="hint">${escapeHtml(t('sumsWhy'))}</p>`;
  ui.body.innerHTML = html;
}
