// The message line under the drop zone: what the page says of the last
// image, kept as texts and values so that a change of language writes it
// anew.
import { t } from './language.js';

const line = document.getElementById('message');

// Sentences, each a list of [key, params] parts.
let message = { sentences: [[['loading']]], isError: false };

export function showMessage() {
  line.textContent = message.sentences
    .map((parts) => parts.map(([key, params]) => t(key, params)).join(''))
    .join(t('sentenceSeparator'));
  line.classList.toggle('error', message.isError);
}

export function say(sentences, isError = false) {
  message = { sentences, isError };
  showMessage();
}
