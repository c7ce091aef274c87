# The compressed plane's limits on the smallest part, an ATmega328P at 16 MHz in simavr: a
# 296 x 128 dithered photo (static, adapting in 512 bytes, and with a restart every 16 rows,
# decoded from row 64 for 16 rows), a drawing of 264 x 176 (the sample) and a picture of 300
# rows, decoded from row 20 for 40, each decoded row
# for row equal to its plain array, their cycles reported (with the fast decoder the photo in
# at most 150 a pixel, the drawing 60; with the small one the photo in at most 600); a
# firmware built with bmp2grey_add_picture() as a user writes it, linked without
# --gc-sections, with each decoder: the fast one at most 2.5 KiB of flash for the static
# photo, the small one no more than it is now (what linking it in adds, the helpers it pulls
# from libgcc and its call included); a picture's entry at most 32 bytes, and at most 64 bytes
# of static RAM (it has none; the rows and an adapting plane's odds are on the stack).
#   -DPREPARE= -DTOOL= -DUNIT= -DPHOTO=<a photo> -DSOURCE=<tree> -DWORK= -DAVR_GCC= -DAVR_SIZE=
#   -DAVR_NM=
#   -DSIMAVR=
include("${CMAKE_CURRENT_LIST_DIR}/firmware_checks.cmake")

# Each decoder for static and adapting planes, restarts and both orders of neighbours, linked
# as a user links it.
set(flash_limit 2560)
set(adapting_flash_limit 2816)
set(small_flash_limit 1220)
set(small_adapting_flash_limit 1290)
# 150 cycles a pixel for the photo, 60 for the drawing; 600 for the photo with the small one.
math(EXPR cycle_limit "150 * 296 * 128")
math(EXPR drawing_limit "60 * 264 * 176")
math(EXPR small_cycle_limit "600 * 296 * 128")
set(rows "${SOURCE}/src/firmware/rows")
# As a firmware compiles the decoder: no -ffunction-sections, but linked with --gc-sections.
set(flags -mmcu=atmega328p -Os -std=c99 -Wall -Wextra -Werror -Wno-unused-function -I${rows}
  -I${SOURCE}/examples/firmware/avr -Wl,--gc-sections)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${PREPARE}" --size 296x128 "${PHOTO}" "${WORK}/photo.bmp")
run("${PREPARE}" --size 296x128 --palette grey-red "${PHOTO}" "${WORK}/red.bmp")
# A picture of more than 256 rows, of which rows 20 to 59 alone are asked for: the count
# against the rows left must be weighed in all their bits (280 rows left, 40 asked).
run("${PREPARE}" --size 64x300 "${PHOTO}" "${WORK}/tall.bmp")
file(COPY "${SOURCE}/examples/sample.bmp" DESTINATION "${WORK}")

# One case: PICTURE's plain and compressed units (bmp2grey-unit's OPTIONS), a firmware that
# decodes rows FIRST to FIRST + COUNT - 1 (with --red, every row of both planes), run; sets
# <case>_equal and <case>_cycles.
function(decode case picture first count)
  set(dir "${WORK}/${case}")
  set(red)
  set(red_define)
  list(FIND ARGN --red at)
  if(at GREATER -1)
    set(red --red)
    set(red_define -DRED)
  endif()
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${WORK}/${picture}" DESTINATION "${dir}")
  run("${CMAKE_COMMAND}" -E chdir "${dir}" "${TOOL}" ${picture} grey.c)
  run("${CMAKE_COMMAND}" -E chdir "${dir}" "${UNIT}" ${red} --name plain grey.c ${picture} plain.h
      plain.c)
  run("${CMAKE_COMMAND}" -E chdir "${dir}" "${UNIT}" ${ARGN} --name rows grey.c ${picture} rows.h
      rows.c)
  run("${AVR_GCC}" ${flags} ${defines} ${red_define} -I${dir} -DFIRST=${first} -DCOUNT=${count}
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
decode(tall tall.bmp 20 40 --compress --restart-every 16)
decode(drawing sample.bmp 0 176 --compress)
decode(red_static red.bmp 0 128 --compress --red)
decode(red_adapting red.bmp 0 128 --adaptive --red)
# The small decoder, on the same pictures.
set(defines -DBMP2GREY_ROWS_SMALL)
decode(small photo.bmp 0 128 --compress)
decode(small_adapting photo.bmp 0 128 --adaptive)
decode(small_restarts photo.bmp 64 16 --compress --restart-every 16)
decode(small_tall tall.bmp 20 40 --compress --restart-every 16)
decode(small_drawing sample.bmp 0 176 --compress)
decode(small_red red.bmp 0 128 --adaptive --red)
set(defines)

# Linked with --gc-sections, each firmware keeps the decoding of its own kind only, though
# the decoder is compiled without -ffunction-sections: a static plane's firmware none of the
# adapting loop, an adapting one's none of the static loop, one without red none of the red's.
function(kind case)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "KEPT;DROPPED")
  run("${AVR_NM}" "${WORK}/${case}/limits.elf")
  foreach(symbol ${arg_KEPT})
    if(NOT out MATCHES " ${symbol}\n")
      message(FATAL_ERROR "${case}: no ${symbol}")
    endif()
  endforeach()
  foreach(symbol ${arg_DROPPED})
    if(out MATCHES " ${symbol}\n")
      message(FATAL_ERROR "${case}: ${symbol} linked, which its picture does not use")
    endif()
  endforeach()
