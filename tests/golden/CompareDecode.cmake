# Runs qor32-decode on one capture and holds its standard output, byte for
# byte, against the stored output of the same run:
#   cmake -DTOOL=... -DCAPTURE=... -DTYPE=oncore|nmea|cmc [-DJSON=ON]
#         -DEXPECTED=... -DACTUAL=... -P CompareDecode.cmake
# With -DREGENERATE=ON the stored output is written instead (after a change
# of output that is meant).
set(args --type ${TYPE})
if(JSON)
  list(APPEND args --json)
endif()
execute_process(COMMAND ${TOOL} ${args} ${CAPTURE}
                OUTPUT_FILE ${ACTUAL} ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qor32-decode ${args} ${CAPTURE} ended with ${status}: ${errors}")
endif()
if(REGENERATE)
  file(COPY_FILE ${ACTUAL} ${EXPECTED})
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE differs)
if(differs)
  # The first lines that differ say more than "files differ".
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL} OUTPUT_VARIABLE diff)
  string(SUBSTRING "${diff}" 0 4000 diff)
  message(FATAL_ERROR "qor32-decode ${args} ${CAPTURE} no longer prints ${EXPECTED}:\n${diff}")
endif()
