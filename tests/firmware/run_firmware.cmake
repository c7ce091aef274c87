# For each picture in CASES: convert it with TOOL, build the single-picture firmware around
# the result with
# avr-gcc, check that Grey_2BPP lies in flash and not in RAM, run it in simavr and compare
# what it reports over the UART with the line expected for the picture.
include("${CMAKE_CURRENT_LIST_DIR}/firmware_checks.cmake")
set(mcu atmega328p)
file(GLOB pictures "${CASES}/*.bmp")
if(NOT pictures)
  message(FATAL_ERROR "no pictures in ${CASES}")
endif()
foreach(picture ${pictures})
  get_filename_component(name "${picture}" NAME_WE)
  set(work "${CASES}/${name}")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")

  execute_process(COMMAND "${TOOL}" "${picture}" "${work}/logo_grey.c" OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: conversion failed (${status})")
  endif()

  execute_process(
    COMMAND "${AVR_GCC}" -mmcu=${mcu} -Os -Wall -Wextra -Werror -I "${work}" "${FIRMWARE}" -o "${work}/firmware.elf"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: firmware build failed:\n${errors}")
  endif()

  check_avr_firmware("${name}" "${work}/firmware.elf" "${CASES}/${name}.expected")
endforeach()