endfunction()
kind(photo KEPT bmp2grey_avr_pixels bmp2grey_picture_rows
  DROPPED bmp2grey_avr_adapting bmp2grey_picture_rows_adapting bmp2grey_picture_rows_with_red
          bmp2grey_rows bmp2grey_rows_with_red)
kind(photo_adapting KEPT bmp2grey_avr_adapting bmp2grey_picture_rows_adapting
  DROPPED bmp2grey_avr_pixels bmp2grey_picture_rows bmp2grey_picture_rows_with_red_adapting)
kind(red_static KEPT bmp2grey_avr_pixels bmp2grey_picture_rows_with_red
  DROPPED bmp2grey_avr_adapting bmp2grey_picture_rows_with_red_adapting)
kind(red_adapting KEPT bmp2grey_avr_adapting bmp2grey_picture_rows_with_red_adapting
  DROPPED bmp2grey_avr_pixels bmp2grey_picture_rows_with_red)

# Flash: a firmware built with bmp2grey_add_picture() as a user writes it (the tools as the
# package gives them, the toolchain file of the example, no link flags of its own), with the
# decoder BMP2GREY_ROWS_DECODER `decoder` and the unit's OPTIONS, against the same firmware
# with the picture's entries empty; its rows checked in simavr. Sets <case>_flash.
function(user_build case decoder)
  set(dir "${WORK}/${case}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${WORK}/photo/plain.h" "${WORK}/photo/plain.c" "${WORK}/photo/grey.c" "${WORK}/photo.bmp"
    DESTINATION "${dir}")
  string(REPLACE ";" " " options "${ARGN}")
  file(WRITE "${dir}/without.c" "#include \"bmp2grey_rows.h\"\n"
    "void bmp2grey_picture_rows(unsigned f, unsigned n, bmp2grey_take_row t, void *c,\n"
    "  const struct bmp2grey_picture *p) {\n"
    "  (void)f; (void)n; (void)t; (void)c; (void)p; }\n"
    "void bmp2grey_picture_rows_adapting(unsigned f, unsigned n, bmp2grey_take_row t,\n"
    "  void *c, const struct bmp2grey_picture *p) {\n"
    "  (void)f; (void)n; (void)t; (void)c; (void)p; }\n")
  file(WRITE "${dir}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.16)\n"
    "project(limits C)\n"
    "add_executable(bmp2grey::bmp2grey IMPORTED)\n"
    "set_target_properties(bmp2grey::bmp2grey PROPERTIES IMPORTED_LOCATION \"${TOOL}\")\n"
    "add_executable(bmp2grey::bmp2grey-unit IMPORTED)\n"
    "set_target_properties(bmp2grey::bmp2grey-unit PROPERTIES IMPORTED_LOCATION \"${UNIT}\")\n"
    "include(\"${SOURCE}/cmake/bmp2greyAddPicture.cmake\")\n"
    "set(BMP2GREY_ROWS_DECODER ${decoder})\n"
    "add_executable(limits \"${CMAKE_CURRENT_LIST_DIR}/rows_limits.c\" plain.c)\n"
    "target_include_directories(limits PRIVATE \"${SOURCE}/examples/firmware/avr\" .)\n"
    "target_compile_definitions(limits PRIVATE FIRST=0 COUNT=128)\n"
    "bmp2grey_add_picture(limits photo.bmp NAME rows ${options})\n"
    "add_executable(without \"${CMAKE_CURRENT_LIST_DIR}/rows_limits.c\" plain.c without.c\n"
    "  \"\${CMAKE_CURRENT_BINARY_DIR}/bmp2grey/rows.c\")\n"
    "set_source_files_properties(\"\${CMAKE_CURRENT_BINARY_DIR}/bmp2grey/rows.c\" PROPERTIES\n"
    "  GENERATED ON)\n"
    "add_dependencies(without limits)\n"
    "target_include_directories(without PRIVATE \"${SOURCE}/examples/firmware/avr\" .\n"
    "  \"\${CMAKE_CURRENT_BINARY_DIR}/bmp2grey\" \"${rows}\")\n"
    "target_compile_definitions(without PRIVATE FIRST=0 COUNT=128)\n")
  get_filename_component(compiler_dir "${AVR_GCC}" DIRECTORY)
  run("${CMAKE_COMMAND}" -S "${dir}" -B "${dir}/build"
      "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/examples/firmware/avr.cmake"
      "-DCMAKE_C_COMPILER=${AVR_GCC}" -DCMAKE_BUILD_TYPE=MinSizeRel)
  run("${CMAKE_COMMAND}" --build "${dir}/build")
  foreach(elf limits without)
    run("${AVR_SIZE}" -A "${dir}/build/${elf}")
    string(REGEX MATCH "\n\\.text +([0-9]+)" line "${out}")
    set(text_${elf} "${CMAKE_MATCH_1}")
  endforeach()
  math(EXPR bytes "${text_limits} - ${text_without}")
  set(${case}_flash "${bytes}" PARENT_SCOPE)
  execute_process(COMMAND timeout 300 "${SIMAVR}" -m atmega328p -f 16000000
    "${dir}/build/limits" OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT uart MATCHES "ROWS=128 CYCLES=")
    message(FATAL_ERROR "${case}: not every row of the user's firmware equal to the plain "
                        "array's (${status}):\n${uart}")
  endif()
  run("${AVR_NM}" -S "${dir}/build/limits")
  string(REGEX MATCH "([0-9a-f]+) [Tt] rows_rows\n" line "${out}")
  math(EXPR entry "0x${CMAKE_MATCH_1}")
  if(entry GREATER 32)
    message(FATAL_ERROR "${case}: rows_rows is ${entry} bytes, more than 32")
  endif()
