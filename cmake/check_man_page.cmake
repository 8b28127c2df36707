# Renders each man page of PAGES (a list) as man(1) does, through preconv and
# `groff -man -ww` with GROFF and PRECONV, and fails on any warning. Every
# page is rendered for a terminal; a page in English for a typesetter too,
# whose fonts have no Japanese glyphs. The output is made, not suppressed
# with -z, since some warnings (a line that cannot be adjusted) come only
# when lines are output.
#
# Usage: cmake -DGROFF=... -DPRECONV=... -DPAGES="doc/a.1;doc/a.ja.1" -P check_man_page.cmake
if(NOT PAGES AND PAGE)
  set(PAGES ${PAGE})
endif()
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
endforeach()
