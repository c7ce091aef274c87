# The names the CMake function keeps from pictures as the decoder's are every name the decoder
# defines for the linker, as the compiler and nm see them (for the host and, where avr-gcc is
# found, for AVR, whose assembler loops are two more), and every macro of its header.
#   cmake -DSOURCE=<tree> -DWORK=<scratch> -DC_COMPILER=<cc> -DNM=<nm> -P cmake_decoder_names.cmake
include("${SOURCE}/cmake/bmp2greyAddPicture.cmake")
get_property(kept GLOBAL PROPERTY BMP2GREY_DECODER_NAMES)
set(rows "${SOURCE}/src/firmware/rows")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Each defined global symbol of the decoder compiled by `compiler` with `flags`, into `out`.
function(linker_names compiler nm out)
  execute_process(COMMAND "${compiler}" ${ARGN} -c "${rows}/bmp2grey_rows.c" -o "${WORK}/rows.o"
    RESULT_VARIABLE status ERROR_VARIABLE err)
  execute_process(COMMAND "${nm}" -g --defined-only "${WORK}/rows.o"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_status)
  if(NOT status EQUAL 0 OR NOT nm_status EQUAL 0)
    message(FATAL_ERROR "compiling the decoder with ${compiler} failed:\n${err}")
  endif()
  string(REGEX MATCHALL "[A-Za-z] [A-Za-z_][A-Za-z0-9_]*\n" lines "${symbols}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^. |\n$" "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

linker_names("${C_COMPILER}" "${NM}" names -O2)
find_program(AVR_GCC avr-gcc)
find_program(AVR_NM avr-nm)
if(AVR_GCC AND AVR_NM)
  linker_names("${AVR_GCC}" "${AVR_NM}" avr_names -Os -mmcu=atmega328p)
  if(NOT avr_names MATCHES "bmp2grey_avr_")
    message(FATAL_ERROR "the AVR decoder defines no assembler loops: ${avr_names}")
  endif()
  list(APPEND names ${avr_names})
endif()
# The header's macros, as the preprocessor lists them.
execute_process(COMMAND "${C_COMPILER}" -dM -E "${rows}/bmp2grey_rows.h"
  OUTPUT_VARIABLE macros)
string(REGEX MATCHALL "#define BMP2GREY_[A-Z0-9_]+" macros "${macros}")
list(TRANSFORM macros REPLACE "^#define " "")
list(APPEND names ${macros})

set(missing "")
foreach(name IN LISTS names)
  list(FIND kept "${name}" at)
  if(at EQUAL -1)
    list(APPEND missing "${name}")
  endif()
endforeach()
list(LENGTH names count)
if(count LESS 8 OR missing)
  message(FATAL_ERROR "the CMake function lets pictures take the decoder's names: ${missing} "
                      "(of ${names})")
endif()
