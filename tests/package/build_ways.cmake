# CMake and make give the same files, byte for byte, under the same names: my-logo.bmp plain,
# photo.png with SIZE 296x128, DITHER atkinson and COMPRESS, badge.bmp with its RED plane, and
# photo.png again as poster.png (RED, which prepares it with red, RED_COLOUR 200,30,20, CROP), as
# flag.png (PALETTE grey-red, which gives the red plane), as mono.png (RED with PALETTE grey: a
# grey picture's red plane) and as strip.png (ADAPTIVE_RAM 1024, RESTART_EVERY 16, its rows from
# a restart the same as from the top). The logo shared by a firmware and its test firmware in
# one folder is made once; each build way shows one line for each picture it makes, and a
# refusal shows the program's reason without its usage block. make run again makes nothing;
# with the photo's DITHER changed to bayer it remakes the photo alone, into CMake's files for
# bayer, and nothing the time after.
#   -DSOURCE=<tree> -DWORK=<scratch> -DTOOL=<bmp2grey> -DUNIT=<bmp2grey-unit>
#   -DPREPARE=<bmp2grey-prepare> -DMAKE=<make> -DC_COMPILER=<cc>
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# How many times `line` stands alone (after the build tool's own prefix) in `text`.
function(count_lines text line out)
  string(REPLACE "\n" ";" lines "${text}")
  set(count 0)
  foreach(each IN LISTS lines)
    if(each MATCHES "(^|[] ])${line}$")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

function(same_file a b)
  file(READ "${a}" text_a HEX)
  file(READ "${b}" text_b HEX)
  if(NOT text_a STREQUAL text_b)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(pictures "${WORK}/pictures")
