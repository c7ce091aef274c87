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
