// Input: an image dropped on the drop zone or chosen with its control. Of a
// drop, the first file is taken, with a note when there was more, and a
// folder or nothing readable is named.
const zone = document.getElementById('drop');
const chooser = document.getElementById('file');

// What a drop holds: the first file, and a note when there was more, or a
// folder, or nothing to read.
function fromDrop(transfer) {
  const items = [...(transfer.items ?? [])].filter((item) => item.kind === 'file');
  const files = [...transfer.files];
  let first = null;
  let folder = null;
  for (let i = 0; i < items.length; ++i) {
    const entry = items[i].webkitGetAsEntry?.();
    if (entry?.isDirectory) folder ??= entry.name;
    else if (!first) first = items[i].getAsFile();
  }
  if (items.length === 0 && files.length > 0) first = files[0];
  const count = Math.max(items.length, files.length);
  if (!first) return { note: folder ? [[['folder', { name: folder }]]] : [[['noFile']]] };
  return { file: first, note: count > 1 ? [[['severalFiles', { count, name: first.name }]]] : [] };
}

// `onFile(file, note)` is called for a file chosen or dropped, with what
// the page should say of how it came; `onNothing(note)` for a drop that
// held no file to read.
export function initInput({ onFile, onNothing }) {
  chooser.addEventListener('change', () => {
    const [file] = chooser.files;
    if (file) onFile(file, []);
    chooser.value = '';
  });
  zone.addEventListener('dragover', (ev) => {
    ev.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (ev) => {
    ev.preventDefault();
    zone.classList.remove('over');
    const { file, note } = fromDrop(ev.dataTransfer);
    if (file) onFile(file, note);
    else onNothing(note);
  });
  // A file dropped anywhere else would make the browser leave the page.
  window.addEventListener('dragover', (ev) => ev.preventDefault());
  window.addEventListener('drop', (ev) => ev.preventDefault());
}

export const focusChooser = () => chooser.focus();
