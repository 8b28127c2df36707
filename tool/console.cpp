// Terminal lookup for the standard streams and the way entry names are shown
// on a terminal, on POSIX hosts (locale codeset, iconv) and on Windows
// (console code page, MultiByteToWideChar).
#include "console.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A code page 932 character is one or two bytes, and every one of them is
// in Unicode's basic plane: at most three bytes in UTF-8.
constexpr size_t kLongestCharacter = 2;
constexpr size_t kLongestUtf8Character = 3;

}  // namespace

#ifdef _WIN32

namespace {

constexpr unsigned kCodePage932 = 932;

}  // namespace

Terminal terminal_of(FILE* stream) {
  // GetConsoleMode succeeds only for a console handle; _isatty alone would
  // also accept other character devices such as NUL.
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode = 0;
  if (handle == -1 || GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) == 0) {
    return Terminal::kNone;
  }
  switch (GetConsoleOutputCP()) {
    case CP_UTF8:
      return Terminal::kUtf8;
    case kCodePage932:
      return Terminal::kShiftJis;
    default:
      return Terminal::kOther;
  }
}

namespace {

// Windows converts from code page 932 in every installation.
bool converter_available() { return true; }

// The UTF-8 bytes of the `length` bytes at `in` when they are exactly one
// code page 932 character; their count, 0 when they are not one character.
size_t convert_character(const char* in, size_t length, char (&out)[kLongestUtf8Character]) {
  wchar_t wide[kLongestCharacter];
  // MB_ERR_INVALID_CHARS: a byte that forms no character fails the call
  // instead of coming back as the default character.
  const int units = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, in,
                                        static_cast<int>(length), wide,
                                        static_cast<int>(kLongestCharacter));
  if (units != 1) {
    return 0;
  }
  const int written = WideCharToMultiByte(CP_UTF8, 0, wide, 1, out, static_cast<int>(sizeof out),
                                          nullptr, nullptr);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

}  // namespace

void close_name_converter() {}

#else

namespace {

// Codeset names compared the way glibc matches them: letters and digits
// only, in one case, so "UTF-8", "utf8" and "Shift_JIS", "SJIS" all match.
Terminal terminal_for_codeset(const char* codeset, size_t length) {
  constexpr size_t kLongestKnown = 10;  // "WINDOWS31J"
  char key[kLongestKnown + 1];
  size_t key_length = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = codeset[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) {
      continue;
    }
    if (key_length == kLongestKnown) {
      return Terminal::kOther;
    }
    key[key_length++] = c;
  }
  key[key_length] = '\0';
  if (strcmp(key, "UTF8") == 0) {
    return Terminal::kUtf8;
  }
  static const char* const kShiftJisNames[] = {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J",
                                               "MS932"};
  for (const char* known : kShiftJisNames) {
    if (strcmp(key, known) == 0) {
      return Terminal::kShiftJis;
    }
  }
  return Terminal::kOther;
}

// The codeset part of a locale name, "language_TERRITORY.codeset@modifier";
// a name without one says nothing about the encoding.
Terminal terminal_for_locale_name(const char* name) {
  const char* dot = strchr(name, '.');
  if (dot == nullptr) {
    return Terminal::kOther;
  }
  ++dot;
  return terminal_for_codeset(dot, strcspn(dot, "@"));
}

}  // namespace

Terminal terminal_of(FILE* stream) {
  // The stream's own descriptor: a caller may have pointed stdout or
  // stderr at another file.
  if (isatty(fileno(stream)) == 0) {
    return Terminal::kNone;
  }
  // newlocale looks the user's locale up from LC_ALL, LC_CTYPE and LANG as
  // setlocale would, but into a separate object: the program stays in the
  // "C" locale.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user != static_cast<locale_t>(nullptr)) {
    const char* codeset = nl_langinfo_l(CODESET, user);
    const Terminal terminal = terminal_for_codeset(codeset, strlen(codeset));
    freelocale(user);
    return terminal;
  }
  // A locale that is named but not installed on this host still names the
  // terminal's encoding; the first variable set decides, as above.
  const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      return terminal_for_locale_name(value);
    }
  }
  return Terminal::kOther;
}

