# bmp2grey.mk against what a user may get wrong and what an attacker may plant, each stopping
# make in one line before anything is made or printed, or made as it should be:
#   - hostile picture names (backticks, $(...), $VAR, #, ;, quotes, |, &, *, ?, %, =, a leading
#     -) are made under their C names and no command in them runs; names make cannot carry (a
#     space, a backslash, a leading ~, NAME(MEMBER)) are refused saying so, and no command runs;
#   - a variable after a picture's C name that is no option, or an option under another
#     spelling of the name, stops make naming it and the options there are;
#   - every option value the programs would refuse stops make in their words;
#   - two pictures whose names clash (NAME_red, NAME_rows, NAME_grey.c, the macros in capitals,
#     the decoder's own names, a name too long for its files, a picture its own files would
#     write over) stop make naming both pictures, or the picture and the rule;
#   - RED with PALETTE grey gives the red plane of a grey picture: all zero.
#   -DSOURCE=<tree> -DWORK=<scratch> -DTOOL=<bmp2grey> -DUNIT=<bmp2grey-unit> -DMAKE=<make>
#   -DC_COMPILER=<cc> [-DPREPARE=<bmp2grey-prepare>] (without it, the cases that prepare a
#   picture are left out)
set(mk "${SOURCE}/cmake/bmp2grey.mk")
set(programs BMP2GREY=${TOOL} BMP2GREY_UNIT=${UNIT})
if(PREPARE)
  list(APPEND programs BMP2GREY_PREPARE=${PREPARE})
else()
  list(APPEND programs BMP2GREY_PREPARE=bmp2grey-prepare-is-not-built)
endif()

# make in `folder` with `makefile` (bmp2grey.mk itself, or the folder's Makefile) and the
# programs; its status and all it said.
set(makefile "${mk}")
function(run_make folder)
  execute_process(COMMAND "${MAKE}" --no-print-directory -C "${folder}" -f "${makefile}"
      ${programs} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(must_make what folder)
  run_make("${folder}" ${ARGN})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: make failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The names of the files in `folder`, sorted.
function(files_in folder out_var)
  file(GLOB names RELATIVE "${folder}" "${folder}/*")
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# No command planted in a name ran: no file named PWNED anywhere in the scratch folder.
function(no_command_ran what)
  file(GLOB_RECURSE all LIST_DIRECTORIES true "${WORK}/*")
  foreach(path IN LISTS all)
    get_filename_component(name "${path}" NAME)
    if(name MATCHES "^PWNED")
      message(FATAL_ERROR "${what}: a command in a picture's name ran and wrote ${path}")
    endif()
  endforeach()
endfunction()

# make stops in `folder` with one line holding `words` (a regular expression), before it made
# or printed anything: no picture's line, no usage block, no file new or changed.
function(must_refuse what folder words)
  files_in("${folder}" before)
  run_make("${folder}" ${ARGN})
  files_in("${folder}" after)
  string(REGEX MATCHALL "\n" line_ends "${out}")
  list(LENGTH line_ends lines)
  string(REPLACE "\n" " " flat "${out}")
  if(status EQUAL 0 OR NOT lines EQUAL 1 OR NOT flat MATCHES "\\*\\*\\* ${words}"
     OR out MATCHES "(^|\n)bmp2grey [^\n]* -> " OR out MATCHES "Usage:")
    message(FATAL_ERROR "${what}: make did not stop in one line with '${words}':\n${out}")
  endif()
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "${what}: make made files before it stopped:\n  before: ${before}\n"
                        "  after: ${after}")
  endif()
  no_command_ran("${what}")
endfunction()

# The Makefile of `folder`: BMP2GREY_PICTURES the names `pictures` (in which <semicolon>
# stands for ;) as a user writes them, each $ doubled and each # escaped, the lines after it,
# and bmp2grey.mk included.
function(write_makefile folder pictures)
  string(REPLACE "$" "$$" pictures "${pictures}")
  string(REPLACE "#" "\\#" pictures "${pictures}")
  string(REPLACE "<semicolon>" ";" pictures "${pictures}")
  string(REPLACE ";" "\n" lines "${ARGN}")
  file(WRITE "${folder}/Makefile" "BMP2GREY_PICTURES = ${pictures}\n${lines}\ninclude ${mk}\n")
