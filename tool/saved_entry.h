// One entry's file written again after the tool's run, for the browser
// edition: it saves an entry that a later entry of the same name replaced in
// FILE, with the bytes the run read for it.
#pragma once

// Writes the file of entry `index` of the last run's directory under the
// entry's own name into `directory`, a directory directly in the working
// directory (made when missing), read and written as the run extracts every
// entry: true when written whole. The run's FILE is left as it is, and so is
// the working directory. False for no such entry, a file whose sectors
// cannot all be read, a name that is no plain file name, or a `directory`
// that is not one plain name or cannot be entered; nothing of the file is
// left then.
bool save_entry_into(int index, const char* directory);
