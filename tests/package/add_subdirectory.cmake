# Builds tests/package/consumer, which adds this source tree with add_subdirectory(): it must
# get the programs and the function and none of bmp2grey's tests or packages; its arrays must
# be those of bmp2grey's own files, which must be the tool's own conversion of the pictures,
# run the same way (from the picture's folder, with its bare name); and two pictures of one
# stem in one target must stop the configure naming both.
#   -DSOURCE=<tree> -DWORK=<scratch> -DTOOL=<bmp2grey> -DC_COMPILER=... -DCXX_COMPILER=...
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(compilers -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run("configuring the consumer" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer"
    -B "${WORK}" -DBMP2GREY_SOURCE=${SOURCE} ${compilers})

# Taken in by a host project, bmp2grey brings its programs and the function, none of its
# tests, benchmarks, install rules or packages.
run("listing the targets" "${CMAKE_COMMAND}" --build "${WORK}" --target help)
foreach(unwanted core_tests cli_tests bmp2grey_fixtures writer_bench install package)
  if(out MATCHES "\\.\\.\\. ${unwanted}\n")
    message(FATAL_ERROR "the host project got bmp2grey's target ${unwanted}:\n${out}")
  endif()
endforeach()
if(EXISTS "${WORK}/bmp2grey/tests" OR EXISTS "${WORK}/CPackConfig.cmake")
  message(FATAL_ERROR "the host project got bmp2grey's tests or packages")
endif()

run("building the consumer" "${CMAKE_COMMAND}" --build "${WORK}" --target show single)
run("the consumer's program" "${WORK}/show")
set(dumped "${out}")
run("the single-picture program" "${WORK}/single")

# Each array as linked is the array of bmp2grey's own file for it.
foreach(pair "logo;logo" "icon;icon" "photo;photo")
  list(GET pair 0 name)
  file(READ "${WORK}/bmp2grey/${name}_grey.c" converted)
  string(REGEX MATCH "\\{([^}]*)\\}" array "${converted}")
  string(REGEX REPLACE "[ \n\r{}]" "" array "${CMAKE_MATCH_1}")
  string(REGEX MATCH "${name}: ([^\n]*)\n" line "${dumped}")
  if(NOT CMAKE_MATCH_1 STREQUAL array)
    message(FATAL_ERROR "${name} as linked is not the array of ${name}_grey.c")
  endif()
endforeach()

# bmp2grey's own files are the tool's conversion, byte for byte, the old way's too.
run("converting the sample" "${CMAKE_COMMAND}" -E chdir "${SOURCE}/examples"
    "${TOOL}" sample.bmp "${WORK}/expected.c")
foreach(generated "${WORK}/bmp2grey/logo_grey.c" "${WORK}/single-picture/sample_grey.c")
  file(READ "${WORK}/expected.c" expected)
  file(READ "${generated}" text)
  if(NOT text STREQUAL expected)
    message(FATAL_ERROR "${generated} is not the text the tool writes")
  endif()
endforeach()
# The PNG went through bmp2grey-prepare to the panel's size.
file(STRINGS "${WORK}/bmp2grey/photo.h" sizes REGEX "PHOTO_(WIDTH|HEIGHT)_PIXELS")
if(NOT sizes MATCHES "PHOTO_HEIGHT_PIXELS +\\(128\\)" OR NOT sizes MATCHES "PHOTO_WIDTH_PIXELS +\\(296\\)")
  message(FATAL_ERROR "photo.png did not become a 296 x 128 picture: ${sizes}")
endif()

# Two pictures of one stem in one target stop the configure, naming both.
set(clash "${WORK}-clash")
file(REMOVE_RECURSE "${clash}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/consumer/" DESTINATION "${clash}/source")
file(COPY "${SOURCE}/examples/sample.bmp" DESTINATION "${clash}/source/img/a")
file(COPY "${SOURCE}/examples/sample.bmp" DESTINATION "${clash}/source/img/b")
file(RENAME "${clash}/source/img/a/sample.bmp" "${clash}/source/img/a/logo.bmp")
file(RENAME "${clash}/source/img/b/sample.bmp" "${clash}/source/img/b/logo.bmp")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${clash}/source" -B "${clash}/build"
    -DBMP2GREY_SOURCE=${SOURCE} -DCONSUMER_CLASH=ON ${compilers}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REPLACE "\n" " " flat "${out}")
string(REGEX REPLACE " +" " " flat "${flat}")
if(status EQUAL 0 OR NOT flat MATCHES "img/a/logo.bmp and [^ ]*img/b/logo.bmp would both be named logo")
  message(FATAL_ERROR "two pictures of one stem were not refused naming both:\n${out}")
endif()
file(REMOVE_RECURSE "${clash}")