namespace {

// The converter from code page 932 to UTF-8, opened at the first name that
// needs it and kept for the rest of the run. glibc names code page 932
// "CP932"; a C library without it leaves the names to be shown as ASCII.
iconv_t g_converter = nullptr;
bool g_converter_tried = false;

bool converter_available() {
  if (!g_converter_tried) {
    g_converter_tried = true;
    g_converter = iconv_open("UTF-8", "CP932");
  }
  // iconv_open reports failure as (iconv_t)-1.
  return reinterpret_cast<intptr_t>(g_converter) != -1;
}

// The UTF-8 bytes of the `length` bytes at `in` when they are exactly one
// code page 932 character; their count, 0 when they are not one character.
size_t convert_character(const char* in, size_t length, char (&out)[kLongestUtf8Character]) {
  // iconv takes its input through a pointer to non-const.
  char bytes[kLongestCharacter];
  memcpy(bytes, in, length);
  char* in_next = bytes;
  size_t in_left = length;
  char* out_next = out;
  size_t out_left = sizeof out;
  // An earlier call may have stopped at an incomplete or invalid character:
  // start over from the initial state.
  static_cast<void>(iconv(g_converter, nullptr, nullptr, nullptr, nullptr));
  const size_t result = iconv(g_converter, &in_next, &in_left, &out_next, &out_left);
  if (result == static_cast<size_t>(-1) || in_left != 0) {
    return 0;
  }
  return sizeof out - out_left;
}

}  // namespace

void close_name_converter() {
  if (g_converter_tried && converter_available()) {
    static_cast<void>(iconv_close(g_converter));
  }
  g_converter = nullptr;
  g_converter_tried = false;
}

#endif

namespace {

constexpr char kReplacement = '?';

// Whether a character, in UTF-8, is a C0 control, DEL or a C1 control. The
// first two are single bytes; U+0080..U+009F are 0xC2 0x80..0xC2 0x9F.
bool is_control(const char* utf8, size_t length) {
  const auto first = static_cast<unsigned char>(utf8[0]);
  const auto second = length > 1 ? static_cast<unsigned char>(utf8[1]) : 0U;
  return (length == 1 && (first < 0x20 || first == 0x7F)) ||
         (length == 2 && first == 0xC2 && second < 0xA0);
}

bool is_printable_ascii(char c) { return c >= 0x20 && c <= 0x7E; }

// Appends `count` bytes to the shown name of `*length` bytes. A name never
// fills it (see kShownNameSize); should a longer string come, it is cut at
// the end, with room kept for the NUL.
void append(char (&shown)[kShownNameSize], size_t* length, const char* bytes, size_t count) {
  if (count < sizeof shown - *length) {
    memcpy(shown + *length, bytes, count);
    *length += count;
  }
}

void append_repeated(char (&shown)[kShownNameSize], size_t* length, char c, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    append(shown, length, &c, 1);
  }
}

// Appends what the character starting at `name` shows as on a UTF-8 or
// Shift_JIS terminal; returns how many stored bytes it covers.
size_t show_character(const char* name, Terminal terminal, char (&shown)[kShownNameSize],
                      size_t* length) {
  char utf8[kLongestUtf8Character];
  // A byte that is no character on its own may be the first of two.
  size_t stored = 1;
  size_t utf8_length = convert_character(name, stored, utf8);
  if (utf8_length == 0 && name[1] != '\0') {
    stored = 2;
    utf8_length = convert_character(name, stored, utf8);
  }
  if (utf8_length == 0) {
    // The byte forms no character; the next one is looked at on its own.
    append_repeated(shown, length, kReplacement, 1);
    return 1;
  }
  if (is_control(utf8, utf8_length)) {
    // One '?' for each byte, so that the columns still add up.
    append_repeated(shown, length, kReplacement, stored);
  } else if (terminal == Terminal::kUtf8) {
    append(shown, length, utf8, utf8_length);
  } else {
    append(shown, length, name, stored);
  }
  return stored;
}

}  // namespace

void show_name(const char* name, Terminal terminal, char (&shown)[kShownNameSize]) {
  const bool by_character = (terminal == Terminal::kUtf8 || terminal == Terminal::kShiftJis) &&
                            converter_available();
  size_t length = 0;
  size_t stored = 0;
  while (name[stored] != '\0') {
    if (by_character) {
      stored += show_character(name + stored, terminal, shown, &length);
    } else if (terminal == Terminal::kNone || is_printable_ascii(name[stored])) {
      append(shown, &length, name + stored, 1);
      ++stored;
    } else {
      append_repeated(shown, &length, kReplacement, 1);
      ++stored;
    }
  }
  if (stored < kLongestName) {
    append_repeated(shown, &length, ' ', kLongestName - stored);
  }
  shown[length] = '\0';
}
