# Checks the text files of the Windows zip as Notepad shows them: each starts
# with a UTF-8 byte order mark and ends every line in CR LF; none shows a
# Markdown mark (** `` ` `` [..](..) ![..] <!-- --> a # heading, a | table |,
# a ``` fence); a README names no file that the zip does not hold (the other
# Markdown files, the contributors' guide, the screenshots, LICENSE without
# .txt); and a Japanese one (NAME.ja.txt) is broken into lines as Japanese is
# set: no line ends in an opening bracket or starts with a closing one or
# 、。, and no number stands apart from the counter after it (1 ⏎ つ).
#
# Usage, on the zip's files:
#   cmake -DTEXTS="README.txt;README.ja.txt;CHANGELOG.txt" -P check_windows_text.cmake
# or on the files as the build writes them from the sources (windows_text.cmake),
# written to WORK_DIR first:
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DPANDOC=... -DNAMES=README.md:README.txt,... -P check_windows_text.cmake
include(${CMAKE_CURRENT_LIST_DIR}/japanese_text.cmake)

if(SOURCE_DIR)
  file(MAKE_DIRECTORY ${WORK_DIR})
  string(REPLACE "," ";" pairs "${NAMES}")
  set(TEXTS "")
  foreach(pair IN LISTS pairs)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    if(NOT source MATCHES "\\.md$")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${SOURCE_DIR}/${source} -DOUT=${WORK_DIR}/${target}
                            -DPANDOC=${PANDOC} -DNAMES=${NAMES}
                            -P ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Writing ${target} from ${source} failed:\n${errors}")
    endif()
    list(APPEND TEXTS ${WORK_DIR}/${target})
  endforeach()
endif()
if(NOT TEXTS)
  message(FATAL_ERROR "No text files to check: give TEXTS, or SOURCE_DIR, WORK_DIR, PANDOC and NAMES")
endif()

# Fails with `what` and the lines where `pattern` matches `text`.
function(d88_fail_on text pattern what)
  string(REGEX MATCHALL "[^\n]*(${pattern})[^\n]*" found "${text}")
  if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "${what}:\n${found}")
  endif()
endfunction()

foreach(path IN LISTS TEXTS)
  get_filename_component(name ${path} NAME)
  file(READ ${path} head LIMIT 3 HEX)
  if(NOT head STREQUAL "efbbbf")
    message(FATAL_ERROR "${name}: no UTF-8 byte order mark at its start")
  endif()
  # The bytes, as file(READ) without HEX drops each CR before an LF.
  file(READ ${path} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" bytes "${bytes}")
  if(bytes MATCHES "(^| )(0a|0d) ")
    message(FATAL_ERROR "${name}: a line that does not end in CR LF")
  endif()
  file(READ ${path} text)
  string(REPLACE "\r" "" text "${text}")

  foreach(mark IN ITEMS "\\*\\*" "`" "\\]\\(" "!\\[" "<!--" "-->" "\n#+ " "\n *\\|" "\\|-" "\n *~~~")
    d88_fail_on("${text}" "${mark}" "${name}: a Markdown mark (${mark}), which Notepad shows as it is")
  endforeach()

  if(name MATCHES "^README")
    string(REPLACE "LICENSE.txt" "" without_license "${text}")
    foreach(file IN ITEMS "README\\.md" "README\\.ja\\.md" "CHANGELOG\\.md" "DEVELOPING"
                          "(^|[^/A-Za-z])doc/" "\\.png" "LICENSE")
      d88_fail_on("${without_license}" "${file}" "${name}: a file the zip does not hold (${file})")
    endforeach()
  endif()

  if(name MATCHES "\\.ja\\.txt$")
    # Examples and commands, indented by four spaces, are shown as they are.
    string(REGEX REPLACE "\n    [^\n]*" "\n" text "${text}")
    d88_fail_on("${text}" "${d88_opening} *\n" "${name}: a line ends in an opening bracket")
    d88_fail_on("${text}" "\n *${d88_closing}"
                "${name}: a line starts with a closing bracket or punctuation")
    d88_fail_on("${text}" "${d88_number} *\n *${d88_japanese}"
                "${name}: a number apart from the counter or word after it")
  endif()
endforeach()
