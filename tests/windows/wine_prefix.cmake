# Creates a fresh Wine prefix before the Windows tests. wineboot's output goes to a file: on a
# pipe it never returns, because the services it starts keep the pipe open.
file(REMOVE_RECURSE "${WINDOWS_BUILD}/wineprefix")
file(MAKE_DIRECTORY "${WINDOWS_BUILD}/tmp")
execute_process(COMMAND ${SETARCH} -R wineboot -i
  OUTPUT_FILE "${WINDOWS_BUILD}/wineboot.log" ERROR_FILE "${WINDOWS_BUILD}/wineboot.log"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot -i failed (${status}); see ${WINDOWS_BUILD}/wineboot.log")
endif()
