# Pictures named my-logo.bmp, panel.v2.bmp, panel.bmp, 2nd.bmp and int.bmp in one target: the
# CMake function and bmp2grey.mk give the same headers, which compile as strict C99, and
# panel.v2.bmp is a BMP like panel.bmp (not prepared again); names with spaces, quotes and the
# like, the longest name and names close to others' derived names are made. Each mistake
# stops the configure naming the picture and the rule: a missing picture, an option value the
# tools refuse, a misspelt option wherever it stands, two pictures whose names (NAME_red,
# NAME_rows and the rest) clash or clash with the decoder's, a character the build cannot
# carry and a name too long.
#   -DSOURCE=<tree> -DWORK=<scratch> -DTOOL=<bmp2grey> -DUNIT=<bmp2grey-unit> -DMAKE=<make>
#   -DC_COMPILER=<cc> [-DPREPARE=<bmp2grey-prepare>]
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Configures the pictures' project with `definitions`: it must stop, its message (its lines
# joined) holding `words` after "bmp2grey_add_picture: " and a folder, a ; read as a .
function(refused what words)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/names"
      -B "${WORK}/refused-${what}" -DBMP2GREY_SOURCE=${SOURCE} -DPICTURES=${pictures}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DTOOL=${TOOL} -DUNIT=${UNIT} -DPREPARE=prepare ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # The one message, from the first line after "CMake Error at" to the call stack.
  string(REGEX REPLACE ".*CMake Error at [^\n]*\n" "" message "${out}")
  string(REGEX REPLACE "\nCall Stack.*" "" message "${message}")
  string(REPLACE "\n" " " message "${message}")
  string(REPLACE ";" "." message "${message}")
  string(REGEX REPLACE " +" " " message "${message}")
  string(STRIP "${message}" message)
  if(status EQUAL 0 OR NOT message MATCHES "^bmp2grey_add_picture: [^ ]*${words}")
    message(FATAL_ERROR "the configure did not stop at ${what} with the words '${words}':\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(pictures "${WORK}/pictures")
file(MAKE_DIRECTORY "${pictures}")
string(REPEAT "a" 243 too_long)
foreach(picture my-logo.bmp panel.v2.bmp panel.bmp 2nd.bmp int.bmp panel_rows.bmp stdio.bmp
                math.bmp time.bmp logo.bmp logo_z.bmp logo_red.bmp logo_rows.bmp bmp2grey_rows.bmp
                "it's \"a\" #1 & 50% `x` é.bmp" ${too_long}.bmp)
  configure_file("${SOURCE}/examples/sample.bmp" "${pictures}/${picture}" COPYONLY)
endforeach()
set(programs -DTOOL=${TOOL} -DUNIT=${UNIT})
if(PREPARE)
  list(APPEND programs -DPREPARE=${PREPARE})
endif()
set(build "${WORK}/build")
run("configuring" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/names" -B "${build}"
    -DBMP2GREY_SOURCE=${SOURCE} -DPICTURES=${pictures} -DCMAKE_C_COMPILER=${C_COMPILER}
    ${programs})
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

# A name with spaces, quotes, #, %, & and a backtick is made under its C name, the converted
# file naming the picture as it is; the longest name is made, prepared.
file(STRINGS "${made}/it_s_a_1_50_x_grey.c" odd_comment LIMIT_COUNT 1 ENCODING UTF-8)
if(NOT odd_comment STREQUAL "//Source image file: \"it's \"a\" #1 & 50% `x` é.bmp\"")
  message(FATAL_ERROR "it_s_a_1_50_x_grey.c does not name its picture: ${odd_comment}")
endif()
string(REPEAT "n" 242 longest)
if(PREPARE AND NOT EXISTS "${made}/${longest}_prepared.bmp")
  message(FATAL_ERROR "the picture of the longest name was not made")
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

# Each mistake stops the configure with one line naming the picture and what is wrong: a case
# is its name, the words the line holds after "bmp2grey_add_picture: " and a picture's folder
# (a ; of the line written as .), then the calls, each a picture and its options.
set(options "NAME, OUTPUT_DIR, SIZE, CROP, FIT, DITHER, ROTATE, BACKGROUND, PALETTE, RED_COLOUR, ADAPTIVE_RAM, RESTART_EVERY, INVERT, COMPRESS, ADAPTIVE, RED")
set(no_dithr "panel.bmp: DITHR is no option. the options are ${options}$")
set(decoder "a name of bmp2grey's decoder of compressed pictures \\(bmp2grey_rows.h\\). give it another NAME")
string(REPEAT "n" 243 name_too_long)
set(too_long_words "characters long, more than the 242 that leave room for its longest file, NAME_prepared.bmp, in the 255 bytes of a file name")
foreach(case
    "missing|no-such-picture.bmp: there is no such picture|no-such-picture.bmp"
    "size|panel.bmp: SIZE 296\\*128 is not WIDTHxHEIGHT|panel.bmp SIZE 296*128"
    "dither|panel.bmp: DITHER floyd is not one of auto, fs, atkinson, bayer, none, search, crisp|panel.bmp DITHER floyd"
    "rotate|panel.bmp: ROTATE 45 is not one of 0, 90, 180, 270|panel.bmp ROTATE 45"
    "name|panel.bmp: NAME logo-x cannot name a picture|panel.bmp NAME logo-x"
    "huge|panel.bmp: SIZE 1048577x1 is not WIDTHxHEIGHT|panel.bmp SIZE 1048577x1"
    "crop|panel.bmp: CROP 0,0,0,10 is not X,Y,WIDTH,HEIGHT in whole pixels|panel.bmp CROP 0,0,0,10"
    "crop-parts|panel.bmp: CROP 0,0,10 is not X,Y,WIDTH,HEIGHT in whole pixels|panel.bmp CROP 0,0,10"
    "ram|panel.bmp: ADAPTIVE_RAM takes a number of bytes from 32 to 65535 such as 512, not 16|panel.bmp ADAPTIVE_RAM 16"
    "restarts|panel.bmp: RESTART_EVERY takes a number of rows from 1 to 65535 such as 16, not 0|panel.bmp RESTART_EVERY 0"
    "two-values|panel.bmp: SIZE takes one value, WIDTHxHEIGHT such as 296x128. 128 is one too many|panel.bmp SIZE 296 128"
    "two-names|panel.bmp: NAME takes one value, a C name such as logo. logo2 is one too many|panel.bmp NAME logo logo2"
    "no-option-first|${no_dithr}|panel.bmp DITHR atkinson"
    "no-option-after-value|${no_dithr}|panel.bmp SIZE 296x128 DITHR bayer"
    "no-option-after-flag|${no_dithr}|panel.bmp RED DITHR bayer"
    "no-option-as-value|${no_dithr}|panel.bmp SIZE DITHR bayer"
    "no-option-last|${no_dithr}|panel.bmp SIZE 296x128 INVERT DITHER bayer DITHR"
    "no-value|panel.bmp: DITHER needs a value, one of auto, fs, atkinson, bayer, none, search, crisp|panel.bmp DITHER"
    "keyword|panel.bmp: NAME int cannot name a picture: it is a C or C\\+\\+ keyword. give another, such as int_picture|panel.bmp NAME int"
    # Logo and logo give LOGO_HEIGHT_PIXELS both, and logo.h and Logo.h are one file where
    # names are not case-sensitive.
    "case|panel.bmp and [^ ]*pictures/panel.v2.bmp would both be named logo in names|panel.bmp NAME Logo|panel.v2.bmp NAME logo"
    "red|logo.bmp \\(RED\\) and [^ ]*pictures/logo_red.bmp would both give logo_red in names. give one of them another NAME$|logo.bmp RED|logo_red.bmp"
    "red-after|logo_red.bmp and [^ ]*pictures/logo.bmp \\(RED\\) would both give logo_red in names|logo_red.bmp|logo.bmp RED"
    "rows|logo.bmp \\(COMPRESS\\) and [^ ]*pictures/logo_rows.bmp would both give logo_rows in names|logo.bmp COMPRESS|logo_rows.bmp"
    "each-row|logo.bmp \\(COMPRESS\\) and [^ ]*pictures/panel.bmp would both give logo_each_row in names|logo.bmp ADAPTIVE|panel.bmp NAME logo_each_row"
    "red-rows|logo.bmp \\(RED, COMPRESS\\) and [^ ]*pictures/panel.bmp would both give logo_each_row_with_red in names|logo.bmp RED RESTART_EVERY 8|panel.bmp NAME logo_each_row_with_red"
    "red-palette|logo.bmp \\(RED\\) and [^ ]*pictures/panel.bmp would both give logo_red in names|logo.bmp PALETTE grey-red|panel.bmp NAME logo_red"
    "macro|logo.bmp \\(RED\\) and [^ ]*pictures/panel.bmp would both give LOGO_WIDTH_RED_BYTES in names|logo.bmp RED|panel.bmp NAME LOGO_WIDTH_RED_BYTES"
    "guard|logo.bmp and [^ ]*pictures/panel.bmp would both give BMP2GREY_LOGO_H in names|logo.bmp|panel.bmp NAME BMP2GREY_LOGO_H"
    "decoder-file|bmp2grey_rows.bmp would give bmp2grey_rows, ${decoder}|bmp2grey_rows.bmp"
    "decoder-entry|panel.bmp would give bmp2grey_picture_rows, ${decoder}|panel.bmp NAME bmp2grey_picture_rows"
    "decoder-derived|panel.bmp \\(COMPRESS\\) would give bmp2grey_rows, ${decoder}|panel.bmp NAME bmp2grey COMPRESS"
    "decoder-type|panel.bmp \\(COMPRESS\\) would give bmp2grey_take_rows, ${decoder}|panel.bmp NAME bmp2grey_take COMPRESS"
    "decoder-macro|panel.bmp would give BMP2GREY_ROWS_ROOM, ${decoder}|panel.bmp NAME BMP2GREY_ROWS_ROOM"
    "decoder-avr|panel.bmp would give bmp2grey_avr_pixels, ${decoder}|panel.bmp NAME bmp2grey_avr_pixels"
    "too-long-name|panel.bmp: its name is 243 ${too_long_words}. give a shorter NAME$|panel.bmp NAME ${name_too_long}"
    "too-long-file|${too_long}.bmp: its name is 243 ${too_long_words}|${too_long}.bmp"
    "output-dir|out:put: OUTPUT_DIR holds :, which CMake, make or Ninja cannot carry|panel.bmp OUTPUT_DIR out:put")
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields what words)
  string(REPLACE ";" "|" calls "${fields}")
  refused("${what}" "${words}" "-DNAMES_CALLS=${calls}")
endforeach()

# A character the build cannot carry, anywhere in a picture's path, stops the configure with
# the rule; those it carries are made above. Each case: the character's code and the words
# that show it.
foreach(case "59 holds ." "91 holds \\[" "93 holds \\]" "36 holds \\$" "124 holds \\|" "58 holds :"
             "92 holds \\\\" "9 holds a tab" "10 holds a control character")
  string(REGEX MATCH "^([0-9]+) (.*)$" fields "${case}")
  refused("odd-${CMAKE_MATCH_1}" "lo.go.bmp: the picture's path ${CMAKE_MATCH_2}, which CMake, make or Ninja cannot carry in a build's file names"
    -DNAMES_ODD=${CMAKE_MATCH_1})
endforeach()
