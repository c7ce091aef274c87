# Checks shared by the firmware tests: the array in flash, not RAM, and the line the firmware
# reports when run, compared with the line expected for its picture; and a step that must
# succeed.

# A command that must succeed; its output in `out`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# AVR: each array (ARRAYS, default Grey_2BPP) in .text (program flash; .data would be a copy
# in RAM), at a flash address (data addresses start at 0x800000 in AVR ELF files), and
# simavr's UART lines as expected.
function(check_avr_firmware name elf expected_file)
  set(arrays ${ARGN})
  if(NOT arrays)
    set(arrays Grey_2BPP)
  endif()
  execute_process(COMMAND "${AVR_OBJDUMP}" -t "${elf}" OUTPUT_VARIABLE symbols)
  execute_process(COMMAND "${AVR_NM}" "${elf}" OUTPUT_VARIABLE nm)
  foreach(array ${arrays})
    string(REGEX MATCH "[^\n]*[ \t]${array}\n" symbol "${symbols}")
    if(NOT symbol MATCHES "[ \t]\\.text[ \t]")
      message(FATAL_ERROR "${name}: ${array} is not in flash: ${symbol}")
    endif()
    string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${array}\n" line "${nm}")
    set(address "${CMAKE_MATCH_1}")
    if(address STREQUAL "" OR address MATCHES "^0*8[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
      message(FATAL_ERROR "${name}: ${array} is not at a flash address: ${line}")
    endif()
  endforeach()
  execute_process(COMMAND timeout 60 "${SIMAVR}" -m atmega328p -f 16000000 "${elf}"
    OUTPUT_QUIET ERROR_VARIABLE uart RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: simavr ended with ${status}:\n${uart}")
  endif()
  # simavr shows UART lines on standard error, coloured, with the line end as ".".
  compare_report("${name}" "${uart}" "${expected_file}")
endfunction()

# ARM: each array (ARRAYS, default Grey_2BPP) in .rodata, a section that is not writable and
# lies in flash (below the RAM at 0x20000000), and the semihosting lines under qemu as expected.
function(check_arm_firmware name elf expected_file)
  set(arrays ${ARGN})
  if(NOT arrays)
    set(arrays Grey_2BPP)
  endif()
  execute_process(COMMAND "${ARM_READELF}" -W -s "${elf}" OUTPUT_VARIABLE symbols)
  execute_process(COMMAND "${ARM_READELF}" -W -S "${elf}" OUTPUT_VARIABLE sections)
  foreach(array ${arrays})
    string(REGEX MATCH "[0-9]+: ([0-9a-f]+) +[0-9]+ OBJECT +[A-Z]+ +[A-Z]+ +([0-9]+) ${array}\n"
           symbol "${symbols}")
    set(address "${CMAKE_MATCH_1}")
    set(index "${CMAKE_MATCH_2}")
    string(REGEX MATCH "\\[ *${index}\\] ([.a-z]+) +[A-Z]+ +[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ +([A-Z]*)"
           section "${sections}")
    set(section_name "${CMAKE_MATCH_1}")
    set(flags "${CMAKE_MATCH_2}")
    set(in_flash FALSE)
    if(NOT address STREQUAL "")
      math(EXPR value "0x${address}")
      if(value LESS 536870912) # 0x20000000, where RAM begins
        set(in_flash TRUE)
      endif()
    endif()
    if(NOT section_name STREQUAL ".rodata" OR flags MATCHES "W" OR NOT in_flash)
      message(FATAL_ERROR "${name}: ${array} is not read-only data in flash: "
                          "section '${section_name}' flags '${flags}' address ${address}")
    endif()
  endforeach()
  execute_process(COMMAND timeout 60 "${QEMU_ARM}" -M mps2-an385 -cpu cortex-m3 -nographic
      -monitor none -serial none -semihosting-config enable=on,target=native -kernel "${elf}"
    OUTPUT_VARIABLE console ERROR_VARIABLE console RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: qemu ended with ${status}:\n${console}")
  endif()
  compare_report("${name}" "${console}" "${expected_file}")
endfunction()

# Every report line the firmware printed, in order, against the expected files' lines (one
# file a picture's grey or red plane, given as a list).
function(compare_report name output expected_files)
  string(REGEX MATCHALL "(RED )?H=[0-9]+ W=[0-9]+ B=[0-9]+ N=[0-9]+ CRC=[0-9A-F]+ (DARK|RED)=[0-9]+"
         reported "${output}")
  set(expected "")
  foreach(file ${expected_files})
    file(READ "${file}" line)
    string(STRIP "${line}" line)
    list(APPEND expected "${line}")
  endforeach()
  if(NOT reported STREQUAL expected)
    message(FATAL_ERROR "${name}: firmware reported '${reported}', expected '${expected}'")
  endif()
  message(STATUS "${name}: ${reported}")
endfunction()