file(MAKE_DIRECTORY "${pictures}")
configure_file("${SOURCE}/examples/sample.bmp" "${pictures}/my-logo.bmp" COPYONLY)
configure_file("${SOURCE}/examples/photo.png" "${pictures}/photo.png" COPYONLY)
configure_file("${SOURCE}/examples/sample.bmp" "${pictures}/badge.bmp" COPYONLY)
configure_file("${SOURCE}/examples/photo.png" "${pictures}/poster.png" COPYONLY)
configure_file("${SOURCE}/examples/photo.png" "${pictures}/flag.png" COPYONLY)
configure_file("${SOURCE}/examples/photo.png" "${pictures}/strip.png" COPYONLY)
configure_file("${SOURCE}/examples/photo.png" "${pictures}/mono.png" COPYONLY)
set(logo_line "bmp2grey my-logo.bmp -> my_logo.h, my_logo.c")
set(photo_line "bmp2grey photo.png -> photo.h, photo.c")
set(badge_line "bmp2grey badge.bmp -> badge.h, badge.c")
set(poster_line "bmp2grey poster.png -> poster.h, poster.c")
set(strip_line "bmp2grey strip.png -> strip.h, strip.c")
set(flag_line "bmp2grey flag.png -> flag.h, flag.c")
set(mono_line "bmp2grey mono.png -> mono.h, mono.c")
# An 8 x 8 icon, which COMPRESS would make larger (its model and restart word outweigh its 16 bytes): both ways keep it plain and say so.
execute_process(COMMAND "${PREPARE}" --size 8x8 "${pictures}/photo.png" "${pictures}/icon.bmp"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the icon could not be made")
endif()
set(icon_line "bmp2grey icon.bmp -> icon.h, icon.c")
set(icon_note "bmp2grey-unit: icon: compressed, its plane would take [0-9]+ bytes, no fewer than the 16 of the plain one; kept plain, icon_each_row as before")

# CMake: both targets built side by side, the logo made once, one line per picture.
set(build "${WORK}/build")
run("configuring" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/build_ways" -B "${build}"
    -DBMP2GREY_SOURCE=${SOURCE} -DPICTURES=${pictures} -DCMAKE_C_COMPILER=${C_COMPILER})
run("building" "${CMAKE_COMMAND}" --build "${build}" --target fw fw_test --parallel 8)
count_lines("${out}" "${logo_line}" logo_count)
count_lines("${out}" "${photo_line}" photo_count)
if(NOT logo_count EQUAL 1 OR NOT photo_count EQUAL 1 OR out MATCHES "Reading input bitmap"
   OR NOT out MATCHES "${icon_note}\n")
  message(FATAL_ERROR "the build did not make each picture once, in one line each:\n${out}")
endif()
run("the firmware" "${build}/fw")
set(fw_out "${out}")
run("the test firmware" "${build}/fw_test")
string(REGEX MATCH "^[0-9]+" fw_logo "${fw_out}")
# The sample's red band and disc make a red plane that is not empty, and so does the photo's
# red roof prepared with red.
if(NOT fw_out MATCHES "^[0-9]+ [0-9]+ [1-9][0-9]* [1-9][0-9]* [1-9][0-9]* 1 1\n$"
   OR NOT out STREQUAL "${fw_logo}\n")
  message(FATAL_ERROR "the two firmwares do not hold the same logo: ${fw_out} and ${out}")
endif()

# The same picture with other options in the folder is still refused.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/build_ways"
    -B "${WORK}/clash" -DBMP2GREY_SOURCE=${SOURCE} -DPICTURES=${pictures} -DCLASH=ON
    -DCMAKE_C_COMPILER=${C_COMPILER}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(status EQUAL 0 OR NOT flat MATCHES "my-logo.bmp and [^ ]*my-logo.bmp would both write")
  message(FATAL_ERROR "the same picture with other options in one folder was not refused:\n${out}")
endif()

# make, in the pictures' folder with their bare names, and in another folder with paths.
set(make_args BMP2GREY=${TOOL} BMP2GREY_UNIT=${UNIT} BMP2GREY_PREPARE=${PREPARE}
  photo_SIZE=296x128 photo_DITHER=atkinson photo_COMPRESS=1 badge_RED=1 poster_RED=1
  poster_SIZE=296x128 poster_CROP=40,20,400,200 poster_RED_COLOUR=200,30,20 flag_PALETTE=grey-red icon_COMPRESS=1 my_logo.h my_logo.c
  strip_SIZE=296x128 strip_ADAPTIVE_RAM=1024 strip_RESTART_EVERY=16
  mono_RED=1 mono_PALETTE=grey mono_SIZE=296x128
  photo.h photo.c badge.h badge.c poster.h poster.c flag.h flag.c mono.h mono.c strip.h strip.c
  icon.h icon.c)
set(picture_files my_logo.h my_logo.c my_logo_grey.c photo.h photo.c photo_grey.c
  photo_prepared.bmp badge.h badge.c badge_grey.c poster.h poster.c poster_grey.c
  poster_prepared.bmp flag.h flag.c flag_grey.c flag_prepared.bmp mono.h mono.c mono_grey.c
  mono_prepared.bmp strip.h strip.c strip_grey.c strip_prepared.bmp icon.h icon.c icon_grey.c)
file(MAKE_DIRECTORY "${WORK}/elsewhere")
foreach(way "${pictures}|my-logo.bmp photo.png badge.bmp poster.png flag.png mono.png strip.png icon.bmp"
            "${WORK}/elsewhere|../pictures/my-logo.bmp ../pictures/photo.png ../pictures/badge.bmp ../pictures/poster.png ../pictures/flag.png ../pictures/mono.png ../pictures/strip.png ../pictures/icon.bmp")
  string(REPLACE "|" ";" way "${way}")
  list(GET way 0 folder)
  list(GET way 1 listed)
  run("make in ${folder}" "${MAKE}" --no-print-directory -C "${folder}"
      -f "${SOURCE}/cmake/bmp2grey.mk" "BMP2GREY_PICTURES=${listed}" ${make_args})
  # (make's own word for a goal that another goal's recipe made, as my_logo.h's made
  # my_logo.c, is make's, not the programs'.)
  string(REGEX REPLACE "[a-z]*make: '[^']*' is up to date.\n" "" out "${out}")
  if(NOT out MATCHES "^${logo_line}\n${photo_line}\n${badge_line}\n${poster_line}\n${flag_line}\n${mono_line}\n${strip_line}\n${icon_line}\n${icon_note}\n$")
    message(FATAL_ERROR "make did not show one line for each picture:\n${out}")
  endif()
  foreach(file IN LISTS picture_files)
    same_file("${build}/bmp2grey/${file}" "${folder}/${file}")
  endforeach()
endforeach()

# make again, the options as they were: nothing is made. With the photo's DITHER changed, the
# photo alone is remade, into the files CMake makes for the new DITHER; then nothing again.
set(listed my-logo.bmp photo.png badge.bmp poster.png flag.png mono.png strip.png icon.bmp)
string(REPLACE ";" " " listed "${listed}")
function(make_again dither expected what)
  run("make with DITHER ${dither}" "${MAKE}" --no-print-directory -C "${pictures}"
      -f "${SOURCE}/cmake/bmp2grey.mk" "BMP2GREY_PICTURES=${listed}" ${make_args}
      photo_DITHER=${dither})
  string(REGEX REPLACE "[a-z]*make: '[^']*' is up to date.\n" "" made "${out}")
  if(NOT made STREQUAL expected)
    message(FATAL_ERROR "make with DITHER ${dither} ${what}:\n${out}")
  endif()
endfunction()
make_again(atkinson "" "made pictures whose options had not changed")
make_again(bayer "${photo_line}\n" "did not remake the photo alone")
make_again(bayer "" "made pictures again after the photo was remade")
run("configuring with bayer" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/build_ways"
    -B "${build}" -DPHOTO_DITHER=bayer)
run("building with bayer" "${CMAKE_COMMAND}" --build "${build}" --target fw)
count_lines("${out}" "${photo_line}" photo_count)
count_lines("${out}" "${logo_line}" logo_count)
if(NOT photo_count EQUAL 1 OR NOT logo_count EQUAL 0)
  message(FATAL_ERROR "CMake did not remake the photo alone for its new DITHER:\n${out}")
endif()
foreach(file IN LISTS picture_files)
  same_file("${build}/bmp2grey/${file}" "${pictures}/${file}")
endforeach()
file(READ "${pictures}/photo_prepared.bmp" bayer_photo HEX)
file(READ "${WORK}/elsewhere/photo_prepared.bmp" atkinson_photo HEX)
if(bayer_photo STREQUAL atkinson_photo)
  message(FATAL_ERROR "the photo dithered with bayer is the one dithered with atkinson")
endif()

# make's refusals: the program's reason without the usage block, and option values checked
# (tests/package/make_rules.cmake checks every option before anything is made).
file(GLOB made "${pictures}/*.[ch]" "${pictures}/*_prepared.bmp")
file(REMOVE ${made})
file(WRITE "${pictures}/bad.bmp" "not a picture\n")
foreach(case "BMP2GREY_PICTURES=bad.bmp;bad.h;bmp2grey: bad.bmp: it is not a BMP picture"
             "BMP2GREY_PICTURES=photo.png;photo_DITHER=floyd;photo.h;bmp2grey.mk: photo_DITHER: bmp2grey-prepare: --dither floyd: give one of auto, fs, atkinson, bayer, none, search, crisp"
             "BMP2GREY_PICTURES=photo.png;photo_COMPRESS=yes;photo.h;bmp2grey.mk: photo_COMPRESS = yes: give 1"
             "BMP2GREY_PICTURES=photo.png;photo_NAME=../x;photo.h;bmp2grey.mk: photo_NAME: bmp2grey-unit: --name ../x cannot name a picture"
             "BMP2GREY_PICTURES=photo.png;photo_SIZE=296*128;photo.h;bmp2grey.mk: photo_SIZE: bmp2grey-prepare: --size 296\\*128: give WIDTHxHEIGHT"
             "BMP2GREY_PICTURES=photo.png;photo_PALETTE=red;photo.h;bmp2grey.mk: photo_PALETTE: bmp2grey-prepare: --palette red: give one of grey, grey-red"
             "BMP2GREY_PICTURES=photo.png;photo_RED_COLOUR=300,0,0;photo.h;bmp2grey.mk: photo_RED_COLOUR: bmp2grey-prepare: --red-colour 300,0,0: give the red, green and blue")
  list(GET case -1 words)
  list(REMOVE_AT case -1)
  execute_process(COMMAND "${MAKE}" --no-print-directory -C "${pictures}"
      -f "${SOURCE}/cmake/bmp2grey.mk" BMP2GREY=${TOOL} BMP2GREY_UNIT=${UNIT}
      BMP2GREY_PREPARE=${PREPARE} ${case}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0 OR NOT out MATCHES "${words}" OR out MATCHES "Usage:")
    message(FATAL_ERROR "make did not stop with '${words}' alone:\n${out}")
  endif()
endforeach()
