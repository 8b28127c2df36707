# Writes the text file IN to OUT as every Notepad the Windows program runs on
# reads it: a UTF-8 byte order mark, then the text with CR LF line ends.
# Notepad before Windows 10 1903 takes a file without the mark for the ANSI
# code page, and shows an LF-only file as one long line.
#
# A Markdown file (NAME.md, in Japanese NAME.ja.md) is first laid out as
# plain text by pandoc with cmake/plain_text.lua: Notepad shows no Markdown,
# so the zip's README carries no marks, tables are aligned columns, and it
# speaks only of the files the zip holds, NAMES ("SOURCE:ZIPNAME" joined by
# ","), by the names the zip gives them.
#
# Usage: cmake -DIN=README.md -DOUT=README.txt [-DPANDOC=pandoc -DNAMES=...] -P windows_text.cmake
if(IN MATCHES "\\.md$")
  if(NOT PANDOC)
    message(FATAL_ERROR "pandoc not found: install the package pandoc")
  endif()
  set(language en)
  if(IN MATCHES "\\.ja\\.md$")
    set(language ja)
  endif()
  execute_process(COMMAND ${PANDOC} --from=gfm --to=plain
                          --lua-filter=${CMAKE_CURRENT_LIST_DIR}/plain_text.lua
                          --metadata=plain_language:${language} --metadata=zip_names:${NAMES}
                          "${IN}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "pandoc could not lay out ${IN} as plain text (status ${status}):\n${errors}")
  endif()
else()
  file(READ "${IN}" text)
endif()
# A line that already ends in CR LF keeps one CR.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUT}" "${byte_order_mark}${text}")
