# bmp2grey_add_picture(<target> <picture> [NAME <name>] [OUTPUT_DIR <dir>] [COMPRESS | RED]
#                      [ADAPTIVE] [ADAPTIVE_RAM <bytes>] [RESTART_EVERY <rows>]
#                      [SIZE <W>x<H>] [CROP <x>,<y>,<w>,<h>] [FIT contain|cover|stretch]
#                      [DITHER auto|fs|atkinson|bayer|none|search|crisp]
#                      [ROTATE 0|90|180|270] [BACKGROUND white|black|grey] [INVERT]
#                      [PALETTE grey|grey-red] [RED_COLOUR <r>,<g>,<b>])
#
# Turns <picture> (relative to the current source folder, or absolute) into three files in
# <dir> (default: a bmp2grey folder in the current build folder), regenerated whenever the
# picture or a program changes:
#   <name>.h       the sizes as <NAME>_HEIGHT_PIXELS, <NAME>_WIDTH_PIXELS and
#                  <NAME>_WIDTH_GREY_BYTES, and `extern const unsigned char <name>[] PROGMEM;`
#                  (with <avr/pgmspace.h> on AVR, PROGMEM empty where the compiler has none);
#   <name>.c       the data unit, compiled as a source of <target>: the converter's file with
#                  Grey_2BPP renamed to <name> and its macros undefined after it, so any
#                  number of pictures link into one firmware;
#   <name>_grey.c  bmp2grey's own file, byte for byte, on <target>'s include path (marked as
#                  a header, never compiled on its own) for those who `#include` it in one
#                  source as before.
# The folder is on <target>'s path for quoted includes only (-iquote): `#include "logo.h"`
# finds the picture's header, `#include <stdio.h>` the system's whatever the pictures' names.
# With RED, <name>.h also declares `<name>_red`, the red plane (a bit a pixel, 1 for strong
# red; <NAME>_WIDTH_RED_BYTES a row), which <name>.c defines. A picture prepared for such a
# panel is dithered to black, grey, white and red (PALETTE grey-red, RED_COLOUR what its red
# looks like, default 255,0,0): RED prepares with PALETTE grey-red unless PALETTE is given,
# and PALETTE grey-red writes the red plane as RED does.
# With COMPRESS, <name>.h declares `void <name>_each_row(take, context)` instead of the
# array, which hands the plain plane's rows to `take` one at a time, with three rows on the
# stack; <name>.c holds the compressed array, and the decoder, bmp2grey_rows.c, is linked
# into <target> once, as a library of which the firmware takes only the decoding its pictures
# use (`set(BMP2GREY_ROWS_DECODER small)` before the call: the small decoder, about half the
# flash at about two and a half times the cycles). With RED as well, the red plane is compressed beside it, and
# `<name>_each_row_with_red(take, context)` hands each grey row with its red row.
# `<name>_rows(first, count, take, context)` hands out only some rows, for a partial refresh;
# RESTART_EVERY <rows> (compressed) places a restart every so many rows, where it starts
# decoding (without, it decodes from the top). ADAPTIVE compresses with no model stored, its
# odds learning as the rows are decoded (smaller for most photographs) in 512 bytes of the
# firmware's RAM on the stack while the rows are handed out; ADAPTIVE_RAM <bytes> in that many
# instead (bmp2grey-unit's --adaptive, --adaptive-ram and --restart-every).
# The header and data unit are written by bmp2grey-unit, as bmp2grey.mk and the browser page
# write them. <name> defaults to the C name of the picture's file name (bmp2grey-unit
# --name-of: cut at the last dot, each run of other characters than letters and digits one
# "_", "picture_" before a leading digit, "_picture" after a keyword or a name the C library
# declares, such as time); a NAME given must be a usable C name of at most 242 characters.
# The same picture with the same options may be added to several targets of one folder: it is
# made once, and each target compiles its unit. Two pictures that would give one name in a
# target (the array or any name made of it: logo.bmp RED gives logo_red, as logo_red.bmp
# does), a name of the decoder's (bmp2grey_rows), or the same files in one folder, stop the
# configure naming both; so do a picture that does not exist, a path holding a character the
# build cannot carry (; [ ] \ $ | : or a control character), a word that is no option
# wherever it stands, and an option or value the tools would refuse, each saying what the
# option takes. With RED, PALETTE grey gives the red plane of a grey picture: all 0.
#
# CROP keeps only that area of the picture (x, y, width, height in its pixels as a viewer shows
# it, turned by its EXIF orientation), which is then fitted as the whole picture would be.
#
# A .bmp without the options after OUTPUT_DIR goes straight to bmp2grey. Any other picture, or
# one given SIZE, CROP, FIT, DITHER, ROTATE, BACKGROUND, INVERT, PALETTE or RED_COLOUR, goes
# through
# bmp2grey-prepare first (see its manual), into <name>_prepared.bmp beside the other files.
#
# The programs run in the picture's folder (or the output folder for a prepared picture) and
# are given bare file names, so the comment line of the generated file, and with it the
# firmware, is the same in every checkout. The build shows one line for each picture it
# makes; a picture the tools refuse fails the build with their own messages (but the
# converter's usage block). Call it in the folder that defines <target> (the "header" mark is a
# property of that folder's source files).

