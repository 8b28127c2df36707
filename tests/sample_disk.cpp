// The sample disk's files: a program loader, BASIC source, a text file and
// binary data long enough to cross a track boundary.
#include "sample_disk.h"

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
