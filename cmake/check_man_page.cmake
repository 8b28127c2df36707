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
# A command in the text (`nkf -w log.txt`) must not be broken across lines,
# where an option at a line's start reads as a word broken by a hyphen: each
# page is rendered at every line length from 60 to 100 columns, as
# terminals of those widths show it, and no line may start with an option.
#
# Usage: cmake -DGROFF=... -DPRECONV=... -DPAGES="doc/a.1;doc/a.ja.1" -P check_man_page.cmake
if(NOT PAGES AND PAGE)
  set(PAGES ${PAGE})
endif()

# A character of Japanese text in UTF-8: U+3000 to U+9FFF (punctuation, kana,
# kanji: a lead byte of 0xE3 to 0xE9) or a full-width form (U+FF00 to U+FFEF:
# 0xEF, then 0xBC to 0xBF).
string(ASCII 227 lead_first)
string(ASCII 233 lead_last)
string(ASCII 239 lead_forms)
string(ASCII 188 forms_first)
string(ASCII 191 forms_last)
string(ASCII 128 tail_first)
string(ASCII 191 tail_last)
set(tail "[${tail_first}-${tail_last}]")
set(japanese "([${lead_first}-${lead_last}]${tail}${tail}|${lead_forms}[${forms_first}-${forms_last}]${tail})")
set(punctuation "(、|。|「|」|（|）)")
set(misplaced_space "${japanese} +${japanese}|${punctuation} +[^ \n]|[^ \n] +${punctuation}")

foreach(page IN LISTS PAGES)
  set(devices utf8)
  if(NOT page MATCHES "\\.ja\\.[1-9]$")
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
  # each .TH, so the page is read once for each length.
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
  string(REGEX MATCHALL "\n *[-‐][A-Za-z0-9-][^\n]*" broken "${out}")
  if(broken)
    string(REPLACE ";" "" broken "${broken}")
    message(FATAL_ERROR "${page}: a command broken across lines, an option at a line's start "
                        "(an unbreakable space \\~ keeps it whole):${broken}")
  endif()

  if(page MATCHES "\\.ja\\.[1-9]$")
    # Plain text, without the overstriking that marks bold and italics.
    foreach(length 78n 4000n)
      execute_process(COMMAND ${PRECONV} ${page}
                      COMMAND ${GROFF} -man -Tutf8 -P-cbou -rLL=${length}
                      RESULTS_VARIABLE statuses OUTPUT_VARIABLE out)
      if(NOT statuses STREQUAL "0;0" OR out STREQUAL "")
        message(FATAL_ERROR "preconv | groff -man -Tutf8 on ${page} (status ${statuses})")
      endif()
      string(REGEX MATCHALL "[^\n]*(${misplaced_space})[^\n]*" spaced "${out}")
      if(spaced)
        string(REPLACE ";" "\n" spaced "${spaced}")
        message(FATAL_ERROR "${page}, ${length} a line: a half-width space in Japanese text "
                            "(a source line break?):\n${spaced}")
      endif()
      string(REGEX MATCHALL "[^\n]*‐\n" hyphenated "${out}")
      if(hyphenated)
        string(REPLACE ";" "" hyphenated "${hyphenated}")
        message(FATAL_ERROR "${page}, ${length} a line: a word broken by hyphenation:\n${hyphenated}")
      endif()
    endforeach()
  endif()
endforeach()
