# An adapting plane's RAM against an ATmega328P's 2 KiB, in simavr: an 800 x 480 photo whose
# plane learns in 2048 bytes (--adaptive-ram 2048) is refused when its unit is compiled, with a
# line naming ADAPTIVE_RAM, where on the part it would run its stack through the firmware's
# data; in 1536 (a template of 1024 bytes) it builds and hands out all 480 rows. Each plane's
# stack, measured below main's (the RAM painted first), is no more than the unit's check
# counts: its odds and one byte, BMP2GREY_ROWS_ROOM, two red rows with red, and the decoder's
# own bytes the check names. A 296 x 128 photo with red, adapting and static, is measured too.
#   -DPREPARE= -DTOOL= -DUNIT= -DPHOTO=<a photo> -DSOURCE=<tree> -DWORK= -DAVR_GCC= -DSIMAVR=
include("${CMAKE_CURRENT_LIST_DIR}/firmware_checks.cmake")

set(rows "${SOURCE}/src/firmware/rows")
set(flags -mmcu=atmega328p -Os -std=c99 -Wall -Wextra -Werror -Wno-unused-function -I${rows}
  -I${SOURCE}/examples/firmware/avr -Wl,--gc-sections)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${PREPARE}" --size 800x480 "${PHOTO}" "${WORK}/big.bmp")
run("${PREPARE}" --size 296x128 --palette grey-red "${PHOTO}" "${WORK}/red.bmp")
run("${CMAKE_COMMAND}" -E chdir "${WORK}" "${TOOL}" big.bmp big.c)
run("${CMAKE_COMMAND}" -E chdir "${WORK}" "${TOOL}" red.bmp red.c)

# The unit "rows" of PICTURE (bmp2grey-unit's OPTIONS) in WORK/CASE, compiled with the
# measuring firmware; sets <case>_built (the compiler's status), <case>_errors (its words),
# <case>_odds (the bytes the header says the plane learns in, 0 for none) and <case>_counted
# (what the unit's check counts).
function(build case picture)
  set(dir "${WORK}/${case}")
  file(MAKE_DIRECTORY "${dir}")
  set(red_define)
  list(FIND ARGN --red at)
  if(at GREATER -1)
    set(red_define -DRED)
  endif()
  run("${CMAKE_COMMAND}" -E chdir "${WORK}" "${UNIT}" ${ARGN} --name rows ${picture}.c
      ${picture}.bmp ${case}/rows.h ${case}/rows.c)
  file(READ "${dir}/rows.h" header)
  set(odds 0)
  if(header MATCHES "the ([0-9]+) bytes its model learns in")
    set(odds "${CMAKE_MATCH_1}")
  endif()
  string(REGEX MATCH "ROWS_WIDTH_GREY_BYTES \\(([0-9]+)\\)" line "${header}")
  set(row_bytes "${CMAKE_MATCH_1}")
  set(red_bytes 0)
  if(header MATCHES "ROWS_WIDTH_RED_BYTES  \\(([0-9]+)\\)")
    set(red_bytes "${CMAKE_MATCH_1}")
  endif()
  # The check counts the decoder's own bytes its header gives, for plain and red planes; a
  # static plane has no check, and its stack is counted as the same calls' with red.
  file(READ "${dir}/rows.c" unit)
  set(named BMP2GREY_ROWS_STACK)
  if(red_define)
    set(named BMP2GREY_ROWS_STACK_WITH_RED)
  endif()
  if(odds GREATER 0 AND NOT unit MATCHES "_WIDTH_PIXELS\\)[^\n]* \\+ ${named} > RAMEND - RAMSTART \\+ 1\n#error [^\n]*ADAPTIVE_RAM")
    message(FATAL_ERROR "${case}: an adapting unit without its RAM check of ${named}:\n${unit}")
  endif()
  math(EXPR counted "${odds} + 1 + 3 * ${row_bytes} + 4 + 2 * ${red_bytes}")
  set(${case}_odds "${odds}" PARENT_SCOPE)
  set(${case}_counted "${counted}" PARENT_SCOPE)
  execute_process(COMMAND "${AVR_GCC}" ${flags} ${defines} ${red_define} -I${dir}
    "${CMAKE_CURRENT_LIST_DIR}/adapting_ram.c" "${dir}/rows.c" "${rows}/bmp2grey_rows.c"
    -o "${dir}/ram.elf" RESULT_VARIABLE status OUTPUT_VARIABLE words ERROR_VARIABLE words)
  set(${case}_built "${status}" PARENT_SCOPE)
  set(${case}_errors "${words}" PARENT_SCOPE)