endfunction()

# Whether the file at `path` starts with `text`.
function(must_start path text what)
  file(READ "${path}" content)
  string(FIND "${content}" "${text}" at)
  if(NOT at EQUAL 0)
    string(REGEX MATCH "^[^\n]*" first "${content}")
    message(FATAL_ERROR "${what}: ${path} starts with ${first}, not ${text}")
  endif()
endfunction()

function(contains text part what)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no '${part}' in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# --- Hostile names -------------------------------------------------------------------------
# Each name and its C name (<semicolon> for ;), listed in a Makefile as a user writes it: made
# in the pictures' folder under their bare names, no command in them run, their units
# compiled.
set(hostile "${WORK}/hostile")
file(MAKE_DIRECTORY "${hostile}")
set(carried
  "a`id>PWNED`.bmp|a_id_PWNED"
  "b$(id>PWNED).bmp|b_id_PWNED"
  "c$HOME$$.bmp|c_HOME"
  "d#x.bmp|d_x"
  "e<semicolon>id>PWNED<semicolon>.bmp|e_id_PWNED"
  "f'q.bmp|f_q"
  "g\"q.bmp|g_q"
  "-dash.bmp|dash"
  "--help.bmp|help"
  "h:i|j&k.bmp|h_i_j_k"
  "l*m?[n].bmp|l_m_n"
  "o%p=q.bmp|o_p_q"
  "r<s>t!.bmp|r_s_t")
if(PREPARE)
  # Prepared, with an option: through bmp2grey-prepare as well.
  list(APPEND carried "u`id>PWNED`$(id>PWNED)<semicolon>x.png|u_id_PWNED_id_PWNED_x")