# The decoder of compressed planes: beside this file in an installed package, in the source
# tree under src/firmware/rows.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/bmp2grey_rows.c")
  set_property(GLOBAL PROPERTY BMP2GREY_ROWS_DIR "${CMAKE_CURRENT_LIST_DIR}")
else()
  get_filename_component(_bmp2grey_rows "${CMAKE_CURRENT_LIST_DIR}/../src/firmware/rows" ABSOLUTE)
  set_property(GLOBAL PROPERTY BMP2GREY_ROWS_DIR "${_bmp2grey_rows}")
endif()

# The decoder's own names, which no picture may give: every bmp2grey_ and BMP2GREY_ name of
# its header (a compressed picture's unit includes it) and the functions its source defines
# for the linker (on AVR two more, its assembler loops). Read from the files themselves, so a
# name the decoder gains is refused without a word here.
get_property(_bmp2grey_rows_dir GLOBAL PROPERTY BMP2GREY_ROWS_DIR)
file(STRINGS "${_bmp2grey_rows_dir}/bmp2grey_rows.h" _bmp2grey_lines REGEX "[Bb][Mm][Pp]2[Gg][Rr][Ee][Yy]_")
string(REGEX MATCHALL "(bmp2grey|BMP2GREY)_[A-Za-z0-9_]+" _bmp2grey_decoder_names
  "${_bmp2grey_lines}")
file(STRINGS "${_bmp2grey_rows_dir}/bmp2grey_rows.c" _bmp2grey_lines
  REGEX "^[a-z][a-z0-9_ ]*[ *]bmp2grey_[A-Za-z0-9_]+\\(")
foreach(_bmp2grey_line IN LISTS _bmp2grey_lines)
  if(NOT _bmp2grey_line MATCHES "^(static|typedef) " AND
     _bmp2grey_line MATCHES "(bmp2grey_[A-Za-z0-9_]+)\\(")
    list(APPEND _bmp2grey_decoder_names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _bmp2grey_decoder_names)
set_property(GLOBAL PROPERTY BMP2GREY_DECODER_NAMES "${_bmp2grey_decoder_names}")

# The tables bmp2grey's programs compile in: beside this file in an installed package, in the
# source tree under src/. (A macro: CMAKE_CURRENT_LIST_DIR is this file's folder only here.)
macro(_bmp2grey_table_file name folder out)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${name}")
    set(${out} "${CMAKE_CURRENT_LIST_DIR}/${name}")
  else()
    get_filename_component(${out} "${CMAKE_CURRENT_LIST_DIR}/../src/${folder}/${name}" ABSOLUTE)
  endif()
endmacro()

# The words bmp2grey-prepare's options take: for each option, the global property
# BMP2GREY_CHOICES_<OPTION> lists its words, and BMP2GREY_CHOICE_LINES the whole table as
# "option|word|value|label" for those who make more from it (the page).
_bmp2grey_table_file(choices.txt picture _bmp2grey_choices_file)
file(STRINGS "${_bmp2grey_choices_file}" _bmp2grey_lines REGEX "^[^#]")
set(_bmp2grey_choice_lines "")
foreach(_bmp2grey_line IN LISTS _bmp2grey_lines)
  if(NOT _bmp2grey_line MATCHES "^([a-z]+) ([^ ]+) (-?[0-9]+) (.+)$")
    message(FATAL_ERROR "${_bmp2grey_choices_file}: not option word value label: ${_bmp2grey_line}")
  endif()
  string(TOUPPER "${CMAKE_MATCH_1}" _bmp2grey_option)
  set_property(GLOBAL APPEND PROPERTY "BMP2GREY_CHOICES_${_bmp2grey_option}" "${CMAKE_MATCH_2}")
  list(APPEND _bmp2grey_choice_lines
    "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}|${CMAKE_MATCH_4}")
endforeach()
set_property(GLOBAL PROPERTY BMP2GREY_CHOICE_LINES "${_bmp2grey_choice_lines}")
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_bmp2grey_choices_file}")
endif()

# The words no picture's array may take, one list for bmp2grey-unit (which compiles the same
# file in) and this function: beside this file in an installed package, in the source tree
# under src/firmware. Read once, into a global property, as the caller's folder may not be the
# one that included this file.
_bmp2grey_table_file(taken_words.txt firmware _bmp2grey_words_file)
file(STRINGS "${_bmp2grey_words_file}" _bmp2grey_lines)
set(_bmp2grey_words "")
set(_bmp2grey_word_groups "")
set(_bmp2grey_groups "")
set(_bmp2grey_group -1)
foreach(_bmp2grey_line IN LISTS _bmp2grey_lines)
  if(_bmp2grey_line MATCHES "^\\[(.+)\\]$")
    list(APPEND _bmp2grey_groups "${CMAKE_MATCH_1}")
    math(EXPR _bmp2grey_group "${_bmp2grey_group} + 1")
    continue()
  endif()
  string(REGEX REPLACE "#.*" "" _bmp2grey_line "${_bmp2grey_line}")
  string(REGEX REPLACE "[ \t]+" ";" _bmp2grey_line "${_bmp2grey_line}")
  foreach(_bmp2grey_word IN LISTS _bmp2grey_line)
    if(NOT _bmp2grey_word STREQUAL "")
      if(_bmp2grey_group LESS 0)
        message(FATAL_ERROR "${_bmp2grey_words_file}: ${_bmp2grey_word} before any [group]")
      endif()
      list(APPEND _bmp2grey_words "${_bmp2grey_word}")
      list(APPEND _bmp2grey_word_groups ${_bmp2grey_group})
    endif()
  endforeach()
