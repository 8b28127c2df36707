// Input: images dropped anywhere on the page or chosen with the drop zone's
// controls. While a file is dragged over the page, a target over the whole
// page shows that it takes the drop. A single file dropped or chosen alone
// opens its disk view at once, whatever its name, unless it is a zip
// archive; several files, a folder (dropped, or chosen with the folder
// control) or a zip make a collection. A drop with nothing readable is named.
import { opensCollection } from './sources.js';

const chooser = document.getElementById('file');
const folderChooser = document.getElementById('folder');
const folderButton = document.getElementById('choose-folder');
const target = document.getElementById('drop-target');

// What a drop holds: one file to open alone, or the entries (or, where the
// engine gives no entries, the files) of a collection, or nothing. The
// entries are taken while the drop's event lasts: they are gone after it.
function fromDrop(transfer) {
  const items = [...(transfer.items ?? [])].filter((item) => item.kind === 'file');
  const dropped = [];
  // A file is taken as the File the item gives (an engine may give an
  // entry of a script's file that cannot be read), a folder as its entry.
  for (const item of items) {
    const entry = item.webkitGetAsEntry?.();
    dropped.push(entry?.isDirectory ? entry : item.getAsFile());
  }
  if (items.length === 0) dropped.push(...transfer.files);
  const present = dropped.filter(Boolean);
  if (!present.length) return { note: [[['noFile']]] };
  const [only] = present;
  if (present.length === 1 && only instanceof File && !opensCollection(only)) return { file: only };
  return { collection: { dropped: present } };
}

// Whether a drag carries files (not text or a link from the page itself).
const carriesFiles = (ev) => [...(ev.dataTransfer?.types ?? [])].includes('Files');

// `onFile(file, note)` is called for a file chosen or dropped alone, with
// what the page should say of how it came; `onCollection(input)` for a
// collection (see sources.js); `onNothing(note)` for a drop that held no
// file to read.
export function initInput({ onFile, onCollection, onNothing }) {
  const chosen = (files) => {
    if (files.length === 1 && !opensCollection(files[0])) onFile(files[0], []);
    else if (files.length) onCollection({ files });
  };
  chooser.addEventListener('change', () => {
    chosen([...chooser.files]);
    chooser.value = '';
  });
  folderButton.addEventListener('click', () => folderChooser.click());
  folderChooser.addEventListener('change', () => {
    const files = [...folderChooser.files];
    if (files.length) onCollection({ files });
    folderChooser.value = '';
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
    const { file, note, collection } = fromDrop(ev.dataTransfer);
    if (file) onFile(file, note ?? []);
    else if (collection) onCollection(collection);
    else onNothing(note);
  });
}

export const focusChooser = () => chooser.focus();