endif()
set(listed "")
set(goals "")
foreach(entry IN LISTS carried)
  string(REGEX MATCH "^(.*)\\|([^|]*)$" _ "${entry}")
  set(written "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  string(REPLACE "<semicolon>" ";" file "${written}")
  if(file MATCHES "\\.png$")
    configure_file("${SOURCE}/examples/photo.png" "${hostile}/${file}" COPYONLY)
  else()
    configure_file("${SOURCE}/examples/sample.bmp" "${hostile}/${file}" COPYONLY)
  endif()
  string(APPEND listed " ${written}")
  list(APPEND goals "${name}.h" "${name}.c")
endforeach()
write_makefile("${hostile}" "${listed}" "u_id_PWNED_id_PWNED_x_SIZE = 40x20" "help_COMPRESS = 1"
  "dash_RED = 1")
set(makefile Makefile)
must_make("hostile names" "${hostile}" ${goals})
no_command_ran("hostile names")
foreach(entry IN LISTS carried)
  string(REGEX MATCH "^(.*)\\|([^|]*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_2}")
  string(REPLACE "<semicolon>" ";" file "${CMAKE_MATCH_1}")
  contains("${out}" "bmp2grey ${file} -> ${name}.h, ${name}.c\n" "hostile names")
  foreach(made ${name}.h ${name}.c ${name}_grey.c ${name}.bmp2grey)
    if(NOT EXISTS "${hostile}/${made}")
      message(FATAL_ERROR "hostile names: ${file} did not make ${made}:\n${out}")
    endif()
  endforeach()
  # The header and the converted file name the picture where it is not prepared (else the
  # prepared BMP, as the CMake function's do), by its bare name, as the CMake function gives
  # it (no ./ before a leading -).
  if(file MATCHES "\\.png$")
    set(file "${name}_prepared.bmp")
  endif()
  must_start("${hostile}/${name}.h" "/* ${name}: the grey plane of ${file}, " "hostile names")
  must_start("${hostile}/${name}_grey.c" "//Source image file: \"${file}\"\n" "hostile names")
  execute_process(COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -DPROGMEM=
      -I${SOURCE}/src/firmware/rows -c "${hostile}/${name}.c" -o "${WORK}/${name}.o"
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "hostile names: ${name}.c does not compile:\n${said}")
  endif()
endforeach()
# Made once: make again makes nothing.
must_make("hostile names again" "${hostile}" ${goals})
if(out MATCHES "(^|\n)bmp2grey ")
  message(FATAL_ERROR "hostile names: make made the pictures again:\n${out}")
endif()

# A NAME.bmp that is not listed, made under its stem by the rules for such pictures: its
# name quoted as well.
set(unlisted "${WORK}/unlisted")
file(MAKE_DIRECTORY "${unlisted}")
configure_file("${SOURCE}/examples/sample.bmp" "${unlisted}/x`id>PWNED`$(id>PWNED)#'.bmp" COPYONLY)
configure_file("${SOURCE}/examples/sample.bmp" "${unlisted}/-z.bmp" COPYONLY)
set(makefile "${mk}")
must_make("unlisted hostile names" "${unlisted}" "x`id>PWNED`$(id>PWNED)#'.h" ./-z.h)
no_command_ran("unlisted hostile names")
foreach(made "x`id>PWNED`$(id>PWNED)#'.c" "x`id>PWNED`$(id>PWNED)#'_grey.c" -z.c -z_grey.c)
  if(NOT EXISTS "${unlisted}/${made}")
    message(FATAL_ERROR "unlisted hostile names: ${made} was not made:\n${out}")
  endif()
endforeach()
set(makefile Makefile)

# A picture in a folder whose name is hostile, made from another folder.
set(odd_folder "${WORK}/q'd$x#y;z`id>PWNED`")
file(MAKE_DIRECTORY "${odd_folder}" "${WORK}/made")
configure_file("${SOURCE}/examples/sample.bmp" "${odd_folder}/-in.bmp" COPYONLY)
write_makefile("${WORK}/made" "../q'd$x#y<semicolon>z`id>PWNED`/-in.bmp" "in_RED = 1")
must_make("a hostile folder" "${WORK}/made" in.h)
no_command_ran("a hostile folder")
must_start("${WORK}/made/in_grey.c" "//Source image file: \"-in.bmp\"\n" "a hostile folder")
if(NOT EXISTS "${WORK}/made/in.c")
  message(FATAL_ERROR "a hostile folder: in.c was not made:\n${out}")
endif()

# Names make cannot carry: refused, saying what, and nothing run.
set(refused "${WORK}/refused")
file(MAKE_DIRECTORY "${refused}")
foreach(file "my logo.bmp" "e<semicolon>id>PWNED<semicolon> x.bmp" "a\\b.bmp" "~x.bmp" "x(y)")
  string(REPLACE "<semicolon>" ";" file "${file}")
  configure_file("${SOURCE}/examples/sample.bmp" "${refused}/${file}" COPYONLY)
endforeach()
foreach(case "my logo.bmp|\"my logo.bmp\": make cannot carry a space in a picture's file name"
             "my\\ logo.bmp|my\\\\: make cannot carry a space in a picture's file name"
             "e<semicolon>id>PWNED<semicolon> x.bmp|\"e.id>PWNED. x.bmp\": make cannot carry a space"
             "a\\b.bmp|a\\\\b.bmp: make cannot carry a backslash in a picture's file name"
             "~x.bmp|~x.bmp: make cannot carry a leading ~ in a picture's file name"
             "x(y)|x\\(y\\): make cannot carry a picture's file name of the form NAME\\(MEMBER\\)")
  string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${case}")
  set(words "${CMAKE_MATCH_2}")
  write_makefile("${refused}" "${CMAKE_MATCH_1}")
  must_refuse("the name ${CMAKE_MATCH_1}" "${refused}" "bmp2grey.mk: ${words}")
endforeach()
set(makefile "${mk}")

# --- Variables that are no options ---------------------------------------------------------
set(named "${WORK}/named")
file(MAKE_DIRECTORY "${named}")
configure_file("${SOURCE}/examples/sample.bmp" "${named}/my-logo.bmp" COPYONLY)
configure_file("${SOURCE}/examples/sample.bmp" "${named}/logo.bmp" COPYONLY)
# (A ; in these cases would cut them in two: . stands for it.)
set(options_are "the options are NAME, SIZE, CROP, FIT, DITHER, ROTATE, BACKGROUND, PALETTE, RED_COLOUR, INVERT, COMPRESS, ADAPTIVE, ADAPTIVE_RAM, RESTART_EVERY and RED, each after")
foreach(case "my_logo_DITHR=bayer|my_logo_DITHR: my-logo.bmp has no option DITHR. ${options_are} my_logo_"
             "logo_OUTPUT_DIR=out|logo_OUTPUT_DIR: logo.bmp has no option OUTPUT_DIR. ${options_are} logo_"
             "MY_LOGO_SIZE=296x128|MY_LOGO_SIZE is no option: my-logo.bmp's options go after its C name, as my_logo_SIZE"
             "my-logo_SIZE=296x128|my-logo_SIZE is no option: my-logo.bmp's options go after its C name, as my_logo_SIZE"
             "Logo_Red=1|Logo_Red is no option: logo.bmp's options go after its C name, as logo_RED"
             "logo_NAME=hero<and>hero_COMPRESS=1|hero_COMPRESS is no option: logo.bmp's options go after its C name, as logo_COMPRESS")
  string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${case}")
  set(words "${CMAKE_MATCH_2}")
  string(REPLACE "<and>" ";" given "${CMAKE_MATCH_1}")
  must_refuse("${given}" "${named}" "bmp2grey.mk: ${words}"
    "BMP2GREY_PICTURES=my-logo.bmp logo.bmp" ${given} my_logo.h logo.h)
endforeach()
# Set in a makefile as well as on the command line, and whichever goal is asked for.
file(WRITE "${named}/Makefile" "BMP2GREY_PICTURES = my-logo.bmp logo.bmp\n"
  "logo_RED_COLOR = 200,30,20\ninclude ${mk}\nall: my_logo.h\n")
execute_process(COMMAND "${MAKE}" --no-print-directory -C "${named}" ${programs}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "\\*\\*\\* bmp2grey.mk: logo_RED_COLOR: logo.bmp has no option RED_COLOR; the options are" OR EXISTS "${named}/my_logo.h")
  message(FATAL_ERROR "a misspelt option in a makefile did not stop make:\n${out}")
endif()
file(REMOVE "${named}/Makefile")
# Variables of other words are the makefile's own: taken.
must_make("other variables" "${named}" "BMP2GREY_PICTURES=my-logo.bmp logo.bmp" logo_objects=x
  LOGO_FLAGS=-O2 my_logo_sources=a.c logo.h)
contains("${out}" "bmp2grey logo.bmp -> logo.h, logo.c\n" "other variables")

# --- Option values the programs refuse -----------------------------------------------------
# Each stops make in the program's words, whichever picture is asked for, before any is made.
set(values "${WORK}/values")
file(MAKE_DIRECTORY "${values}")
configure_file("${SOURCE}/examples/sample.bmp" "${values}/my-logo.bmp" COPYONLY)
configure_file("${SOURCE}/examples/sample.bmp" "${values}/logo.bmp" COPYONLY)
set(cases
  "logo_NAME=../x|logo_NAME: bmp2grey-unit: --name ../x cannot name a picture: it starts with ., and a picture's name starts with a letter. give another, such as x"
  "logo_NAME=int|logo_NAME: bmp2grey-unit: --name int cannot name a picture: it is a C or C\\+\\+ keyword. give another, such as int_picture"
  "logo_NAME=a b|logo_NAME: bmp2grey-unit: --name a b cannot name a picture: it holds a space"
  "logo_ADAPTIVE_RAM=16|logo_ADAPTIVE_RAM: bmp2grey-unit: --adaptive-ram takes a number of bytes from 32 to 65535, not 16"
  "logo_RESTART_EVERY=0|logo_RESTART_EVERY: bmp2grey-unit: --restart-every takes a number of rows from 1 to 65535, not 0"
  "logo_COMPRESS=yes|logo_COMPRESS = yes: give 1 \\(or 0, or leave it empty\\)"
  "logo_RED=2|logo_RED = 2: give 1"
  "logo_ADAPTIVE=on|logo_ADAPTIVE = on: give 1"
  "logo_INVERT=x|logo_INVERT = x: give 1")
if(PREPARE)
  list(APPEND cases
    "logo_SIZE=296*128|logo_SIZE: bmp2grey-prepare: --size 296\\*128: give WIDTHxHEIGHT in whole pixels from 1 to 1048576, such as 296x128"
    "logo_SIZE=296x128 x|logo_SIZE: bmp2grey-prepare: --size 296x128 x: give WIDTHxHEIGHT"
    "logo_SIZE=100000x100000|logo_SIZE: bmp2grey-prepare: a panel of 100000 x 100000 pixels is more than the 268435456 pixels this program makes. give a smaller --size"
    "logo_CROP=0,0,0,10|logo_CROP: bmp2grey-prepare: --crop 0,0,0,10: give X,Y,WIDTH,HEIGHT"
    "logo_FIT=big|logo_FIT: bmp2grey-prepare: --fit big: give one of contain, cover, stretch"
    "logo_DITHER=floyd|logo_DITHER: bmp2grey-prepare: --dither floyd: give one of auto, fs, atkinson, bayer, none, search, crisp"
    "logo_ROTATE=45|logo_ROTATE: bmp2grey-prepare: --rotate 45: give one of 0, 90, 180, 270"
    "logo_BACKGROUND=pink|logo_BACKGROUND: bmp2grey-prepare: --background pink: give one of white, black, grey"
    "logo_PALETTE=red|logo_PALETTE: bmp2grey-prepare: --palette red: give one of grey, grey-red"
    "logo_RED_COLOUR=300,0,0|logo_RED_COLOUR: bmp2grey-prepare: --red-colour 300,0,0: give the red, green and blue")
endif()
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${case}")
  set(words "${CMAKE_MATCH_2}")
  set(given "${CMAKE_MATCH_1}")
  must_refuse("${given}" "${values}" "bmp2grey.mk: ${words}"
    "BMP2GREY_PICTURES=my-logo.bmp logo.bmp" "${given}" my_logo.h logo.h)
  # Asked for the other picture alone, make stops all the same.
  must_refuse("${given}, my_logo.h alone" "${values}" "bmp2grey.mk: ${words}"
    "BMP2GREY_PICTURES=my-logo.bmp logo.bmp" "${given}" my_logo.h)
endforeach()

# --- Names that clash ----------------------------------------------------------------------
set(clash "${WORK}/clash")
file(MAKE_DIRECTORY "${clash}/sub")
foreach(file logo.bmp logo_red.bmp logo_rows.bmp logo_grey.bmp Logo.bmp LOGO_WIDTH_PIXELS.bmp
             bmp2grey_rows.bmp bmp2grey_picture_rows.bmp logo_prepared.bmp sub/logo.bmp
             logo.png logo.h)
  configure_file("${SOURCE}/examples/sample.bmp" "${clash}/${file}" COPYONLY)
endforeach()
string(REPEAT "a" 243 too_long)
string(REPEAT "a" 242 longest)
set(cases "")
if(PREPARE)
  # PALETTE grey-red gives the red plane as RED does (bmp2grey-prepare checks the palette).
  list(APPEND cases "logo_red.bmp logo.bmp|logo_PALETTE=grey-red|logo_red.bmp and logo.bmp would both give logo_red")
endif()
foreach(case IN LISTS cases ITEMS
    "logo.bmp logo_red.bmp|logo_RED=1|logo.bmp and logo_red.bmp would both give logo_red. give one of them another NAME \\(logo_NAME or logo_red_NAME\\)"
    "logo.bmp logo_rows.bmp|logo_COMPRESS=1|logo.bmp and logo_rows.bmp would both give logo_rows"
    "logo_rows.bmp logo.bmp|logo_RESTART_EVERY=16|logo_rows.bmp and logo.bmp would both give logo_rows"
    "logo.bmp logo_grey.bmp||logo.bmp and logo_grey.bmp would both give logo_grey.c"
    "logo.bmp Logo.bmp||logo.bmp and Logo.bmp would both give logo\\.h"
    "logo.bmp LOGO_WIDTH_PIXELS.bmp||logo.bmp and LOGO_WIDTH_PIXELS.bmp would both give LOGO_WIDTH_PIXELS"
    "logo.bmp logo_red.bmp|logo_red_NAME=logo|logo.bmp and logo_red.bmp would both give logo.h"
    "logo.png logo_prepared.bmp||logo.png and logo_prepared.bmp would both give logo_prepared.bmp"
    "logo.bmp sub/logo.bmp||logo.bmp and sub/logo.bmp both have the C name logo"
    "bmp2grey_rows.bmp||bmp2grey_rows.bmp would give bmp2grey_rows, a name of the decoder"
    "bmp2grey_picture_rows.bmp||bmp2grey_picture_rows.bmp would give bmp2grey_picture_rows, a name of the decoder"
    "logo.bmp|logo_NAME=bmp2grey_rows_with_red|logo.bmp would give bmp2grey_rows_with_red, a name of the decoder"
    "logo.h||logo.h would write over itself, as logo.h"
    "logo.bmp|logo_NAME=${too_long}|logo.bmp: its name is 243 characters long, more than the 242 that leave room for its longest file, NAME_prepared.bmp")
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" _ "${case}")
  set(listed "${CMAKE_MATCH_1}")
  set(given "${CMAKE_MATCH_2}")
  set(words "${CMAKE_MATCH_3}")
  must_refuse("${listed} ${given}" "${clash}" "bmp2grey.mk: ${words}"
    "BMP2GREY_PICTURES=${listed}" ${given})
endforeach()
# Where nothing clashes, they are made: logo_red.bmp beside a logo without red, and a name
# as long as a file name leaves room for.
must_make("no clash" "${clash}" "BMP2GREY_PICTURES=logo.bmp logo_red.bmp" logo.h logo_red.h)
must_make("the longest name" "${clash}" "BMP2GREY_PICTURES=logo.bmp" logo_NAME=${longest}
  ${longest}.h)
if(NOT EXISTS "${clash}/${longest}.c" OR NOT EXISTS "${clash}/${longest}.bmp2grey")
  message(FATAL_ERROR "the longest name: its files were not made:\n${out}")
endif()

# --- RED with PALETTE grey -----------------------------------------------------------------
# The red plane of a grey picture: written, and all zero; the sample's red band and disc give
# red with RED alone. (With bmp2grey-prepare, the photo too.)
set(red "${WORK}/red")
file(MAKE_DIRECTORY "${red}")
configure_file("${SOURCE}/examples/sample.bmp" "${red}/badge.bmp" COPYONLY)
configure_file("${SOURCE}/examples/sample.bmp" "${red}/grey_badge.bmp" COPYONLY)
set(red_listed badge.bmp)
set(red_given badge_RED=1 badge.h)
set(zero_red "")
if(PREPARE)
  configure_file("${SOURCE}/examples/photo.png" "${red}/photo.png" COPYONLY)
  list(APPEND red_listed grey_badge.bmp photo.png)
  list(APPEND red_given grey_badge_RED=1 grey_badge_PALETTE=grey grey_badge.h photo_RED=1
    photo_PALETTE=grey photo_SIZE=296x128 photo.h)
  set(zero_red grey_badge photo)
endif()
string(REPLACE ";" " " red_listed "${red_listed}")
must_make("RED with PALETTE grey" "${red}" "BMP2GREY_PICTURES=${red_listed}" ${red_given})
foreach(name badge ${zero_red})
  file(READ "${red}/${name}.h" header)
  string(TOUPPER "${name}" upper)
  file(READ "${red}/${name}.c" unit)
  if(NOT header MATCHES "${upper}_WIDTH_RED_BYTES" OR
     NOT unit MATCHES "const unsigned char ${name}_red\\[[0-9]+\\] PROGMEM = {([^}]*)}")
    message(FATAL_ERROR "${name}: no red plane was written:\n${out}")
  endif()
  string(REGEX MATCH "0x(0[1-9A-Fa-f]|[1-9A-Fa-f][0-9A-Fa-f])" some_red "${CMAKE_MATCH_1}")
  if(name STREQUAL "badge" AND NOT some_red)
    message(FATAL_ERROR "badge: RED alone gave a red plane with no red")
  elseif(NOT name STREQUAL "badge" AND some_red)
    message(FATAL_ERROR "${name}: RED with PALETTE grey gave a red plane with red (${some_red})")
  endif()
endforeach()
if(PREPARE)
  file(STRINGS "${red}/photo.bmp2grey" prepare_line REGEX "^prepare ")
  if(NOT prepare_line MATCHES "--palette 'grey'$")
    message(FATAL_ERROR "the photo with RED and PALETTE grey was prepared otherwise: "
                        "${prepare_line}")
  endif()
endif()

# The decoder as $(BMP2GREY_ROWS_A), an archive of one object for each kind and entry, each
# decoder's its own: a program of a static plane linked with it, without --gc-sections, hands
# out every row of the plain array and holds the static planes' decoding and none of the
# adapting planes', as the CMake function's library gives it.
find_program(NM nm)
set(archive "${WORK}/archive")
file(MAKE_DIRECTORY "${archive}")
configure_file("${SOURCE}/examples/sample.bmp" "${archive}/sample.bmp" COPYONLY)
file(WRITE "${archive}/main.c" "#include <stdio.h>\n#include <string.h>\n#include \"sample.h\"\n"
  "#include \"sample_grey.c\"\n"
  "static void take(unsigned y, const unsigned char *row, void *context) {\n"
  "  *(unsigned *)context += memcmp(row, Grey_2BPP + y * WIDTH_GREY_BYTES, WIDTH_GREY_BYTES) == 0;\n"
  "}\n"
  "int main(void) {\n  unsigned equal = 0;\n  sample_each_row(take, &equal);\n"
  "  printf(\"%u of %d\\n\", equal, HEIGHT_PIXELS);\n  return 0;\n}\n")
file(WRITE "${archive}/Makefile" "BMP2GREY_PICTURES = sample.bmp\nsample_COMPRESS = 1\n"
  "CC = ${C_COMPILER}\nCFLAGS = -std=c99 -Wall -Wextra -Werror -DPROGMEM=\ninclude ${mk}\n"
  "check_$(BMP2GREY_ROWS_DECODER): main.c sample.c sample.h $(BMP2GREY_ROWS_A)\n"
  "\t$(CC) $(CFLAGS) -iquote . $(BMP2GREY_ROWS_CFLAGS) main.c sample.c $(BMP2GREY_ROWS_A) -o $@\n")
set(makefile "${archive}/Makefile")
foreach(decoder_kept_dropped "fast;bmp2grey_static_rows;bmp2grey_adapting_rows"
                             "small;bmp2grey_small_static;bmp2grey_small_adapting")
  list(GET decoder_kept_dropped 0 decoder)
  list(GET decoder_kept_dropped 1 kept)
  list(GET decoder_kept_dropped 2 dropped)
  must_make("the decoder's archive, ${decoder}" "${archive}" BMP2GREY_ROWS_DECODER=${decoder})
  if(NOT EXISTS "${archive}/bmp2grey_rows_${decoder}.a")
    message(FATAL_ERROR "the ${decoder} decoder's archive was not made:\n${out}")
  endif()
  execute_process(COMMAND "${archive}/check_${decoder}" OUTPUT_VARIABLE said
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "176 of 176\n")
    message(FATAL_ERROR "the ${decoder} decoder's archive: ${said} rows equal the plain "
                        "array's (${status})")
  endif()
  if(NM)
    execute_process(COMMAND "${NM}" "${archive}/check_${decoder}" OUTPUT_VARIABLE symbols)
    if(NOT symbols MATCHES " ${kept}\n" OR symbols MATCHES " ${dropped}\n")
      message(FATAL_ERROR "the ${decoder} decoder's archive: the program should hold ${kept} "
                          "and not ${dropped}:\n${symbols}")
    endif()
  endif()
endforeach()
set(makefile "${mk}")
