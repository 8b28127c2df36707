# Reads each Markdown file of PAGES (a list) as GitHub renders it, with
# pandoc's reader of GitHub's Markdown and cmake/markdown_spaces.lua, and
# fails where the rendered text shows a half-width space in Japanese text:
# GitHub turns a line break inside a paragraph into a space, which
# Chromium-based browsers show, so a Japanese paragraph is one source line.
#
# Usage: cmake -DPANDOC=... -DPAGES="README.ja.md" -P check_markdown.cmake
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${PANDOC} --from=gfm --to=plain
                          --lua-filter=${CMAKE_CURRENT_LIST_DIR}/markdown_spaces.lua "${page}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${page}, as GitHub renders it:\n${errors}")
  endif()
endforeach()
