# Writes the text file IN to OUT as every Notepad the Windows program runs on
# reads it: a UTF-8 byte order mark, then the text with CR LF line ends.
# Notepad before Windows 10 1903 takes a file without the mark for the ANSI
# code page, and shows an LF-only file as one long line.
#
# Usage: cmake -DIN=README.md -DOUT=README.txt -P windows_text.cmake
file(READ "${IN}" text)
# A line that already ends in CR LF keeps one CR.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUT}" "${byte_order_mark}${text}")