endforeach()
set_property(GLOBAL PROPERTY BMP2GREY_TAKEN_WORDS "${_bmp2grey_words}")
set_property(GLOBAL PROPERTY BMP2GREY_TAKEN_WORD_GROUPS "${_bmp2grey_word_groups}")
set_property(GLOBAL PROPERTY BMP2GREY_TAKEN_GROUPS "${_bmp2grey_groups}")
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_bmp2grey_words_file}")
endif()

# The script the build runs for each picture, beside this file.
set_property(GLOBAL PROPERTY BMP2GREY_MAKE_PICTURE "${CMAKE_CURRENT_LIST_DIR}/bmp2greyMakePicture.cmake")

# What `name` is of the taken words ("a C or C++ keyword", ...), or empty.
function(_bmp2grey_taken_group name out)
  get_property(words GLOBAL PROPERTY BMP2GREY_TAKEN_WORDS)
  list(FIND words "${name}" at)
  set(${out} "" PARENT_SCOPE)
  if(NOT at EQUAL -1)
    get_property(word_groups GLOBAL PROPERTY BMP2GREY_TAKEN_WORD_GROUPS)
    get_property(groups GLOBAL PROPERTY BMP2GREY_TAKEN_GROUPS)
    list(GET word_groups ${at} group)
    list(GET groups ${group} what)
    set(${out} "${what}" PARENT_SCOPE)
  endif()
endfunction()

# Whether `name` is one of the taken words.
function(_bmp2grey_is_taken name out)
  _bmp2grey_taken_group("${name}" what)
  if(what STREQUAL "")
    set(${out} OFF PARENT_SCOPE)
  else()
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

# The C name of a picture's file name, as bmp2grey-unit --name-of makes it.
function(bmp2grey_c_name file_name out)
  get_filename_component(stem "${file_name}" NAME)
  string(FIND "${stem}" "." dot REVERSE)
  if(dot GREATER 0)
    string(SUBSTRING "${stem}" 0 ${dot} stem)
  endif()
  _bmp2grey_c_name_from_text("${stem}" name)
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The C name made of any text: each run of other characters than ASCII letters and digits one
# "_" (none at either end), "picture_" before a leading digit, "_picture" after a taken word.
function(_bmp2grey_c_name_from_text text out)
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" name "${text}")
  string(REGEX REPLACE "^_+" "" name "${name}")
  string(REGEX REPLACE "_+$" "" name "${name}")
  if(name STREQUAL "")
    set(name picture)
  elseif(name MATCHES "^[0-9]")
    set(name "picture_${name}")
  endif()
  _bmp2grey_is_taken("${name}" taken)
  if(taken)
    set(name "${name}_picture")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# Why `name` cannot name a picture and what to give instead, in bmp2grey-unit's words; empty
# for a usable name.
function(_bmp2grey_name_problem name out)
  _bmp2grey_taken_group("${name}" taken)
  if(name STREQUAL "")
    set(${out} "it is empty" PARENT_SCOPE)
    return()
  elseif(name MATCHES "^[0-9]")
    set(problem "it starts with a digit, and a C name starts with a letter")
  elseif(NOT name MATCHES "^[A-Za-z]")
    string(SUBSTRING "${name}" 0 1 first)
    set(problem "it starts with ${first}, and a picture's name starts with a letter")
  elseif(name MATCHES "[^A-Za-z0-9_]")
    string(REGEX MATCH "[^A-Za-z0-9_]" odd "${name}")
    if(NOT odd MATCHES "^[ -~]$")
      set(odd "a character beyond ASCII")
    elseif(odd STREQUAL " ")
      set(odd "a space")
    endif()
    set(problem "it holds ${odd}, and a C name holds only ASCII letters, digits and _")
  elseif(name MATCHES "__")
    set(problem "it holds __, which C keeps for the compiler")
  elseif(NOT taken STREQUAL "")
    set(problem "it is ${taken}")
  else()
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  _bmp2grey_c_name_from_text("${name}" instead)
  set(${out} "${problem}; give another, such as ${instead}" PARENT_SCOPE)
endfunction()

# Stops the configure when `value` of `option` is not one of the words after it.
function(_bmp2grey_check_word picture option value)
  list(FIND ARGN "${value}" at)
  if(at EQUAL -1)
    string(REPLACE ";" ", " words "${ARGN}")
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture}: ${option} ${value} is not one of "
                        "${words}")
  endif()
endfunction()

# What a one-value option takes, in the words of a refusal.
function(_bmp2grey_option_takes option out)
  if(option STREQUAL "NAME")
    set(takes "a C name such as logo")
  elseif(option STREQUAL "OUTPUT_DIR")
    set(takes "a folder")
  elseif(option STREQUAL "SIZE")
    set(takes "WIDTHxHEIGHT such as 296x128")
  elseif(option STREQUAL "RED_COLOUR")
    set(takes "R,G,B from 0 to 255 such as 200,30,20")
  elseif(option STREQUAL "CROP")
    set(takes "X,Y,WIDTH,HEIGHT such as 0,40,640,360")
  elseif(option STREQUAL "ADAPTIVE_RAM")
    set(takes "a number of bytes from 32 to 65535 such as 512")
  elseif(option STREQUAL "RESTART_EVERY")
    set(takes "a number of rows from 1 to 65535 such as 16")
  else()
    get_property(words GLOBAL PROPERTY "BMP2GREY_CHOICES_${option}")
    string(REPLACE ";" ", " words "${words}")
    set(takes "one of ${words}")
  endif()
  set(${out} "${takes}" PARENT_SCOPE)
