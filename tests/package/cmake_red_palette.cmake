# RED with PALETTE grey through bmp2grey_add_picture() is the red plane of a grey picture: the
# picture is prepared with the grey palette alone, byte for byte as without RED, and its red
# plane is written, every byte 0; the same picture with RED alone is prepared with red, and
# its plane has red in it, so the zeros are the palette's doing.
#   -DSOURCE=<tree> -DWORK=<scratch> -DTOOL=<bmp2grey> -DUNIT=<bmp2grey-unit>
#   -DPREPARE=<bmp2grey-prepare> -DC_COMPILER=<cc>
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
endfunction()

# The bytes of the array `array` in the C file `file`, as a list of 0xNN.
function(array_bytes file array out)
  file(READ "${file}" text)
  if(NOT text MATCHES "${array}\\[[0-9]+\\][^=]*=[ \n]*{([^}]*)}")
    message(FATAL_ERROR "${file} holds no array ${array}")
  endif()
  string(REGEX MATCHALL "0x[0-9A-F][0-9A-F]" bytes "${CMAKE_MATCH_1}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(project "${WORK}/project")
file(MAKE_DIRECTORY "${project}")
# The panel picture has pure red in a quarter of it; at 40 x 24 a red row is 5 bytes.
set(options SIZE 40x24)
file(WRITE "${project}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.16)
project(red_palette C)
foreach(program bmp2grey=${TOOL} bmp2grey-unit=${UNIT} bmp2grey-prepare=${PREPARE})
  string(REPLACE \"=\" \";\" program \"\${program}\")
  list(GET program 0 name)
  list(GET program 1 path)
  add_executable(bmp2grey::\${name} IMPORTED)
  set_target_properties(bmp2grey::\${name} PROPERTIES IMPORTED_LOCATION \"\${path}\")
endforeach()
include(${SOURCE}/cmake/bmp2greyAddPicture.cmake)
add_library(fw OBJECT)
set(panel ${SOURCE}/examples/firmware/panel.bmp)
bmp2grey_add_picture(fw \${panel} NAME grey_red RED PALETTE grey ${options})
bmp2grey_add_picture(fw \${panel} NAME grey_only PALETTE grey ${options})
bmp2grey_add_picture(fw \${panel} NAME red_default RED ${options})
")
set(build "${WORK}/build")
run("configuring" "${CMAKE_COMMAND}" -S "${project}" -B "${build}" -DCMAKE_C_COMPILER=${C_COMPILER})
run("building" "${CMAKE_COMMAND}" --build "${build}")
set(made "${build}/bmp2grey")

file(SHA256 "${made}/grey_red_prepared.bmp" with_red)
file(SHA256 "${made}/grey_only_prepared.bmp" without_red)
if(NOT with_red STREQUAL without_red)
  message(FATAL_ERROR "RED PALETTE grey was not prepared as PALETTE grey alone")
endif()
array_bytes("${made}/grey_red_grey.c" Grey_2BPP grey_with_red)
array_bytes("${made}/grey_only_grey.c" Grey_2BPP grey_without_red)
if(NOT grey_with_red STREQUAL grey_without_red)
  message(FATAL_ERROR "RED PALETTE grey's grey plane is not PALETTE grey's")
endif()

# 5 bytes a row, 24 rows, every one 0.
array_bytes("${made}/grey_red.c" grey_red_red red)
list(LENGTH red count)
list(REMOVE_ITEM red 0x00)
if(NOT count EQUAL 120 OR red)
  message(FATAL_ERROR "RED PALETTE grey's red plane is not 120 bytes of 0: ${count} bytes, "
                      "not 0: ${red}")
endif()
file(READ "${made}/grey_red.h" header)
if(NOT header MATCHES "#define GREY_RED_WIDTH_RED_BYTES +\\(5\\)" OR
   NOT header MATCHES "extern const unsigned char grey_red_red\\[120\\]")
  message(FATAL_ERROR "grey_red.h does not declare the red plane:\n${header}")
endif()

array_bytes("${made}/red_default.c" red_default_red red)
list(REMOVE_ITEM red 0x00)
if(NOT red)
  message(FATAL_ERROR "RED alone gave no red: the picture shows nothing of the palette")
endif()
