// Saving: one file, or the zip of all, as a download the browser keeps.
// The worker reads the bytes back from where the tool wrote them; the page
// only hands them to the browser.
const button = document.getElementById('save-all');

// The name of the zip asked for and not yet received.
let pendingZip = null;

// `onSaveAll()` is called when the person asks for the zip.
export function initSave({ onSaveAll }) {
  button.addEventListener('click', onSaveAll);
}

export const enableSaveAll = (enabled) => {
  button.disabled = !enabled;
};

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

// The zip asked for will come as `name`.zip.
export const expectZip = (name) => {
  pendingZip = name;
};

// A stopped run's zip never comes.
export const forgetZip = () => {
  pendingZip = null;
};

export function receiveZip(data) {
  if (pendingZip === null) return;
  download(`${pendingZip}.zip`, data, 'application/zip');
  pendingZip = null;
}