endfunction()

# Runs WORK/CASE's firmware: all HEIGHT rows handed out; sets <case>_depth.
function(measure case height)
  execute_process(COMMAND timeout 300 "${SIMAVR}" -m atmega328p -f 16000000
    "${WORK}/${case}/ram.elf" OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT uart MATCHES "ROWS=([0-9]+) DEPTH=([0-9]+) COUNTED=([0-9]+)")
    message(FATAL_ERROR "${case}: no report from the firmware (${status}):\n${uart}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL height)
    message(FATAL_ERROR "${case}: ${CMAKE_MATCH_1} rows of ${height} handed out")
  endif()
  set(${case}_depth "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${case}_own "${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

build(too_much big --adaptive-ram 2048)
if(NOT too_much_odds EQUAL 2048)
  message(FATAL_ERROR "the 800 x 480 photo learns in ${too_much_odds} bytes with 2048 allowed, "
                      "not 2048: it no longer shows the refusal")
endif()
if(too_much_built EQUAL 0)
  message(FATAL_ERROR "2048 bytes of odds and 800-pixel rows built for a part of 2 KiB of RAM")
endif()
if(NOT too_much_errors MATCHES "#error[^\n]*rows: the 2048 bytes of ADAPTIVE_RAM")
  message(FATAL_ERROR "the refusal does not name ADAPTIVE_RAM:\n${too_much_errors}")
endif()

# Each decoder's stack, the fast one's and the small one's: the unit's check counts the
# decoder's own bytes its header gives for the decoder it is compiled with.
foreach(decoder fast small fast_c small_c)
  set(defines)
  if(decoder MATCHES "^small")
    set(defines -DBMP2GREY_ROWS_SMALL)
  endif()
  if(decoder MATCHES "_c$")
    list(APPEND defines -DBMP2GREY_NO_AVR_LOOPS)
  endif()
  build(${decoder}_fits big --adaptive-ram 1536)
  build(${decoder}_red_adapting red --adaptive --red)
  build(${decoder}_red_static red --compress --red)
  foreach(case fits red_adapting red_static)
    if(NOT ${decoder}_${case}_built EQUAL 0)
      message(FATAL_ERROR "${decoder}_${case} does not build:\n${${decoder}_${case}_errors}")
    endif()
  endforeach()
  measure(${decoder}_fits 480)
  measure(${decoder}_red_adapting 128)
  measure(${decoder}_red_static 128)
  foreach(case fits red_adapting red_static)
    set(case ${decoder}_${case})
    math(EXPR allowed "${${case}_counted} + ${${case}_own}")
    math(EXPR own "${${case}_depth} - ${${case}_counted}")
    message(STATUS "${case}: ${${case}_odds} bytes of odds, ${${case}_depth} bytes of stack in "
                   "all, ${own} the decoder's own beside its rooms; the check counts ${allowed}")
    # what the header counts is what was measured, for the calls it was measured through
    if(NOT case MATCHES "red_static$" AND NOT own EQUAL ${case}_own)
      message(FATAL_ERROR "${case}: the decoder's own stack is ${own} bytes, where its header "
                          "counts ${${case}_own}: give the header the measured figure")
    endif()
    if(${case}_depth GREATER allowed)
      message(FATAL_ERROR "${case}: the decoding took ${${case}_depth} bytes of stack, more than "
                          "the ${allowed} the unit's check counts")
    endif()
  endforeach()
endforeach()