endfunction()

# Stops the configure: `word` is no option.
function(_bmp2grey_refuse_word picture word flags one_value)
  set(options ${one_value} ${flags})
  string(REPLACE ";" ", " options "${options}")
  message(FATAL_ERROR "bmp2grey_add_picture: ${picture}: ${word} is no option; the options are "
                      "${options}")
endfunction()

# Stops the configure at the first argument that is no option nor an option's value, saying
# why. An argument where a value cannot stand that is written as the options are (capitals,
# digits and _) is a misspelt option, wherever it stands (SIZE 296x128 DITHR bayer); so is an
# option's value written so when a value follows it (SIZE DITHR bayer). Anything else after
# an option's value is one too many (SIZE 296 128).
function(_bmp2grey_refuse_unparsed picture flags one_value)
  set(waiting "") # an option whose value comes next
  set(filled "")  # the option whose value came last
  set(value "")   # and that value
  foreach(arg IN LISTS ARGN)
    list(FIND flags "${arg}" is_flag)
    list(FIND one_value "${arg}" is_option)
    if(NOT is_flag EQUAL -1 OR NOT is_option EQUAL -1)
      set(waiting "")
      if(NOT is_option EQUAL -1)
        set(waiting "${arg}")
      endif()
      set(filled "")
    elseif(waiting)
      set(filled "${waiting}")
      set(value "${arg}")
      set(waiting "")
    elseif(arg MATCHES "^[A-Z][A-Z0-9_]*$")
      _bmp2grey_refuse_word("${picture}" "${arg}" "${flags}" "${one_value}")
    elseif(filled AND value MATCHES "^[A-Z][A-Z0-9_]*$")
      _bmp2grey_refuse_word("${picture}" "${value}" "${flags}" "${one_value}")
    elseif(filled)
      _bmp2grey_option_takes("${filled}" takes)
      message(FATAL_ERROR "bmp2grey_add_picture: ${picture}: ${filled} takes one value, "
                          "${takes}; ${arg} is one too many")
    else()
      _bmp2grey_refuse_word("${picture}" "${arg}" "${flags}" "${one_value}")
    endif()
  endforeach()
endfunction()

# Stops the configure at an option given without its value.
function(_bmp2grey_refuse_missing_value picture options)
  if(options)
    list(GET options 0 option)
    _bmp2grey_option_takes("${option}" takes)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture}: ${option} needs a value, ${takes}")
  endif()
endfunction()

