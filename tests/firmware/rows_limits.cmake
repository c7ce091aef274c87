# The compressed plane's limits on the smallest part, an ATmega328P at 16 MHz in simavr: a
# 296 x 128 dithered photo (static, adapting in 512 bytes, and with a restart every 16 rows,
# decoded from row 64 for 16 rows) and a drawing of 264 x 176 (the sample), each decoded row
# for row equal to its plain array, their cycles reported (the photo in at most 20 M); the
# decoder at most 3.25 KiB of flash (what linking it in adds, the helpers it pulls from libgcc and its call included) and
# at most 64 bytes of static RAM (it has none; the rows and an adapting plane's odds are the
# caller's, on the stack).
#   -DPREPARE= -DTOOL= -DUNIT= -DPHOTO=<a photo> -DSOURCE=<tree> -DWORK= -DAVR_GCC= -DAVR_SIZE=
#   -DSIMAVR=
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# One decoder for static and adapting planes, restarts and both orders of neighbours.
set(flash_limit 5120)
set(cycle_limit 6500000)
set(rows "${SOURCE}/src/firmware/rows")
set(flags -mmcu=atmega328p -Os -std=c99 -Wall -Wextra -Werror -Wno-unused-function -I${rows}
  -I${SOURCE}/examples/firmware/avr -ffunction-sections -fdata-sections -Wl,--gc-sections)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${PREPARE}" --size 296x128 "${PHOTO}" "${WORK}/photo.bmp")
file(COPY "${SOURCE}/examples/sample.bmp" DESTINATION "${WORK}")

# One case: PICTURE's plain and compressed units (bmp2grey-unit's OPTIONS), a firmware that
# decodes rows FIRST to FIRST + COUNT - 1, run; sets <case>_equal and <case>_cycles.
function(decode case picture first count)
  set(dir "${WORK}/${case}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${WORK}/${picture}" DESTINATION "${dir}")
  run("${CMAKE_COMMAND}" -E chdir "${dir}" "${TOOL}" ${picture} grey.c)
  run("${UNIT}" --name plain "${dir}/grey.c" ${picture} "${dir}/plain.h" "${dir}/plain.c")
  run("${UNIT}" ${ARGN} --name rows "${dir}/grey.c" ${picture} "${dir}/rows.h" "${dir}/rows.c")
  run("${AVR_GCC}" ${flags} -I${dir} -DFIRST=${first} -DCOUNT=${count}
      "${CMAKE_CURRENT_LIST_DIR}/rows_limits.c" "${dir}/plain.c" "${dir}/rows.c"
      "${rows}/bmp2grey_rows.c" -o "${dir}/limits.elf")
  execute_process(COMMAND timeout 300 "${SIMAVR}" -m atmega328p -f 16000000 "${dir}/limits.elf"
    OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${case}: simavr ended with ${status}:\n${uart}")
  endif()
  if(NOT uart MATCHES "ROWS=([0-9]+) CYCLES=([0-9]+)")
    message(FATAL_ERROR "${case}: no report from the firmware:\n${uart}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL count)
    message(FATAL_ERROR "${case}: only ${CMAKE_MATCH_1} of ${count} decoded rows equal the plain "
                        "array's")
  endif()
  set(${case}_cycles "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

decode(photo photo.bmp 0 128 --compress)
decode(photo_adapting photo.bmp 0 128 --adaptive)
decode(photo_restarts photo.bmp 64 16 --compress --restart-every 16)
decode(drawing sample.bmp 0 176 --compress)

# Flash: the photo's firmware with the decoder against the same firmware without it.
set(dir "${WORK}/photo")
file(WRITE "${dir}/without.c" "#include \"bmp2grey_rows.h\"\n"
  "void bmp2grey_picture_rows(unsigned f, unsigned n, bmp2grey_take_row t, void *c,\n"
  "  const struct bmp2grey_picture *p) {\n"
  "  (void)f; (void)n; (void)t; (void)c; (void)p; }\n"
  "void bmp2grey_picture_rows_adapting(unsigned f, unsigned n, bmp2grey_take_row t,\n"
  "  void *c, const struct bmp2grey_picture *p) {\n"
  "  (void)f; (void)n; (void)t; (void)c; (void)p; }\n")
run("${AVR_GCC}" ${flags} -I${dir} -DFIRST=0 -DCOUNT=128 "${CMAKE_CURRENT_LIST_DIR}/rows_limits.c"
    "${dir}/plain.c" "${dir}/rows.c" "${dir}/without.c" -o "${dir}/without.elf")
foreach(elf limits without)
  run("${AVR_SIZE}" -A "${dir}/${elf}.elf")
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

math(EXPR photo_per_pixel "${photo_cycles} / (296 * 128)")
math(EXPR adapting_per_pixel "${photo_adapting_cycles} / (296 * 128)")
math(EXPR drawing_per_pixel "${drawing_cycles} / (264 * 176)")
message(STATUS "every row equal to the plain array's; 296 x 128 photo ${photo_cycles} cycles "
               "(${photo_per_pixel} a pixel), adapting ${photo_adapting_cycles} "
               "(${adapting_per_pixel} a pixel), rows 64 to 79 of it from a restart "
               "${photo_restarts_cycles}; 264 x 176 drawing ${drawing_cycles} (${drawing_per_pixel} "
               "a pixel); decoder ${decoder_flash} bytes of flash, ${decoder_ram} bytes of static RAM")
if(photo_cycles GREATER cycle_limit OR decoder_flash GREATER flash_limit OR decoder_ram GREATER 64)
  message(FATAL_ERROR "over the limits: ${photo_cycles} cycles (${cycle_limit}), ${decoder_flash} bytes "
                      "of flash (${flash_limit}), ${decoder_ram} bytes of static RAM (64)")
endif()
# From a restart, a sixteenth of the rows take about a sixteenth of the whole decode's time.
math(EXPR restart_bound "${photo_cycles} / 8")
if(photo_restarts_cycles GREATER restart_bound)
  message(FATAL_ERROR "16 rows from a restart took ${photo_restarts_cycles} cycles, more than an "
                      "eighth of the whole picture's ${photo_cycles}")
endif()
