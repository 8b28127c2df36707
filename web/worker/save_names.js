// The names the page saves files under, one for each entry it offers, the
// same for a file saved alone and in the zip. A file of FILE keeps its name
// there, with '_' for the characters some systems refuse; an entry that
// cannot have that name (an earlier entry of a name a later one took in
// FILE, or one whose name saves like another's) gets its entry number before
// its extension: "LONGFILE (3).DAT". No name on the disk holds a space (a
// space ends it), so a numbered name never clashes with another.
import { saveName } from './names.js';

// `name` with " (number)" put before its extension, which stays last.
export function numberedName(name, number) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)} (${number})${name.slice(dot)}` : `${name} (${number})`;
}

// Gives each entry of `entries` that is offered (saved) its saveName: first
// the files of FILE whose shown name needs no change, then the other files
// of FILE, each under its plain name while it is free, then the earlier
// entries of reused names, numbered.
export function assignSaveNames(entries) {
  const taken = new Set();
  const give = (e, name) => {
    e.saveName = name;
    taken.add(name);
  };
  const inFile = entries.filter((e) => e.saved && e.replacedBy === undefined);
  for (const e of inFile) {
    const plain = saveName(e.shownName);
    if (plain === e.shownName && !taken.has(plain)) give(e, plain);
  }
  for (const e of inFile) {
    if (e.saveName !== undefined) continue;
    const plain = saveName(e.shownName);
    give(e, taken.has(plain) ? numberedName(plain, e.index + 1) : plain);
  }
  for (const e of entries) {
    if (e.saved && e.replacedBy !== undefined) give(e, numberedName(saveName(e.shownName), e.index + 1));
  }
}
