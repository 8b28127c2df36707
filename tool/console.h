// Whether standard error is a terminal that expects UTF-8, which decides the
// encoding of the Japanese messages.
#pragma once

// POSIX: standard error is a terminal and the codeset of the user's locale
// (LC_ALL, else LC_CTYPE, else LANG) is UTF-8. Windows: standard error is a
// console whose output code page is 65001. The program's own locale is left
// as it is, so nothing else is formatted differently.
bool stderr_expects_utf8();