endfunction()
user_build(user_fast fast COMPRESS)
user_build(user_fast_adapting fast COMPRESS ADAPTIVE)
user_build(user_small small COMPRESS)
user_build(user_small_adapting small COMPRESS ADAPTIVE)

# Static RAM: the decoder's own .data and .bss.
run("${AVR_GCC}" -mmcu=atmega328p -Os -std=c99 -I${rows} -c "${rows}/bmp2grey_rows.c"
    -o "${WORK}/rows.o")
run("${AVR_SIZE}" "${WORK}/rows.o")
string(REGEX MATCH "\n[ \t]*[0-9]+[ \t]+([0-9]+)[ \t]+([0-9]+)" line "${out}")
math(EXPR decoder_ram "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")

math(EXPR photo_per_pixel "${photo_cycles} / (296 * 128)")
math(EXPR adapting_per_pixel "${photo_adapting_cycles} / (296 * 128)")
math(EXPR drawing_per_pixel "${drawing_cycles} / (264 * 176)")
foreach(case small small_adapting)
  math(EXPR ${case}_per_pixel "${${case}_cycles} / (296 * 128)")
endforeach()
math(EXPR small_drawing_per_pixel "${small_drawing_cycles} / (264 * 176)")
message(STATUS "every row equal to the plain array's; fast: 296 x 128 photo ${photo_cycles} "
               "cycles (${photo_per_pixel} a pixel), adapting ${photo_adapting_cycles} "
               "(${adapting_per_pixel} a pixel), rows 64 to 79 of it from a restart "
               "${photo_restarts_cycles}; 264 x 176 drawing ${drawing_cycles} (${drawing_per_pixel} "
               "a pixel); ${user_fast_flash} bytes of flash, adapting ${user_fast_adapting_flash}")
message(STATUS "small: the photo ${small_cycles} cycles (${small_per_pixel} a pixel), adapting "
               "${small_adapting_cycles} (${small_adapting_per_pixel} a pixel), from a restart "
               "${small_restarts_cycles}; the drawing ${small_drawing_cycles} "
               "(${small_drawing_per_pixel} a pixel); ${user_small_flash} bytes of flash, "
               "adapting ${user_small_adapting_flash}; ${decoder_ram} bytes of static RAM")
if(photo_cycles GREATER cycle_limit OR drawing_cycles GREATER drawing_limit OR
   small_cycles GREATER small_cycle_limit OR user_fast_flash GREATER flash_limit OR
   user_fast_adapting_flash GREATER adapting_flash_limit OR
   user_small_flash GREATER small_flash_limit OR
   user_small_adapting_flash GREATER small_adapting_flash_limit OR decoder_ram GREATER 64)
  message(FATAL_ERROR "over the limits: ${photo_cycles} cycles (${cycle_limit}), the drawing "
                      "${drawing_cycles} (${drawing_limit}), the small ${small_cycles} "
                      "(${small_cycle_limit}); ${user_fast_flash} bytes of flash "
                      "(${flash_limit}), adapting ${user_fast_adapting_flash} "
                      "(${adapting_flash_limit}), the small ${user_small_flash} "
                      "(${small_flash_limit}) and ${user_small_adapting_flash} "
                      "(${small_adapting_flash_limit}); ${decoder_ram} bytes of static RAM (64)")
endif()
# From a restart, a sixteenth of the rows take about a sixteenth of the whole decode's time.
foreach(decoder photo small)
  math(EXPR restart_bound "${${decoder}_cycles} / 8")
  if(${decoder}_restarts_cycles GREATER restart_bound)
    message(FATAL_ERROR "16 rows from a restart took ${${decoder}_restarts_cycles} cycles, more "
                        "than an eighth of the whole picture's ${${decoder}_cycles}")
  endif()
endforeach()