# Stops the configure unless the call can go on: `target` exists and the programs are known.
function(_bmp2grey_check_call target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bmp2grey_add_picture: ${target} is not a target")
  endif()
  if(NOT TARGET bmp2grey::bmp2grey OR NOT TARGET bmp2grey::bmp2grey-unit)
    message(FATAL_ERROR "bmp2grey_add_picture: no bmp2grey::bmp2grey; find_package(bmp2grey) first")
  endif()
endfunction()

# Stops the configure where `path` (`what`: the picture, OUTPUT_DIR) holds a character the
# build files cannot carry: ; [ ] are CMake's list marks, \ is a folder mark to CMake, $ starts
# CMake's generator expressions and make's and Ninja's variables, | and : (past a Windows
# drive's) are make's marks in a rule's files, and a tab or any other control character breaks
# a line of make or Ninja. Every other character (spaces, quotes, #, %, &, letters beyond
# ASCII) is carried.
function(_bmp2grey_check_path_characters path what)
  string(REGEX REPLACE "^[A-Za-z]:/" "" rest "${path}")
  set(odd "")
  if(rest MATCHES ";")
    set(odd ";")
  elseif(rest MATCHES "([][$|:])")
    set(odd "${CMAKE_MATCH_1}")
  elseif(rest MATCHES "[\\]")
    set(odd "\\")
  elseif(rest MATCHES "\t")
    set(odd "a tab")
  else()
    foreach(code RANGE 1 127)
      if(code GREATER 31 AND code LESS 127)
        continue()
      endif()
      string(ASCII ${code} control)
      string(FIND "${rest}" "${control}" at)
      if(NOT at EQUAL -1)
        set(odd "a control character")
      endif()
    endforeach()
  endif()
  if(NOT odd STREQUAL "")
    message(FATAL_ERROR "bmp2grey_add_picture: ${path}: ${what} holds ${odd}, which CMake, make "
                        "or Ninja cannot carry in a build's file names (none of ; [ ] \\ $ | : "
                        "nor a tab or other control character); rename it")
  endif()
endfunction()

# The picture's absolute path in `out`; stops the configure where there is no such picture or
# its path holds a character the build cannot carry.
function(_bmp2grey_picture_path picture out)
  # \ is a folder mark on Windows, which CMake turns into /; elsewhere it is refused as given.
  if(NOT CMAKE_HOST_WIN32)
    _bmp2grey_check_path_characters("${picture}" "the picture's path")
  endif()
  get_filename_component(path "${picture}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  _bmp2grey_check_path_characters("${path}" "the picture's path")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "bmp2grey_add_picture: ${path}: there is no such picture")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# ADAPTIVE (512 bytes of RAM), ADAPTIVE_RAM and RESTART_EVERY compress, as bmp2grey-unit's
# --adaptive, --adaptive-ram and --restart-every do; the numbers checked. (A macro: it sets the
# call's arg_COMPRESS and arg_ADAPTIVE_RAM.)
macro(_bmp2grey_compress_options picture_path)
  foreach(_bmp2grey_option ADAPTIVE_RAM RESTART_EVERY)
    if(DEFINED arg_${_bmp2grey_option})
      _bmp2grey_check_number("${picture_path}" ${_bmp2grey_option} "${arg_${_bmp2grey_option}}")
      set(arg_COMPRESS ON)
    endif()
  endforeach()
  if(arg_ADAPTIVE AND NOT DEFINED arg_ADAPTIVE_RAM)
    set(arg_ADAPTIVE_RAM 512)
    set(arg_COMPRESS ON)
  endif()
endmacro()

# Stops the configure unless `value` of ADAPTIVE_RAM (32 to 65535) or RESTART_EVERY (1 to
# 65535) is a number in its range.
function(_bmp2grey_check_number picture_path option value)
  set(least 1)
  if(option STREQUAL "ADAPTIVE_RAM")
    set(least 32)
  endif()
  if(NOT value MATCHES "^[0-9]+$" OR value LESS least OR value GREATER 65535)
    _bmp2grey_option_takes("${option}" takes)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: ${option} takes ${takes}, not "
                        "${value}")
  endif()
endfunction()

# The picture's C name in `out`: NAME, checked, or the name of its file. Stops the configure
# for a NAME that is no C name, and for a name longer than 242 characters: the longest file
# made of it, NAME_prepared.bmp, must fit the 255 bytes a file name may have (ext4, NTFS,
# APFS and the others alike).
function(_bmp2grey_picture_name picture_path given out)
  if(NOT given STREQUAL "")
    _bmp2grey_name_problem("${given}" problem)
    if(problem)
      message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: NAME ${given} cannot name a "
                          "picture: ${problem}")
    endif()
    set(name "${given}")
  else()
    bmp2grey_c_name("${picture_path}" name)
  endif()
  string(LENGTH "${name}" length)
  if(length GREATER 242)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: its name is ${length} "
                        "characters long, more than the 242 that leave room for its longest "
                        "file, NAME_prepared.bmp, in the 255 bytes of a file name; give a "
                        "shorter NAME")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# SIZE's width and height, each 1 to 2^20 and both at most 2^28 pixels, as bmp2grey-prepare
# takes them; stops the configure otherwise.
function(_bmp2grey_check_size picture_path size)
  set(size_ok OFF)
  if(size MATCHES "^0*([0-9]+)[xX]0*([0-9]+)$")
    set(width "${CMAKE_MATCH_1}")
    set(height "${CMAKE_MATCH_2}")
    string(LENGTH "${width}${height}" digits)
    # 14 digits cannot overflow math().
    if(digits LESS 15 AND width GREATER 0 AND height GREATER 0 AND NOT width GREATER 1048576
       AND NOT height GREATER 1048576)
      set(size_ok ON)
    endif()
  endif()
  if(NOT size_ok)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: SIZE ${size} is not "
                        "WIDTHxHEIGHT in whole pixels from 1 to 1048576, such as 296x128")
  endif()
  math(EXPR pixels "${width} * ${height}")
  if(pixels GREATER 268435456)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: SIZE ${size} is more than "
                        "268435456 pixels, more than bmp2grey-prepare makes")
  endif()
endfunction()

# CROP's offsets from 0 and sides from 1, each at most 2^28, as bmp2grey-prepare takes them;
# whether the area lies within the picture only the picture can tell, in the build.
function(_bmp2grey_check_crop picture_path crop)
  set(crop_ok OFF)
  if(crop MATCHES "^0*([0-9]+),0*([0-9]+),0*([0-9]+),0*([0-9]+)$")
    set(crop_ok ON)
    foreach(part 1 2 3 4)
      string(LENGTH "${CMAKE_MATCH_${part}}" digits)
      if(digits GREATER 9 OR CMAKE_MATCH_${part} GREATER 268435456)
        set(crop_ok OFF)
      endif()
    endforeach()
    if(CMAKE_MATCH_3 EQUAL 0 OR CMAKE_MATCH_4 EQUAL 0)
      set(crop_ok OFF)
    endif()
  endif()
  if(NOT crop_ok)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: CROP ${crop} is not "
                        "X,Y,WIDTH,HEIGHT in whole pixels of the picture as a viewer shows it, "
                        "the width and height from 1, such as 0,40,640,360")
  endif()
endfunction()

# RED_COLOUR's three parts, each 0 to 255.
function(_bmp2grey_check_red_colour picture_path colour)
  set(colour_ok OFF)
  if(colour MATCHES "^([0-9]+),([0-9]+),([0-9]+)$")
    set(colour_ok ON)
    foreach(part 1 2 3)
      string(LENGTH "${CMAKE_MATCH_${part}}" digits)
      if(digits GREATER 3 OR CMAKE_MATCH_${part} GREATER 255)
        set(colour_ok OFF)
      endif()
    endforeach()
  endif()
  if(NOT colour_ok)
    message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path}: RED_COLOUR ${colour} is not "
                        "R,G,B from 0 to 255, such as 200,30,20")
  endif()
