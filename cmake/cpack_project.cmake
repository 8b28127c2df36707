# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): the
# settings that depend on when and from what the package is made.

# The Debian package names whoever builds it as its maintainer; the project
# has no address of its own to put there.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL "")
  message(FATAL_ERROR
    "No maintainer for the Debian package: configure with "
    "-DD88_PACKAGE_MAINTAINER=\"Your Name <you@your.domain>\" "
    "(or run: make package MAINTAINER=\"Your Name <you@your.domain>\")")
endif()

# Every file in the .deb and the zip gets the time of the last commit, the
# usual source of SOURCE_DATE_EPOCH, unless the caller set one: two builds of
# the same commit then make the same bytes, wherever and whenever they run.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_D88_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE d88_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE d88_git_status ERROR_QUIET)
  if(d88_git_status EQUAL 0 AND d88_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${d88_commit_time}")
  else()
    message(WARNING "No git history and no SOURCE_DATE_EPOCH: the package's file "
                    "times are the build's, so it cannot be rebuilt byte for byte")
  endif()
endif()

# A cross-built .deb: the program's one shared library is the C library, and
# the newest symbol version it asks for is the least libc6 it can run with.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_D88_READELF)
  execute_process(COMMAND "${CPACK_D88_READELF}" --version-info "${CPACK_D88_PROGRAM}"
                  OUTPUT_VARIABLE d88_versions RESULT_VARIABLE d88_readelf_status)
  string(REGEX MATCHALL "Name: GLIBC_[0-9]+\\.[0-9]+" d88_needed "${d88_versions}")
  if(NOT d88_readelf_status EQUAL 0 OR NOT d88_needed)
    message(FATAL_ERROR "Cannot read the C library versions that ${CPACK_D88_PROGRAM} needs")
  endif()
  set(d88_least 0)
  foreach(d88_name IN LISTS d88_needed)
    string(REGEX REPLACE "Name: GLIBC_" "" d88_version "${d88_name}")
    if(d88_version VERSION_GREATER d88_least)
      set(d88_least ${d88_version})
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${d88_least})")
endif()
