// Input: an image dropped anywhere on the page or chosen with the drop
// zone's control. While a file is dragged over the page, a target over the
// whole page shows that it takes the drop. Of a drop, the first file is
// taken, with a note when there was more, and a folder or nothing readable
// is named.
const chooser = document.getElementById('file');
const target = document.getElementById('drop-target');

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

// Whether a drag carries files (not text or a link from the page itself).
const carriesFiles = (ev) => [...(ev.dataTransfer?.types ?? [])].includes('Files');

// `onFile(file, note)` is called for a file chosen or dropped, with what
// the page should say of how it came; `onNothing(note)` for a drop that
// held no file to read.
export function initInput({ onFile, onNothing }) {
  chooser.addEventListener('change', () => {
    const [file] = chooser.files;
    if (file) onFile(file, []);
    chooser.value = '';
  });
  // The drag's enters and leaves pass from element to element: the target
  // shows while more have entered than left, and never stays after a drop.
  let depth = 0;
  const hideTarget = () => {
    depth = 0;
    target.hidden = true;
  };
  window.addEventListener('dragenter', (ev) => {
    if (!carriesFiles(ev)) return;
    depth += 1;
    target.hidden = false;
  });
  window.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) target.hidden = true;
  });
  // Every drag over the page may drop: else the browser would open the
  // file in place of the page.
  window.addEventListener('dragover', (ev) => {
    ev.preventDefault();
    if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (ev) => {
    ev.preventDefault();
    hideTarget();
    const { file, note } = fromDrop(ev.dataTransfer);
    if (file) onFile(file, note);
    else onNothing(note);
  });
}

export const focusChooser = () => chooser.focus();