endfunction()

# The options as bmp2grey-prepare takes them, in `out`, each checked now rather than in the
# build (read from the call's arg_ variables). PALETTE is passed as given: RED with PALETTE
# grey is a grey picture's red plane, all 0.
function(_bmp2grey_prepare_args picture_path out)
  set(args "")
  if(DEFINED arg_SIZE)
    _bmp2grey_check_size("${picture_path}" "${arg_SIZE}")
    list(APPEND args --size "${arg_SIZE}")
  endif()
  if(DEFINED arg_CROP)
    _bmp2grey_check_crop("${picture_path}" "${arg_CROP}")
    list(APPEND args --crop "${arg_CROP}")
  endif()
  foreach(option FIT DITHER ROTATE BACKGROUND PALETTE)
    if(DEFINED arg_${option})
      get_property(words GLOBAL PROPERTY "BMP2GREY_CHOICES_${option}")
      _bmp2grey_check_word("${picture_path}" ${option} "${arg_${option}}" ${words})
      string(TOLOWER "${option}" flag)
      list(APPEND args "--${flag}" "${arg_${option}}")
    endif()
  endforeach()
  if(DEFINED arg_RED_COLOUR)
    _bmp2grey_check_red_colour("${picture_path}" "${arg_RED_COLOUR}")
    list(APPEND args --red-colour "${arg_RED_COLOUR}")
  endif()
  if(arg_INVERT)
    list(APPEND args --invert)
  endif()
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# The names a picture named `name` gives, in `out_visible` those its header and the linker
# show to every source (compared with the other pictures' and the decoder's), in `out_unit`
# those its unit alone holds beside the decoder's header (compared with the decoder's). A
# compressed picture may be kept plain, so it gives the array too.
function(_bmp2grey_derived_names name red compress out_visible out_unit)
  string(TOUPPER "${name}" upper)
  set(visible "${name}" "${upper}_HEIGHT_PIXELS" "${upper}_WIDTH_PIXELS"
    "${upper}_WIDTH_GREY_BYTES" "BMP2GREY_${upper}_H")
  set(unit "")
  if(red)
    list(APPEND visible "${name}_red" "${upper}_WIDTH_RED_BYTES")
  endif()
  if(compress)
    list(APPEND visible "${name}_each_row" "${name}_rows")
    list(APPEND unit "${name}_z" "${name}_adaptive_z" "${name}_picture" "${upper}_READ")
    if(red)
      list(APPEND visible "${name}_each_row_with_red")
      list(APPEND unit "${name}_red_z")
    endif()
  endif()
  set(${out_visible} "${visible}" PARENT_SCOPE)
  set(${out_unit} "${unit}" PARENT_SCOPE)
endfunction()

# What `picture` is called in a refusal: its path, and the options that give it more names.
function(_bmp2grey_shown picture red compress out)
  set(shown "${picture}")
  if(red AND compress)
    string(APPEND shown " (RED, COMPRESS)")
  elseif(red)
    string(APPEND shown " (RED)")
  elseif(compress)
    string(APPEND shown " (COMPRESS)")
  endif()
  set(${out} "${shown}" PARENT_SCOPE)
endfunction()

# Stops the configure where a name the picture gives is one of the decoder's, or is given by
# another picture of `target` too (names that differ only in case are one, as files and
# macros are); else claims its names in `target`.
function(_bmp2grey_claim_names target picture name red compress)
  _bmp2grey_derived_names("${name}" "${red}" "${compress}" visible unit)
  _bmp2grey_shown("${picture}" "${red}" "${compress}" shown)
  get_property(decoder GLOBAL PROPERTY BMP2GREY_DECODER_NAMES)
  foreach(derived IN LISTS visible unit)
    list(FIND decoder "${derived}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "bmp2grey_add_picture: ${shown} would give ${derived}, a name of "
                          "bmp2grey's decoder of compressed pictures (bmp2grey_rows.h); give it "
                          "another NAME")
    endif()
  endforeach()
  string(TOUPPER "${name}" upper)
  get_property(other GLOBAL PROPERTY "BMP2GREY_NAMED_${target}_${upper}")
  if(other)
    message(FATAL_ERROR "bmp2grey_add_picture: ${other} and ${picture} would both be named "
                        "${name} in ${target}; give one of them another NAME")
  endif()
  set_property(GLOBAL PROPERTY "BMP2GREY_NAMED_${target}_${upper}" "${picture}")
  foreach(derived IN LISTS visible)
    get_property(other GLOBAL PROPERTY "BMP2GREY_GIVES_${target}_${derived}")
    if(other)
      message(FATAL_ERROR "bmp2grey_add_picture: ${other} and ${shown} would both give "
                          "${derived} in ${target}; give one of them another NAME")
    endif()
  endforeach()
  foreach(derived IN LISTS visible)
    set_property(GLOBAL PROPERTY "BMP2GREY_GIVES_${target}_${derived}" "${shown}")
  endforeach()
endfunction()

