# For each picture in CASES: convert it with TOOL, build the firmware around the result with
# avr-gcc, check that Grey_2BPP lies in flash and not in RAM, run it in simavr and compare
# what it reports over the UART with the line expected for the picture.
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

  execute_process(COMMAND "${TOOL}" "${picture}" "${work}/picture.c" OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: conversion failed (${status})")
  endif()

  execute_process(
    COMMAND "${AVR_GCC}" -mmcu=${mcu} -Os -Wall -Wextra -Werror -I "${work}" "${FIRMWARE}" -o "${work}/firmware.elf"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: firmware build failed:\n${errors}")
  endif()

  # Program flash is .text on AVR; .data would be a copy in RAM.
  execute_process(COMMAND "${AVR_OBJDUMP}" -t "${work}/firmware.elf" OUTPUT_VARIABLE symbols)
  string(REGEX MATCH "[^\n]*Grey_2BPP[^\n]*" symbol "${symbols}")
  if(NOT symbol MATCHES "[ \t]\\.text[ \t]")
    message(FATAL_ERROR "${name}: Grey_2BPP is not in flash: ${symbol}")
  endif()
  execute_process(COMMAND "${AVR_NM}" "${work}/firmware.elf" OUTPUT_VARIABLE nm)
  # Data addresses start at 0x800000 in AVR ELF files; flash addresses are below.
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] Grey_2BPP" line "${nm}")
  set(address "${CMAKE_MATCH_1}")
  if(address STREQUAL "" OR address MATCHES "^0*8[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
    message(FATAL_ERROR "${name}: Grey_2BPP is not at a flash address: ${line}")
  endif()

  execute_process(COMMAND timeout 60 "${SIMAVR}" -m ${mcu} -f 16000000 "${work}/firmware.elf"
    OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: simavr ended with ${status}:\n${uart}")
  endif()
  # simavr shows UART lines on standard error, coloured, with the line end as ".".
  string(REGEX MATCH "H=[0-9]+ W=[0-9]+ B=[0-9]+ N=[0-9]+ CRC=[0-9A-F]+" reported "${uart}")
  file(READ "${CASES}/${name}.expected" expected)
  string(STRIP "${expected}" expected)
  if(NOT reported STREQUAL expected)
    message(FATAL_ERROR "${name}: firmware reported '${reported}', expected '${expected}'")
  endif()
  message(STATUS "${name}: ${reported}")
endforeach()
