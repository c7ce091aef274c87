# The CMake function's C name of a picture's file name is bmp2grey-unit's, for every kind of
# name: the configure names the files, the program the array, and the two must agree.
#   cmake -DUNIT=<bmp2grey-unit> -DSOURCE=<tree> -P c_name.cmake
include("${SOURCE}/cmake/bmp2greyAddPicture.cmake")
set(files "logo.bmp" "my-logo.bmp" "panel.v2.bmp" "2nd.bmp" "123 start.bmp" "int.bmp"
  "main.png" "PROGMEM.bmp" "WIDTH_PIXELS.bmp" "while.gif" "typeof_unqual.bmp" "__x__.bmp"
  "a__b--c.bmp" "..bmp" "___.bmp" ".hidden" "no_extension" "café ü.png" "Pic.Final.BMP"
  "x.tar.gz" "-.bmp" "9.bmp" "Integer.bmp" "bool_.bmp" "time.bmp" "stdio.bmp" "log.png"
  "index.jpg" "sinf.bmp" "xor_eq.bmp" "timer.bmp")
set(wrong "")
foreach(file IN LISTS files)
  bmp2grey_c_name("${file}" from_cmake)
  execute_process(COMMAND "${UNIT}" --name-of "${file}" OUTPUT_VARIABLE from_program
    RESULT_VARIABLE status)
  string(STRIP "${from_program}" from_program)
  if(NOT status EQUAL 0 OR NOT from_cmake STREQUAL from_program)
    string(APPEND wrong "\n  ${file}: CMake ${from_cmake}, bmp2grey-unit ${from_program}")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "the CMake function names pictures otherwise than bmp2grey-unit:${wrong}")
endif()

# A NAME the CMake function refuses is refused in bmp2grey-unit's words.
set(wrong "")
foreach(name "_logo" "2nd" "my-logo" "a b" "my__logo" "int" "time" "main" "PROGMEM" "logo_")
  _bmp2grey_name_problem("${name}" from_cmake)
  execute_process(COMMAND "${UNIT}" --name "${name}" a_grey.c a.bmp a.h a.c
    ERROR_VARIABLE from_program RESULT_VARIABLE status)
  string(REGEX REPLACE "\nTry.*" "" from_program "${from_program}")
  set(expected "bmp2grey-unit: --name ${name} cannot name a picture: ${from_cmake}")
  if(from_cmake STREQUAL "")
    # Usable: the program goes on to read the files, which are not there.
    if(from_program MATCHES "cannot name")
      string(APPEND wrong "\n  ${name}: CMake takes it, bmp2grey-unit says ${from_program}")
    endif()
  elseif(NOT from_program STREQUAL expected)
    string(APPEND wrong "\n  ${name}: CMake says ${from_cmake}\n    bmp2grey-unit ${from_program}")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "the CMake function refuses names otherwise than bmp2grey-unit:${wrong}")
endif()
