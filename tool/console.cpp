// Terminal encoding lookup for standard error, on POSIX hosts and Windows.
#include "console.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32

bool stderr_expects_utf8() {
  // GetConsoleMode succeeds only for a console handle; _isatty alone would
  // also accept other character devices such as NUL.
  const intptr_t handle = _get_osfhandle(_fileno(stderr));
  DWORD mode = 0;
  return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0 &&
         GetConsoleOutputCP() == CP_UTF8;
}

#else

namespace {

bool is_utf8_codeset(const char* codeset, size_t length) {
  const char* const kNames[] = {"UTF-8", "UTF8"};
  return std::ranges::any_of(kNames, [&](const char* name) {
    return length == strlen(name) && strncasecmp(codeset, name, length) == 0;
  });
}

// The codeset part of a locale name, "language_TERRITORY.codeset@modifier".
bool name_says_utf8(const char* name) {
  const char* dot = strchr(name, '.');
  if (dot == nullptr) {
    return false;
  }
  ++dot;
  return is_utf8_codeset(dot, strcspn(dot, "@"));
}

}  // namespace

bool stderr_expects_utf8() {
  if (isatty(STDERR_FILENO) == 0) {
    return false;
  }
  // newlocale looks the user's locale up from LC_ALL, LC_CTYPE and LANG as
  // setlocale would, but into a separate object: the program stays in the
  // "C" locale.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user != static_cast<locale_t>(nullptr)) {
    const char* codeset = nl_langinfo_l(CODESET, user);
    const bool utf8 = is_utf8_codeset(codeset, strlen(codeset));
    freelocale(user);
    return utf8;
  }
  // A locale that is named but not installed on this host still names the
  // terminal's encoding; the first variable set decides, as above.
  const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      return name_says_utf8(value);
    }
  }
  return false;
}

#endif
