# Run by cpack on the staged files of the Debian package
# (CPACK_PRE_BUILD_SCRIPTS): replaces usr/share/doc/d88extract/changelog.gz,
# which `cmake --install` copies from CHANGELOG.md, with the same text in
# Debian's changelog format. The version has no Debian revision, so this is
# a native package, and Debian reads a native package's changelog.gz in that
# format.
#
# Each section "## VERSION (YYYY-MM-DD)" of CHANGELOG.md becomes one entry;
# its "- " items become "* " items and its other lines are kept, indented.
# The entry is signed by the package's maintainer, on that date. A section
# "## Unreleased" at the top, the changes no version has shipped yet, has no
# version or date for an entry and is left out.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The day of the week of a date, for the signature line (Sakamoto's method).
function(d88_weekday year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR dow "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${dow} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(signer "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")

file(READ "${CPACK_D88_SOURCE_DIR}/CHANGELOG.md" markdown)
# One list item per line: the characters that CMake lists give a meaning to
# stand in for themselves through placeholders until the output is written.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" markdown "${markdown}")
string(REPLACE "[" "${open_bracket}" markdown "${markdown}")
string(REPLACE "]" "${close_bracket}" markdown "${markdown}")
string(REPLACE "\n" ";" lines "${markdown}")

set(out "")
set(entry_open FALSE)
set(signature "")
set(first_version "")
set(pending_blank FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "## Unreleased" AND NOT entry_open)
    # Left out with what follows it, up to the first version.
  elseif(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    if(first_version STREQUAL "")
      set(first_version ${version})
    endif()
    if(entry_open)
      string(APPEND out "\n${signature}\n\n")
    endif()
    d88_weekday(${year} ${month} ${day} weekday)
    math(EXPR month_index "${month} - 1")
    list(GET months ${month_index} month_name)
    set(signature
        " -- ${signer}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} 00:00:00 +0000")
    string(APPEND out "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n")
    set(entry_open TRUE)
    set(pending_blank TRUE)
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "CHANGELOG.md: a version's heading is \"## VERSION (YYYY-MM-DD)\", not \"${line}\"")
  elseif(NOT entry_open)
    # The title and the introduction before the first version, and the
    # unreleased changes.
  elseif(line STREQUAL "")
    set(pending_blank TRUE)
  else()
    if(pending_blank)
      string(APPEND out "\n")
      set(pending_blank FALSE)
    endif()
    if(line MATCHES "^- (.*)$")
      string(APPEND out "  * ${CMAKE_MATCH_1}\n")
    else()
      string(APPEND out "  ${line}\n")
    endif()
  endif()
endforeach()
if(NOT entry_open)
  message(FATAL_ERROR "CHANGELOG.md has no \"## VERSION (YYYY-MM-DD)\" section")
endif()
if(NOT first_version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "CHANGELOG.md starts with version ${first_version}; "
                      "the package is ${CPACK_PACKAGE_VERSION}: add its section")
endif()
string(APPEND out "\n${signature}\n")
string(REPLACE "${semicolon}" ";" out "${out}")
string(REPLACE "${open_bracket}" "[" out "${out}")
string(REPLACE "${close_bracket}" "]" out "${out}")

set(doc_dir "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_D88_DOCDIR}")
file(REMOVE "${doc_dir}/changelog.gz")
file(WRITE "${doc_dir}/changelog" "${out}")
execute_process(COMMAND gzip -9nf "${doc_dir}/changelog" RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${doc_dir}/changelog")
endif()
# The mode the installed files have, whatever the umask of the build.
file(CHMOD "${doc_dir}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
