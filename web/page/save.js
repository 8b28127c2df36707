// Saving: one file, or the zip of all, as a download the browser keeps, and
// the line beside "Save all" that says what was saved. The worker reads the
// bytes back from where the tool wrote them; the page only hands them to the
// browser.
import { t } from './language.js';

const button = document.getElementById('save-all');
const savedLine = document.getElementById('saved');

// The name of the zip asked for and not yet received.
let pendingZip = null;
// What the line says, as [key, params], so that a change of language writes
// it anew; null for nothing.
let saved = null;

// `onSaveAll()` is called when the person asks for the zip.
export function initSave({ onSaveAll }) {
  button.addEventListener('click', onSaveAll);
}

export const enableSaveAll = (enabled) => {
  button.disabled = !enabled;
};

export function showSaved() {
  savedLine.textContent = saved ? t(...saved) : '';
}

function tell(key, params) {
  saved = [key, params];
  showSaved();
}

// A new disk starts with nothing saved.
export function forgetSaved() {
  saved = null;
  showSaved();
}

export function download(name, data, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Saves one file, and says so.
export function saveFile(name, data) {
  download(name, data);
  tell('savedFile', { name, bytes: data.length });
}

// The zip asked for will come as `name`.zip.
export const expectZip = (name) => {
  pendingZip = name;
};

// A stopped run's zip never comes.
export const forgetZip = () => {
  pendingZip = null;
};

// The zip, holding `count` files.
export function receiveZip(data, count) {
  if (pendingZip === null) return;
  const name = `${pendingZip}.zip`;
  download(name, data, 'application/zip');
  tell(count === 1 ? 'savedZipOne' : 'savedZip', { name, count });
  pendingZip = null;
}
