// Checksums as the page lists them: SHA-256, SHA-1 and CRC32, each in
// lowercase hexadecimal as sha256sum, sha1sum and the zip tools write it,
// with a button that copies it; the worker computes them.
import { escapeHtml } from './disk.js';
import { t } from './language.js';
import { copyText } from './clipboard.js';

const kAlgorithms = [['sha256', 'SHA-256'], ['sha1', 'SHA-1'], ['crc32', 'CRC32']];

// The list of `sums` ({ sha256, sha1, crc32, sha256By }, or null while they
// are computed) of what `name` names, as HTML.
export function sumsHtml(sums, name) {
  let html = '<dl class="sums">';
  for (const [key, label] of kAlgorithms) {
    const value = sums?.[key];
    const by = key === 'sha256' && sums ? ` data-by="${sums.sha256By}"` : '';
    html += `<div data-algorithm="${key}"${by}><dt>${label}</dt><dd>` +
      (value ? `<code>${value}</code> <button type="button" class="copy" data-copy="${value}" ` +
        `aria-label="${escapeHtml(t('sumsCopyLabel', { algorithm: label, name }))}">${escapeHtml(t('sumsCopy'))}</button>`
        : `<span class="pending">${escapeHtml(t('sumsPending'))}</span>`) +
      '</dd></div>';
  }
  return `${html}</dl>`;
}

// Copies the value of a checksum's button when it is clicked inside
// `container`, and says so in `status` (a live region).
export function copyOnClick(container, status) {
  container.addEventListener('click', async (ev) => {
    const button = ev.target.closest('button.copy');
    if (!button || !container.contains(button)) return;
    const done = await copyText(button.dataset.copy);
    status.textContent = t(done ? 'sumsCopied' : 'viewCopyFailed', { value: button.dataset.copy });
  });
}
