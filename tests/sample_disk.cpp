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
