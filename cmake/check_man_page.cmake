# Renders each man page of PAGES (a list) as man(1) does, through preconv and
# `groff -man -ww` with GROFF and PRECONV, and fails on any warning. Every
# page is rendered for a terminal; a page in English for a typesetter too,
# whose fonts have no Japanese glyphs. The output is made, not suppressed
# with -z, since some warnings (a line that cannot be adjusted) come only
# when lines are output.
#
# A Japanese page (NAME.ja.N) is also read as a terminal shows it, at man's
# 80 columns and with no line broken at all: groff turns each line break of
# the source into a half-width space, which Japanese text does not take, and
# the man macros turn hyphenation back on after an example. So no space may
# stand between two Japanese characters or beside 、。「」（）, and no line
# may end in a hyphen that hyphenation put there.
#
# Each page is rendered at every line length from 60 to 100 columns, as
# terminals of those widths show it (man-db's range). A command in the text
# (`nkf -w log.txt`) must not be broken across lines, where an option at a
# line's start reads as a word broken by a hyphen: no line may start with an
# option. A Japanese page is read at those widths as Japanese is set: no
# line may end in an opening bracket (groff 1.22's ja.tmac lets a line break
# after 「 and （) nor start with a closing one or 、。; a number stays with
# the counter or word that follows it (no line ends in a number before a
# line of Japanese text: 1 行, 512 バイト, but UTF-8 ⏎ なら may break); what
# stands in 「」, a literal or a section's name, is never broken (no line
# holds a 「 without its 」); and a message of the program, a tag of the
# diagnostics, breaks only at a space.
#
# Usage: cmake -DGROFF=... -DPRECONV=... -DPAGES="doc/a.1;doc/a.ja.1" -P check_man_page.cmake
if(NOT PAGES AND PAGE)
  set(PAGES ${PAGE})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/japanese_text.cmake)

# Fails with `what` and the lines where `pattern` (which may span one line
# end) matches `text`.
function(d88_fail_on text pattern what)
  string(REGEX MATCHALL "[^\n]*(${pattern})[^\n]*" found "${text}")
  if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "${what}:\n${found}")
  endif()
endfunction()

foreach(page IN LISTS PAGES)
  set(japanese_page FALSE)
  set(devices utf8)
  if(page MATCHES "\\.ja\\.[1-9]$")
    set(japanese_page TRUE)
  else()
    list(APPEND devices ps)
  endif()
  foreach(device IN LISTS devices)
    execute_process(COMMAND ${PRECONV} ${page}
                    COMMAND ${GROFF} -man -ww -T${device}
                    RESULTS_VARIABLE statuses OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT statuses STREQUAL "0;0" OR NOT err STREQUAL "" OR out STREQUAL "")
      message(FATAL_ERROR "preconv | groff -man -ww -T${device} on ${page} (status ${statuses}):\n${err}")
    endif()
  endforeach()

  # Every line length in one run: the man macros take the register LL at
  # each .TH, so the page is read once for each length. Plain text, without
  # the overstriking that marks bold and italics.
  get_filename_component(name ${page} NAME)
  set(widths_page "${CMAKE_CURRENT_BINARY_DIR}/${name}.widths")
  file(READ ${page} text)
  set(widths_text "")
  foreach(columns RANGE 60 100)
    string(APPEND widths_text ".nr LL ${columns}n\n${text}")
  endforeach()
  file(WRITE ${widths_page} "${widths_text}")
  execute_process(COMMAND ${PRECONV} ${widths_page}
                  COMMAND ${GROFF} -man -Tutf8 -P-cbou
                  RESULTS_VARIABLE statuses OUTPUT_VARIABLE out ERROR_QUIET)
  file(REMOVE ${widths_page})
  if(NOT statuses STREQUAL "0;0" OR out STREQUAL "")
    message(FATAL_ERROR "preconv | groff -man -Tutf8 on ${page} at 60 to 100 columns (status ${statuses})")
  endif()
  set(at_widths "${page} at 60 to 100 columns")
  d88_fail_on("${out}" "\n *[-‐][A-Za-z0-9-]"
              "${at_widths}: a command broken across lines, an option at a line's start (an unbreakable space \\~ keeps it whole)")
  if(japanese_page)
    d88_fail_on("${out}" "${d88_opening} *\n"
                "${at_widths}: a line ends in an opening bracket (\\& after the bracket keeps it with what follows)")
    d88_fail_on("${out}" "\n *${d88_closing}"
                "${at_widths}: a line starts with a closing bracket or punctuation")
    d88_fail_on("${out}" "${d88_number} *\n *${d88_japanese}"
                "${at_widths}: a number apart from the counter or word after it (\\~ between them keeps them together)")
    # A class of bytes cannot hold 」, three bytes in UTF-8: it stands as
    # one control byte for this search.
    string(ASCII 1 closing_quote)
    string(REPLACE "」" "${closing_quote}" quotes "${out}")
    d88_fail_on("${quotes}" "「[^${closing_quote}\n]*\n"
                "${at_widths}: a break inside 「」 (\\& between its Japanese characters and \\~ for its spaces keep it whole)")

    # The program's messages, the tags of the list of diagnostics, are
    # literals too: such a line may break at a space, never between two of
    # its Japanese characters. Joined again at each line break, the page
    # holds each tag once at every width.
    string(REGEX MATCHALL "\n\\.TP\n[^.\n][^\n]*" tags "${text}")
    string(REGEX REPLACE "\n *" " " joined "${out}")
    string(LENGTH "${joined}" joined_length)
    foreach(tag IN LISTS tags)
      string(REGEX REPLACE "^\n\\.TP\n" "" tag "${tag}")
      string(REGEX REPLACE "\\\\f[BIRP]|\\\\&|\\\\:" "" tag "${tag}")
      string(REPLACE "\\~" " " tag "${tag}")
      string(REPLACE "\\-" "-" tag "${tag}")
      string(REPLACE "${tag}" "" rest "${joined}")
      string(LENGTH "${rest}" rest_length)
      string(LENGTH "${tag}" tag_length)
      math(EXPR times "(${joined_length} - ${rest_length}) / ${tag_length}")
      if(NOT times EQUAL 41)
        message(FATAL_ERROR "${at_widths}: the message ${tag} is broken between two Japanese characters "
                            "at some width (\\& between them keeps them together)")
      endif()
    endforeach()

    foreach(length 78n 4000n)
      execute_process(COMMAND ${PRECONV} ${page}
                      COMMAND ${GROFF} -man -Tutf8 -P-cbou -rLL=${length}
                      RESULTS_VARIABLE statuses OUTPUT_VARIABLE out)
      if(NOT statuses STREQUAL "0;0" OR out STREQUAL "")
        message(FATAL_ERROR "preconv | groff -man -Tutf8 on ${page} (status ${statuses})")
      endif()
      d88_fail_on("${out}" "${d88_misplaced_space}"
                  "${page}, ${length} a line: a half-width space in Japanese text (a source line break?)")
      d88_fail_on("${out}" "‐\n" "${page}, ${length} a line: a word broken by hyphenation")
    endforeach()
  endif()
endforeach()
