// What the Windows host's tests put in place of a step that Wine cannot
// show: Wine keeps no named streams, so no download mark is ever copied
// there, and the failure of a copy is injected instead.
#pragma once

// Copies the container's download mark onto the new file at `path`, open
// as `file` (a HANDLE); false fails that file. The host's own copy unless a
// test has put another in its place.
extern bool (*g_copy_mark)(const wchar_t* path, void* file);