# Stops the configure where another picture of the same folder writes one of `files` (compared
# without case, for the file systems that ignore it); else claims them.
function(_bmp2grey_claim_files picture)
  foreach(file IN LISTS ARGN)
    string(TOLOWER "${file}" key)
    string(MD5 key "${key}")
    get_property(other GLOBAL PROPERTY "BMP2GREY_WRITES_${key}")
    if(other)
      message(FATAL_ERROR "bmp2grey_add_picture: ${other} and ${picture} would both write "
                          "${file}; give one of them another NAME or OUTPUT_DIR (a picture added "
                          "with the same options is shared)")
    endif()
  endforeach()
  foreach(file IN LISTS ARGN)
    string(TOLOWER "${file}" key)
    string(MD5 key "${key}")
    set_property(GLOBAL PROPERTY "BMP2GREY_WRITES_${key}" "${picture}")
  endforeach()
endfunction()

# The build's command that makes the picture's files, and a target that makes them, in
# `out_maker` (read from the call's variables: picture_path, output_dir, name, prepare,
# prepare_args and the arg_ options). The script holds the programs' lines back: one line per
# picture unless one fails.
function(_bmp2grey_add_making files_key out_maker)
  set(files "${output_dir}/${name}_grey.c" "${output_dir}/${name}.h" "${output_dir}/${name}.c")
  get_filename_component(picture_file "${picture_path}" NAME)
  get_property(script GLOBAL PROPERTY BMP2GREY_MAKE_PICTURE)
  set(script_args -DTOOL=$<TARGET_FILE:bmp2grey::bmp2grey>
    -DUNIT=$<TARGET_FILE:bmp2grey::bmp2grey-unit> "-DPICTURE=${picture_path}"
    "-DOUTPUT_DIR=${output_dir}" "-DNAME=${name}")
  set(depends "${picture_path}" bmp2grey::bmp2grey bmp2grey::bmp2grey-unit)
  if(prepare)
    string(REPLACE ";" "$<SEMICOLON>" joined "${prepare_args}")
    list(APPEND script_args -DPREPARE=$<TARGET_FILE:bmp2grey::bmp2grey-prepare>
      "-DPREPARE_ARGS=${joined}")
    list(APPEND depends bmp2grey::bmp2grey-prepare)
  endif()
  if(arg_COMPRESS)
    list(APPEND script_args -DCOMPRESS=ON)
  endif()
  foreach(option ADAPTIVE_RAM RESTART_EVERY)
    if(DEFINED arg_${option})
      list(APPEND script_args -D${option}=${arg_${option}})
    endif()
  endforeach()
  if(arg_RED)
    list(APPEND script_args -DRED=ON)
  endif()
  file(MAKE_DIRECTORY "${output_dir}")
  add_custom_command(
    OUTPUT ${files}
    COMMAND "${CMAKE_COMMAND}" ${script_args} -P "${script}"
    WORKING_DIRECTORY "${output_dir}"
    DEPENDS ${depends} "${script}"
    COMMENT "bmp2grey ${picture_file} -> ${name}.h, ${name}.c"
    VERBATIM)
  # The targets that share the files wait for this one, so the picture is made once even when
  # they are built side by side. Its name holds the picture's name cut short, so that its
  # folder under CMakeFiles stays a file name whatever the picture's name.
  string(SUBSTRING "${files_key}" 0 8 short)
  string(SUBSTRING "${name}" 0 64 shown)
  set(maker "bmp2grey_${shown}_${short}")
  add_custom_target(${maker} DEPENDS ${files})
  list(GET files 0 converted)
  set_source_files_properties("${converted}" PROPERTIES GENERATED ON HEADER_FILE_ONLY ON)
  set_source_files_properties(${files} PROPERTIES GENERATED ON)
  set(${out_maker} "${maker}" PARENT_SCOPE)
endfunction()

