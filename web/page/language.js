// The page's language: the one it opens in, the switch between the two, and
// every text and number as that language writes it (the texts are in
// texts.js).
import { kTexts } from './texts.js';

const kLanguageKey = 'd88extract-language';

// The stored choice, else Japanese when the browser lists any Japanese
// before English, else English.
function chooseLanguage() {
  try {
    const saved = localStorage.getItem(kLanguageKey);
    if (saved && saved in kTexts) return saved;
  } catch {
    // Storage may be refused (a file:// page in some engines): the browser's
    // languages decide then.
  }
  for (const tag of navigator.languages ?? [navigator.language]) {
    const primary = String(tag).toLowerCase().split('-')[0];
    if (primary === 'ja' || primary === 'en') return primary;
  }
  return 'en';
}

let lang = chooseLanguage();
let numbers = new Intl.NumberFormat(lang);

export const language = () => lang;

// Switches to the other language and remembers the choice for the next
// visit.
export function switchLanguage() {
  lang = kTexts[lang].otherLanguageCode;
  numbers = new Intl.NumberFormat(lang);
  try {
    localStorage.setItem(kLanguageKey, lang);
  } catch {
    // Not remembered where storage is refused; the page still switches.
  }
}

// A number as the page's language writes it. Both languages write whole
// numbers below 1,000 in plain digits, and the map's texts hold thousands
// of those: they skip the formatter, which costs far more.
export const formatNumber = (n) => (Number.isInteger(n) && n >= 0 && n < 1000 ? String(n) : numbers.format(n));

// The text `key` in the page's language, with each {name} replaced by
// params[name]; numbers are written as the language writes them.
export function t(key, params = {}) {
  return kTexts[lang][key].replace(/\{(\w+)\}/g, (_, name) => {
    const value = params[name];
    return typeof value === 'number' ? formatNumber(value) : String(value);
  });
}

// Whether the page has a text of that key.
export const hasText = (key) => key in kTexts[lang];

// Writes the page's fixed texts (data-t, data-t-label) in its language.
export function writeFixedTexts() {
  document.documentElement.lang = lang;
  document.title = t('title');
  for (const el of document.querySelectorAll('[data-t]')) el.textContent = t(el.dataset.t);
  for (const el of document.querySelectorAll('[data-t-label]')) el.setAttribute('aria-label', t(el.dataset.tLabel));
}
