// The way entry names are shown on a terminal: by the code page 932
// characters they form, as the host's converter reads them.
#include "console.h"

#include <cstring>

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
  size_t utf8_length = host_cp932_to_utf8(name, stored, utf8);
  if (utf8_length == 0 && name[1] != '\0') {
    stored = 2;
    utf8_length = host_cp932_to_utf8(name, stored, utf8);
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
  const bool by_character =
      (terminal == Terminal::kUtf8 || terminal == Terminal::kShiftJis) && host_cp932_available();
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
