// The message line under the drop zone: what the page says of the last
// image, kept as texts and values so that a change of language writes it
// anew, with the browser's own words, where it gave any, as a detail below.
import { t } from './language.js';

const line = document.getElementById('message');
const detailLine = document.getElementById('message-detail');

// Sentences, each a list of [key, params] parts, and the browser's words.
let message = { sentences: [[['loading']]], isError: false, detail: '' };

export function showMessage() {
  line.textContent = message.sentences
    .map((parts) => parts.map(([key, params]) => t(key, params)).join(''))
    .join(t('sentenceSeparator'));
  line.classList.toggle('error', message.isError);
  detailLine.hidden = !message.detail;
  detailLine.textContent = message.detail ? t('errorDetail', { error: message.detail }) : '';
}

// Says `sentences`; `detail` is what the browser said of an error, in its
// own words and language.
export function say(sentences, isError = false, detail = '') {
  message = { sentences, isError, detail };
  showMessage();
}
