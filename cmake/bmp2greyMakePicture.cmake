# Makes one picture's files for bmp2grey_add_picture(), run by the build as a script:
#   cmake -DTOOL=<bmp2grey> -DUNIT=<bmp2grey-unit> [-DPREPARE=<bmp2grey-prepare>
#         -DPREPARE_ARGS=<its options, a list>] -DPICTURE=<absolute path> -DOUTPUT_DIR=<folder>
#         -DNAME=<the C name> [-DCOMPRESS=ON] [-DADAPTIVE_RAM=<bytes>] [-DRESTART_EVERY=<rows>]
#         [-DRED=ON] -P bmp2greyMakePicture.cmake
# The programs' lines are held back, so a build shows one line per picture; a program that
# fails has its lines shown, all but the usage block (the reason is in the lines above it),
# and fails the build. bmp2grey.mk runs the very same steps with the same file names.

# Runs one program in `folder`; on failure, shows what it said and stops.
function(run_step folder)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(step_out "${out}" PARENT_SCOPE)
  if(NOT status STREQUAL "0")
    # The converter's usage: "Usage:" and its indented lines.
    string(REGEX REPLACE "(^|\n)Usage:\n(  [^\n]*\n)*" "\\1" out "${out}")
    string(REGEX REPLACE "\n$" "" text "${out}${err}")
    get_filename_component(picture_file "${PICTURE}" NAME)
    message("${text}")
    message(FATAL_ERROR "${picture_file} was refused (see above); its files are as they were")
  endif()
endfunction()

set(converted "${NAME}_grey.c")
if(PREPARE)
  set(from "${NAME}_prepared.bmp")
  run_step("${OUTPUT_DIR}" "${PREPARE}" ${PREPARE_ARGS} "${PICTURE}" "${OUTPUT_DIR}/${from}")
  run_step("${OUTPUT_DIR}" "${TOOL}" "${from}" "${converted}")
else()
  # Run beside the picture and given its bare name, so the comment line the converter writes
  # (and with it the firmware) is the same in every checkout.
  get_filename_component(picture_dir "${PICTURE}" DIRECTORY)
  get_filename_component(picture_file "${PICTURE}" NAME)
  run_step("${picture_dir}" "${TOOL}" "${picture_file}" "${OUTPUT_DIR}/${converted}")
  # The unit names the picture by its file name alone, and reads it for the red plane.
  set(from "${PICTURE}")
endif()
set(flags "")
if(COMPRESS)
  list(APPEND flags --compress)
endif()
if(ADAPTIVE_RAM)
  list(APPEND flags --adaptive-ram ${ADAPTIVE_RAM})
endif()
if(RESTART_EVERY)
  list(APPEND flags --restart-every ${RESTART_EVERY})
endif()
if(RED)
  list(APPEND flags --red)
endif()
run_step("${OUTPUT_DIR}" "${UNIT}" --name "${NAME}" ${flags} "${converted}" "${from}"
  "${NAME}.h" "${NAME}.c")
# The unit says a word only when COMPRESS kept the plain plane, which would be no larger.
if(step_out)
  string(REGEX REPLACE "\n$" "" step_out "${step_out}")
  message("${step_out}")
endif()
