# Builds tests/package/consumer, which adds this source tree with add_subdirectory(), runs its
# program and compares the file it generated with TOOL's own conversion of the same picture,
# run the same way (from the picture's folder, with its bare name).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${WORK}"
    -DBMP2GREY_SOURCE=${SOURCE} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed:\n${out}")
endif()
# Taken in by a host project, bmp2grey brings its programs and the function, none of its
# tests, benchmarks, install rules or packages.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target help
  RESULT_VARIABLE status OUTPUT_VARIABLE targets ERROR_VARIABLE targets)
foreach(unwanted core_tests cli_tests bmp2grey_fixtures writer_bench install package)
  if(targets MATCHES "\\.\\.\\. ${unwanted}\n")
    message(FATAL_ERROR "the host project got bmp2grey's target ${unwanted}:\n${targets}")
  endif()
endforeach()
if(EXISTS "${WORK}/bmp2grey/tests" OR EXISTS "${WORK}/CPackConfig.cmake")
  message(FATAL_ERROR "the host project got bmp2grey's tests or packages")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target bmp2grey
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/bmp2grey/bmp2grey")
  message(FATAL_ERROR "building bmp2grey in the host project failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target show
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the consumer failed:\n${out}")
endif()
execute_process(COMMAND "${WORK}/show" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the consumer's array does not match its macros")
endif()
execute_process(COMMAND "${TOOL}" sample.bmp "${WORK}/expected.c" WORKING_DIRECTORY "${SOURCE}/examples"
  OUTPUT_QUIET RESULT_VARIABLE status)
file(READ "${WORK}/expected.c" expected)
file(READ "${WORK}/bmp2grey/logo_grey.c" generated)
if(NOT status EQUAL 0 OR NOT generated STREQUAL expected)
  message(FATAL_ERROR "the consumer generated other text than the tool writes")
endif()
