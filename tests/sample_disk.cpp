// The sample disk's files: a program loader, BASIC source, a text file and
// binary data long enough to cross a track boundary.
#include "sample_disk.h"

#include <cstdio>
#include <string>

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

FsDisk sample_disk() {
  FsDisk disk;
  disk.add_file("AUTOEXEC", "BAS",
                text("10 SCREEN 0:WIDTH 80:CLS\r\n20 PRINT \"SAMPLE DISK\"\r\n"
                     "30 RUN \"MENU.BAS\"\r\n\x1a"));
  disk.add_file("MENU", "BAS",
                text("10 PRINT \"1. GAME\"\r\n20 PRINT \"2. README\"\r\n"
                     "30 INPUT A\r\n40 IF A=1 THEN BLOAD \"GAME.BIN\",R\r\n\x1a"));
  disk.add_file("README", "TXT",
                text("This disk was made by the d88extract test-image builder.\r\n"
                     "Every file on it is made up.\r\n\x1a"));
  disk.add_file("GAME", "BIN", pattern(18 * 512, 0x40));
  disk.add_file("TITLE", "PIC", pattern(3 * 512, 0x11));
  return disk;
}

FsDisk japanese_names_disk() {
  FsDisk disk(4);
  disk.add_file("\x83Q\x81[\x83\x80", "BIN", pattern(4 * 512, 0x20));    // ゲーム.BIN
  disk.add_file("\xc3\xbd\xc4", "TXT", text("tesuto\r\n\x1a"));          // ﾃｽﾄ.TXT
  disk.add_file("\x83\x5c\x83\x74\x83\x67", "DAT", pattern(512, 0x30));  // ソフト.DAT
  disk.add_file("\x1b[2J\x07", "", text("bell\r\n\x1a"));
  disk.add_file("\x95\x5c\x8e\xa6", "", pattern(2 * 512, 0x50));  // 表示
  // The last file's second sector (track 2, R 9) is missing.
  disk.drop_sector(2, 9);
  return disk;
}

FsDisk largest_file_disk() {
  FsDisk disk(156);
  std::string text;
  text.reserve(kLargestFileBytes);
  // "NNNNNN 行目：日本語のテキスト ｶﾀｶﾅ<TAB>タブ" and CR LF: each line says
  // its number, so that a row in sight shows where the view stands.
  const std::string words =
      " \x8ds\x96\xda\x81"
      "F\x93\xfa\x96{\x8c\xea\x82\xcc\x83"
      "e\x83L\x83X\x83g \xb6\xc0\xb6\xc5\t\x83^\x83u\r\n";
  char number[16];
  for (int line = 1;; ++line) {
    static_cast<void>(snprintf(number, sizeof number, "%06d", line));
    if (text.size() + 6 + words.size() + 1 > kLargestFileBytes) {
      break;
    }
    text += number;
    text += words;
  }
  // Spaces up to the last byte, which ends the text.
  text.resize(kLargestFileBytes - 1, ' ');
  text += '\x1a';
  disk.add_file("LARGEST", "TXT", Bytes(text.begin(), text.end()));
  return disk;
}
