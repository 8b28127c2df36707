# Renders the man page PAGE with GROFF for a typesetter and for a terminal and
# fails on any warning: `groff -man -ww -z` must stay silent.
foreach(device ps utf8)
  execute_process(COMMAND ${GROFF} -man -ww -z -T${device} ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
    message(FATAL_ERROR "groff -T${device} on ${PAGE} (status ${status}):\n${out}${err}")
  endif()
endforeach()
