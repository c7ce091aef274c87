# The AVR decoder on compressed planes of every kind (rows_cases writes them) in simavr: an
# ATmega1284P, whose flash holds them all and whose RAM the largest adapting state; every case
# must come back row for row, from each decoder's assembly loops (the fast and the small) and from
# the C, each decoder's.
#   -DCASES=<rows_cases> -DSOURCE=<tree> -DWORK= -DAVR_GCC= -DSIMAVR=
include("${CMAKE_CURRENT_LIST_DIR}/firmware_checks.cmake")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${CASES}" "${WORK}")
set(rows "${SOURCE}/src/firmware/rows")
# The assembly loops, and the C the parts without a multiplier run, of each decoder.
foreach(way asm c small small_c)
  set(define)
  if(way MATCHES "c$")
    list(APPEND define -DBMP2GREY_NO_AVR_LOOPS)
  endif()
  if(way MATCHES "^small")
    list(APPEND define -DBMP2GREY_ROWS_SMALL)
  endif()
  run("${AVR_GCC}" -mmcu=atmega1284p -Os -std=c99 -Wall -Wextra -Werror -Wno-unused-function
      ${define} -I${rows} -I${SOURCE}/examples/firmware/avr -I${WORK} -ffunction-sections
      -fdata-sections -Wl,--gc-sections "${CMAKE_CURRENT_LIST_DIR}/rows_cases.c"
      "${rows}/bmp2grey_rows.c" -o "${WORK}/cases_${way}.elf")
  execute_process(COMMAND timeout 300 "${SIMAVR}" -m atmega1284p -f 16000000
    "${WORK}/cases_${way}.elf" OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
  if(NOT uart MATCHES "CASES=([0-9]+) GOOD=([0-9]+) FIRST_BAD=([a-z0-9]+)")
    message(FATAL_ERROR "${way}: no report from the firmware (${status}):\n${uart}")
  endif()
  message(STATUS "${way}: ${CMAKE_MATCH_2} of ${CMAKE_MATCH_1} cases row for row")
  if(NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2 OR CMAKE_MATCH_1 LESS 100)
    message(FATAL_ERROR "${way}: ${CMAKE_MATCH_2} of ${CMAKE_MATCH_1} cases came back; the first "
                        "that did not: ${CMAKE_MATCH_3} (in ${WORK}/rows_cases_data.c)")
  endif()
endforeach()