# The decoder linked into `target` as a library of one object for each kind and entry
# (bmp2grey_rows.c compiled a part at a time), so that the firmware takes only the decoding its
# pictures call, linked with --gc-sections or without; compiled with the target's own options.
# BMP2GREY_ROWS_DECODER chooses the decoder: fast (the default) or small.
function(_bmp2grey_add_decoder target rows_dir)
  set(decoder "${BMP2GREY_ROWS_DECODER}")
  if(decoder STREQUAL "")
    set(decoder fast)
  endif()
  if(NOT decoder MATCHES "^(fast|small)$")
    message(FATAL_ERROR "bmp2grey_add_picture: BMP2GREY_ROWS_DECODER ${decoder} is not one of "
                        "fast, small")
  endif()
  set(parts_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp2grey_rows_${target}")
  set(parts)
  foreach(part RANGE 1 9)
    set(part_file "${parts_dir}/part_${part}.c")
    set(text "#define BMP2GREY_ROWS_PART ${part}\n#include \"${rows_dir}/bmp2grey_rows.c\"\n")
    if(EXISTS "${part_file}")
      file(READ "${part_file}" old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE "${part_file}" "${text}")
    endif()
    list(APPEND parts "${part_file}")
  endforeach()
  set(library ${target}_bmp2grey_rows)
  add_library(${library} STATIC ${parts})
  target_include_directories(${library} PRIVATE "${rows_dir}")
  if(decoder STREQUAL "small")
    target_compile_definitions(${library} PRIVATE BMP2GREY_ROWS_SMALL)
  endif()
  target_compile_options(${library} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  target_compile_definitions(${library} PRIVATE
    $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE ${library})
endfunction()

# The picture's unit, header and converted file in `target`, with the decoder once for a
# compressed picture, and the output folder on its path for quoted includes.
function(_bmp2grey_add_to_target target output_dir name compress)
  if(compress)
    # The decoder, compiled into the target once, whatever number of pictures it has.
    get_property(rows_dir GLOBAL PROPERTY BMP2GREY_ROWS_DIR)
    get_property(has_decoder TARGET ${target} PROPERTY BMP2GREY_HAS_ROWS_DECODER)
    if(NOT has_decoder)
      _bmp2grey_add_decoder(${target} "${rows_dir}")
      target_include_directories(${target} PRIVATE "${rows_dir}")
      set_property(TARGET ${target} PROPERTY BMP2GREY_HAS_ROWS_DECODER ON)
    endif()
  endif()
  target_sources(${target} PRIVATE "${output_dir}/${name}.c" "${output_dir}/${name}.h"
    "${output_dir}/${name}_grey.c")
  # The folder is searched for quoted includes alone (-iquote), so a picture named stdio.bmp
  # gives a "stdio.h" that never stands in for <stdio.h>. A compiler without -iquote (MSVC)
  # gets a plain include folder.
  set(quote_only "$<OR:$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>,$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>>")
  target_compile_options(${target} PRIVATE "$<${quote_only}:-iquote${output_dir}>")
  target_include_directories(${target} PRIVATE "$<$<NOT:${quote_only}>:${output_dir}>")
endfunction()

function(bmp2grey_add_picture target picture)
  set(flags INVERT COMPRESS ADAPTIVE RED)
  set(one_value NAME OUTPUT_DIR SIZE CROP FIT DITHER ROTATE BACKGROUND PALETTE RED_COLOUR
    ADAPTIVE_RAM RESTART_EVERY)
  cmake_parse_arguments(PARSE_ARGV 2 arg "${flags}" "${one_value}" "")
  if(arg_UNPARSED_ARGUMENTS)
    list(SUBLIST ARGV 2 -1 given)
    _bmp2grey_refuse_unparsed("${picture}" "${flags}" "${one_value}" ${given})
  endif()
  _bmp2grey_refuse_missing_value("${picture}" "${arg_KEYWORDS_MISSING_VALUES}")
  _bmp2grey_check_call(${target})
  _bmp2grey_picture_path("${picture}" picture_path)
  _bmp2grey_compress_options("${picture_path}")
  _bmp2grey_picture_name("${picture_path}" "${arg_NAME}" name)
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp2grey")
  if(arg_OUTPUT_DIR)
    if(NOT CMAKE_HOST_WIN32)
      _bmp2grey_check_path_characters("${arg_OUTPUT_DIR}" "OUTPUT_DIR")
    endif()
    get_filename_component(output_dir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  _bmp2grey_check_path_characters("${output_dir}" "OUTPUT_DIR")
  _bmp2grey_prepare_args("${picture_path}" prepare_args)
  # A red plane and a picture dithered with red go together: each asks for the other, unless
  # PALETTE says otherwise (PALETTE grey with RED: a red plane of no red pixels).
  if(arg_PALETTE STREQUAL "grey-red")
    set(arg_RED ON)
  endif()
  # Through bmp2grey-prepare first: any picture but a BMP, or one with preparing options.
  get_filename_component(picture_ext "${picture_path}" LAST_EXT)
  string(TOLOWER "${picture_ext}" picture_ext)
  set(prepare OFF)
  if(prepare_args OR NOT picture_ext STREQUAL ".bmp")
    set(prepare ON)
    if(arg_RED AND NOT DEFINED arg_PALETTE)
      list(APPEND prepare_args --palette grey-red)
    endif()
    if(NOT TARGET bmp2grey::bmp2grey-prepare)
      message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path} needs bmp2grey-prepare, which "
                          "this bmp2grey does not have (it needs libpng and libjpeg)")
    endif()
  endif()

  # One name per target, one set of files per folder. The same picture with the same options
  # in several targets of one folder is made once and shared: each target compiles the unit.
  _bmp2grey_claim_names(${target} "${picture_path}" "${name}" "${arg_RED}" "${arg_COMPRESS}")
  string(MD5 files_key "${output_dir}/${name}.h")
  set(made_as "${CMAKE_CURRENT_SOURCE_DIR}|${picture_path}|${prepare_args}|${arg_COMPRESS}|${arg_RED}|${arg_ADAPTIVE_RAM}|${arg_RESTART_EVERY}")
  get_property(made GLOBAL PROPERTY "BMP2GREY_MADE_${files_key}")
  get_property(maker GLOBAL PROPERTY "BMP2GREY_MAKER_${files_key}")
  if(NOT made STREQUAL made_as)
    _bmp2grey_claim_files("${picture_path}" "${output_dir}/${name}.h" "${output_dir}/${name}.c"
      "${output_dir}/${name}_grey.c")
    _bmp2grey_add_making(${files_key} maker)
    set_property(GLOBAL PROPERTY "BMP2GREY_MADE_${files_key}" "${made_as}")
    set_property(GLOBAL PROPERTY "BMP2GREY_MAKER_${files_key}" "${maker}")
  endif()
  add_dependencies(${target} ${maker})
  _bmp2grey_add_to_target(${target} "${output_dir}" "${name}" "${arg_COMPRESS}")
endfunction()
