# Run by cpack after it wrote the Windows zip (CPACK_POST_BUILD_SCRIPTS):
# writes the zip again from the same staged files with Info-ZIP, so that its
# bytes depend on the files alone. CPack's zip lists the files in the order
# the file system returns them and records the builder's user and group ids;
# this one lists them sorted by name, all with the time SOURCE_DATE_EPOCH
# (cmake/cpack_project.cmake), in UTC, and with no user, group or extra
# times (-X).
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  message(WARNING "No SOURCE_DATE_EPOCH: the zip keeps CPack's file order and times")
  return()
endif()

find_program(D88_ZIP zip)
if(NOT D88_ZIP)
  message(FATAL_ERROR "zip not found: install the package zip")
endif()

set(staging "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staging}" "${staging}/*")
list(SORT files)
list(LENGTH CPACK_PACKAGE_FILES count)
if(NOT count EQUAL 1 OR NOT files)
  message(FATAL_ERROR "Expected one zip and its staged files in ${staging}")
endif()

# A zip keeps local times: UTC makes them the same in every time zone.
set(ENV{TZ} UTC0)
execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${files}
                WORKING_DIRECTORY "${staging}" RESULT_VARIABLE touch_status)
file(REMOVE "${CPACK_PACKAGE_FILES}")
execute_process(COMMAND "${D88_ZIP}" -X -D -9 -q "${CPACK_PACKAGE_FILES}" ${files}
                WORKING_DIRECTORY "${staging}" RESULT_VARIABLE zip_status)
if(NOT touch_status EQUAL 0 OR NOT zip_status EQUAL 0)
  message(FATAL_ERROR "Writing ${CPACK_PACKAGE_FILES} again with zip failed")
endif()
