# The compressed plane's limits on the smallest part, an ATmega328P at 16 MHz in simavr: a
# 296 x 128 dithered photo decoded row for row equal to its plain array, in at most 16 M
# cycles; the decoder at most 1 KiB of flash (what linking it in adds, the helpers it pulls
# from libgcc and its call included) and at most 64 bytes of static RAM (it has none; the two
# rows are the caller's, on the stack).
#   -DPREPARE= -DTOOL= -DUNIT= -DPHOTO=<a photo> -DSOURCE=<tree> -DWORK= -DAVR_GCC= -DAVR_SIZE=
#   -DSIMAVR=
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${PREPARE}" --size 296x128 "${PHOTO}" "${WORK}/photo.bmp")
run("${CMAKE_COMMAND}" -E chdir "${WORK}" "${TOOL}" photo.bmp photo_grey.c)
run("${UNIT}" "${WORK}/photo_grey.c" photo.bmp "${WORK}/photo.h" "${WORK}/photo.c")
run("${UNIT}" --compress --name photo_rows "${WORK}/photo_grey.c" photo.bmp
    "${WORK}/photo_rows.h" "${WORK}/photo_rows.c")

set(rows "${SOURCE}/src/firmware/rows")
set(flags -mmcu=atmega328p -Os -std=c99 -Wall -Wextra -Werror -Wno-unused-function -I${WORK} -I${rows}
  -I${SOURCE}/examples/firmware/avr -ffunction-sections -fdata-sections -Wl,--gc-sections)
run("${AVR_GCC}" ${flags} "${CMAKE_CURRENT_LIST_DIR}/rows_limits.c" "${WORK}/photo.c"
    "${WORK}/photo_rows.c" "${rows}/bmp2grey_rows.c" -o "${WORK}/limits.elf")

# Flash: the firmware with the decode against the same firmware without it.
file(WRITE "${WORK}/without.c" "#include \"photo_rows.h\"\n#include \"bmp2grey_rows.h\"\n"
  "void bmp2grey_each_row(const unsigned char *z, unsigned long s, unsigned w, unsigned h,\n"
  "  unsigned char *r, bmp2grey_take_row t, void *c) {\n"
  "  (void)z; (void)s; (void)w; (void)h; (void)r; (void)t; (void)c; }\n")
run("${AVR_GCC}" ${flags} "${CMAKE_CURRENT_LIST_DIR}/rows_limits.c" "${WORK}/photo.c"
    "${WORK}/photo_rows.c" "${WORK}/without.c" -o "${WORK}/without.elf")
foreach(elf limits without)
  run("${AVR_SIZE}" -A "${WORK}/${elf}.elf")
  string(REGEX MATCH "\n\\.text +([0-9]+)" line "${out}")
  set(text_${elf} "${CMAKE_MATCH_1}")
endforeach()
math(EXPR decoder_flash "${text_limits} - ${text_without}")
# Static RAM: the decoder's own .data and .bss.
run("${AVR_GCC}" -mmcu=atmega328p -Os -std=c99 -I${rows} -c "${rows}/bmp2grey_rows.c"
    -o "${WORK}/rows.o")
run("${AVR_SIZE}" "${WORK}/rows.o")
string(REGEX MATCH "\n[ \t]*[0-9]+[ \t]+([0-9]+)[ \t]+([0-9]+)" line "${out}")
math(EXPR decoder_ram "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")

execute_process(COMMAND timeout 300 "${SIMAVR}" -m atmega328p -f 16000000 "${WORK}/limits.elf"
  OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "simavr ended with ${status}:\n${uart}")
endif()
if(NOT uart MATCHES "ROWS=([0-9]+) CYCLES=([0-9]+)")
  message(FATAL_ERROR "no report from the firmware:\n${uart}")
endif()
set(equal "${CMAKE_MATCH_1}")
set(cycles "${CMAKE_MATCH_2}")
message(STATUS "296 x 128 photo: ${equal} of 128 rows equal, ${cycles} cycles; decoder "
               "${decoder_flash} bytes of flash, ${decoder_ram} bytes of static RAM")
if(NOT equal EQUAL 128)
  message(FATAL_ERROR "only ${equal} of 128 decoded rows equal the plain array's")
endif()
if(cycles GREATER 16000000 OR decoder_flash GREATER 1024 OR decoder_ram GREATER 64)
  message(FATAL_ERROR "over the limits: ${cycles} cycles (16000000), ${decoder_flash} bytes of "
                      "flash (1024), ${decoder_ram} bytes of static RAM (64)")
endif()
