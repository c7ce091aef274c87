# Pictures named my-logo.bmp, panel.v2.bmp, panel.bmp, 2nd.bmp and int.bmp in one target: the
# CMake function and bmp2grey.mk give the same headers, which compile as strict C99, and
# panel.v2.bmp is a BMP like panel.bmp (not prepared again); a missing picture and an option
# value the tools refuse stop the configure, naming the picture and the option.
#   -DSOURCE=<tree> -DWORK=<scratch> -DTOOL=<bmp2grey> -DUNIT=<bmp2grey-unit> -DMAKE=<make>
#   -DC_COMPILER=<cc>
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(pictures "${WORK}/pictures")
file(MAKE_DIRECTORY "${pictures}")
foreach(picture my-logo.bmp panel.v2.bmp panel.bmp 2nd.bmp int.bmp panel_rows.bmp stdio.bmp
                math.bmp time.bmp)
  configure_file("${SOURCE}/examples/sample.bmp" "${pictures}/${picture}" COPYONLY)
endforeach()
set(build "${WORK}/build")
run("configuring" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/names" -B "${build}"
    -DBMP2GREY_SOURCE=${SOURCE} -DPICTURES=${pictures} -DCMAKE_C_COMPILER=${C_COMPILER})
run("building" "${CMAKE_COMMAND}" --build "${build}" --target names)
run("the program" "${build}/names")
# The compressed picture's rows, as they came, sum to what its plain array sums to.
if(NOT out MATCHES "^([0-9]+) [0-9]+ ([0-9]+) [0-9]+ [0-9]+ ([0-9]+)\n" OR
   NOT CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
  message(FATAL_ERROR "the compressed picture's rows are not the plain array's: ${out}")
endif()
# stdio, math and time are the sample too; floor(2.5) and time() came from the C library.
if(NOT out MATCHES "\n${CMAKE_MATCH_2} ${CMAKE_MATCH_2} ${CMAKE_MATCH_2} 2 1\n$")
  message(FATAL_ERROR "the pictures named as system headers are not the sample's, or the C "
                      "library's functions were not reached: ${out}")
endif()

set(made "${build}/bmp2grey")
if(EXISTS "${made}/panel_v2_prepared.bmp")
  message(FATAL_ERROR "panel.v2.bmp went through bmp2grey-prepare: it is a BMP")
endif()
# panel.v2's array is panel's, and its converted file names panel.v2.bmp.
file(STRINGS "${made}/panel_v2_grey.c" v2 REGEX "^ *[{0]")
file(STRINGS "${made}/panel_grey.c" plain REGEX "^ *[{0]")
file(STRINGS "${made}/panel_v2_grey.c" v2_comment LIMIT_COUNT 1)
if(NOT v2 STREQUAL plain OR NOT v2_comment STREQUAL "//Source image file: \"panel.v2.bmp\"")
  message(FATAL_ERROR "panel_v2_grey.c does not hold panel.bmp's array:\n${v2_comment}")
endif()

# bmp2grey.mk in the pictures' folder, given the same pictures, writes the same files under
# the same names.
set(listed my-logo.bmp panel.v2.bmp panel.bmp 2nd.bmp int.bmp panel_rows.bmp stdio.bmp math.bmp
  time.bmp)
set(names my_logo panel_v2 panel picture_2nd int_picture panel_rows stdio math time_picture)
string(REPLACE ";" " " listed "${listed}")
list(TRANSFORM names APPEND ".h" OUTPUT_VARIABLE headers)
string(REPLACE ";" " " headers "${headers}")
file(WRITE "${pictures}/Makefile" "BMP2GREY_PICTURES = ${listed}\npanel_rows_COMPRESS = 1\n"
  "include ${SOURCE}/cmake/bmp2grey.mk\nall: ${headers}\n")
run("make" "${MAKE}" -C "${pictures}" BMP2GREY=${TOOL} BMP2GREY_UNIT=${UNIT})
foreach(name IN LISTS names)
  foreach(file ${name}.h ${name}.c ${name}_grey.c)
    file(READ "${pictures}/${file}" from_make)
    file(READ "${made}/${file}" from_cmake)
    if(NOT from_make STREQUAL from_cmake)
      message(FATAL_ERROR "bmp2grey.mk's ${file} differs from the CMake function's")
    endif()
  endforeach()
  # Each header on its own, and make's data unit, compile as strict C99.
  run("compiling ${name}.c" "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -pedantic -DPROGMEM=
      -I${SOURCE}/src/firmware/rows -c "${pictures}/${name}.c" -o "${WORK}/${name}.o")
endforeach()

# A unit that fails part way leaves no header for make to take as up to date next time,
# listed or not (a NAME.bmp that is not listed still makes NAME.h and NAME.c under its stem).
configure_file("${SOURCE}/examples/sample.bmp" "${pictures}/broken.bmp" COPYONLY)
file(WRITE "${WORK}/half-unit.sh" "[ \"$1\" = --name-of ] && exec \"${UNIT}\" \"$@\"\n"
  "for a in \"$@\"; do case $a in *.h) echo partial > \"$a\";; esac; done\nexit 1\n")
foreach(listed "" "broken.bmp")
  execute_process(COMMAND "${MAKE}" -C "${pictures}" BMP2GREY=${TOOL}
      "BMP2GREY_UNIT=sh ${WORK}/half-unit.sh" "BMP2GREY_PICTURES=${listed}" broken.h
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0 OR EXISTS "${pictures}/broken.h")
    message(FATAL_ERROR "a unit that failed part way left broken.h behind (${listed}):\n${out}")
  endif()
endforeach()
run("make, not listed" "${MAKE}" -C "${pictures}" BMP2GREY=${TOOL} BMP2GREY_UNIT=${UNIT}
    BMP2GREY_PICTURES= broken.h)
if(NOT EXISTS "${pictures}/broken.c" OR NOT EXISTS "${pictures}/broken_grey.c")
  message(FATAL_ERROR "make did not make broken.c and broken_grey.c beside broken.h")
endif()

# Each mistake stops the configure, naming the picture and what is wrong.
foreach(case "missing;no-such-picture.bmp: there is no such picture"
             "size;panel.bmp: SIZE 296\\*128 is not WIDTHxHEIGHT"
             "dither;panel.bmp: DITHER floyd is not one of auto, fs, atkinson, bayer, none, search, crisp"
             "rotate;panel.bmp: ROTATE 45 is not one of 0, 90, 180, 270"
             "name;panel.bmp: NAME logo-x cannot name a picture"
             "huge;panel.bmp: SIZE 1048577x1 is not WIDTHxHEIGHT"
             "crop;panel.bmp: CROP 0,0,0,10 is not X,Y,WIDTH,HEIGHT in whole pixels"
             "crop-parts;panel.bmp: CROP 0,0,10 is not X,Y,WIDTH,HEIGHT in whole pixels"
             "ram;panel.bmp: ADAPTIVE_RAM takes a number of bytes from 32 to 65535 such as 512, not 16"
             "restarts;panel.bmp: RESTART_EVERY takes a number of rows from 1 to 65535 such as 16, not 0"
             "two-values;panel.bmp: SIZE takes one value, WIDTHxHEIGHT such as 296x128; 128 is one too many"
             "no-option;panel.bmp: DITHR is no option; the options are NAME, OUTPUT_DIR, SIZE, CROP, FIT, DITHER, ROTATE, BACKGROUND, INVERT, COMPRESS"
             "no-value;panel.bmp: DITHER needs a value, one of auto, fs, atkinson, bayer, none, search, crisp"
             "keyword;panel.bmp: NAME int cannot name a picture: it is a C or C\\+\\+ keyword; give another, such as int_picture"
             "case;panel.bmp and [^ ]*pictures/panel.v2.bmp would both be named logo")
  list(GET case 0 what)
  list(GET case 1 words)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/names"
      -B "${WORK}/refused-${what}" -DBMP2GREY_SOURCE=${SOURCE} -DPICTURES=${pictures}
      -DNAMES_CASE=${what} -DCMAKE_C_COMPILER=${C_COMPILER}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "\n" " " flat "${out}")
  string(REGEX REPLACE " +" " " flat "${flat}")
  if(status EQUAL 0 OR NOT flat MATCHES "bmp2grey_add_picture: [^ ]*pictures/${words}")
    message(FATAL_ERROR "the configure did not stop at ${what} naming the picture:\n${out}")
  endif()
endforeach()
