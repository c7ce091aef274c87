# Creates a fresh Wine prefix before the Windows tests. wineboot's output goes to a file: on a
# pipe it never returns, because the services it starts keep the pipe open.
# A server a run that was cut short left in the old prefix is ended first.
if(EXISTS "${WINDOWS_BUILD}/wineprefix")
  execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${WINESERVER} -w OUTPUT_QUIET ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${WINDOWS_BUILD}/wineprefix")
file(MAKE_DIRECTORY "${WINDOWS_BUILD}/tmp" "${WINDOWS_BUILD}/wineprefix")
# One wineserver for all the Windows tests, started before anything else and kept until
# windows.wine_stop ends it: a server that leaves between two programs, started again by the
# next, races it on a loaded machine. Its output goes to a file too, as it stays behind.
execute_process(COMMAND ${WINESERVER} -p
  OUTPUT_FILE "${WINDOWS_BUILD}/wineserver.log" ERROR_FILE "${WINDOWS_BUILD}/wineserver.log"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineserver -p failed (${status}); see ${WINDOWS_BUILD}/wineserver.log")
endif()
execute_process(COMMAND ${SETARCH} -R wineboot -i
  OUTPUT_FILE "${WINDOWS_BUILD}/wineboot.log" ERROR_FILE "${WINDOWS_BUILD}/wineboot.log"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot -i failed (${status}); see ${WINDOWS_BUILD}/wineboot.log")
endif()
