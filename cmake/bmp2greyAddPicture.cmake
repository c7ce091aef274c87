# bmp2grey_add_picture(<target> <picture> [NAME <name>] [OUTPUT_DIR <dir>]
#                      [SIZE <W>x<H>] [FIT contain|cover|stretch] [DITHER fs|atkinson|bayer|none]
#                      [ROTATE 0|90|180|270] [BACKGROUND white|black|grey] [INVERT])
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
# <name> defaults to the picture's file name without its extension, made a C identifier. Two
# pictures that would give one name in a target, or the same files in one folder, stop the
# configure naming both.
#
# A .bmp without the options after OUTPUT_DIR goes straight to bmp2grey. Any other picture, or
# one given SIZE, FIT, DITHER, ROTATE, BACKGROUND or INVERT, goes through bmp2grey-prepare first
# (see its manual), into <name>_prepared.bmp beside the other files.
#
# The programs run in the picture's folder (or the output folder for a prepared picture) and
# are given bare file names, so the comment line of the generated file, and with it the
# firmware, is the same in every checkout. A picture the tools refuse fails the build with
# their own messages. Call it in the folder that defines <target> (the "header" mark is a
# property of that folder's source files).
set_property(GLOBAL PROPERTY BMP2GREY_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/bmp2greyGenerate.cmake")

# Claims each key after `hint` (a name, a file) in the global property `property` for
# `picture`; a key that another picture claimed stops the configure, naming both pictures.
function(_bmp2grey_claim property picture what hint)
  get_property(claimed GLOBAL PROPERTY "${property}")
  foreach(key ${ARGN})
    foreach(entry IN LISTS claimed)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 other_key)
      list(GET entry 1 other_picture)
      if(other_key STREQUAL key)
        string(REPLACE "<key>" "${key}" clash "${what}")
        message(FATAL_ERROR "bmp2grey_add_picture: ${other_picture} and ${picture} would both "
                            "${clash}; give one of them another ${hint}")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY "${property}" "${key}|${picture}")
  endforeach()
endfunction()

function(bmp2grey_add_picture target picture)
  get_property(generator GLOBAL PROPERTY BMP2GREY_GENERATOR)
  cmake_parse_arguments(PARSE_ARGV 2 arg "INVERT"
    "NAME;OUTPUT_DIR;SIZE;FIT;DITHER;ROTATE;BACKGROUND" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bmp2grey_add_picture: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bmp2grey_add_picture: ${target} is not a target")
  endif()
  if(NOT TARGET bmp2grey::bmp2grey)
    message(FATAL_ERROR "bmp2grey_add_picture: no bmp2grey::bmp2grey; find_package(bmp2grey) first")
  endif()

  get_filename_component(picture_path "${picture}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(picture_dir "${picture_path}" DIRECTORY)
  get_filename_component(picture_file "${picture_path}" NAME)
  get_filename_component(picture_stem "${picture_path}" NAME_WE)
  get_filename_component(picture_ext "${picture_path}" EXT)
  string(TOLOWER "${picture_ext}" picture_ext)
  if(arg_NAME)
    set(name "${arg_NAME}")
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "bmp2grey_add_picture: NAME ${name} is not a C identifier")
    endif()
  else()
    string(MAKE_C_IDENTIFIER "${picture_stem}" name)
  endif()
  string(TOUPPER "${name}" upper)
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp2grey")
  if(arg_OUTPUT_DIR)
    get_filename_component(output_dir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(header "${output_dir}/${name}.h")
  set(unit "${output_dir}/${name}.c")
  set(converted "${output_dir}/${name}_grey.c")

  # One name per target, one set of files per folder, whichever pictures they come from.
  _bmp2grey_claim("BMP2GREY_NAMES_${target}" "${picture_path}"
    "be named ${name} in ${target}" "NAME" "${upper}")
  string(MD5 folder_key "${output_dir}")
  _bmp2grey_claim("BMP2GREY_FILES_${folder_key}" "${picture_path}" "write <key>"
    "NAME or OUTPUT_DIR" "${header}" "${unit}" "${converted}")

  # Through bmp2grey-prepare first: any picture but a BMP, or one with preparing options.
  set(prepare_args "")
  if(arg_SIZE)
    list(APPEND prepare_args --size "${arg_SIZE}")
  endif()
  foreach(option FIT DITHER ROTATE BACKGROUND)
    if(DEFINED arg_${option})
      string(TOLOWER "${option}" flag)
      list(APPEND prepare_args "--${flag}" "${arg_${option}}")
    endif()
  endforeach()
  if(arg_INVERT)
    list(APPEND prepare_args --invert)
  endif()
  set(commands "")
  set(depends "${picture_path}" bmp2grey::bmp2grey "${generator}")
  if(prepare_args OR NOT picture_ext STREQUAL ".bmp")
    if(NOT TARGET bmp2grey::bmp2grey-prepare)
      message(FATAL_ERROR "bmp2grey_add_picture: ${picture_path} needs bmp2grey-prepare, which "
                          "this bmp2grey does not have (it needs libpng and libjpeg)")
    endif()
    set(prepared "${name}_prepared.bmp")
    list(APPEND commands
      COMMAND bmp2grey::bmp2grey-prepare ${prepare_args} "${picture_path}" "${output_dir}/${prepared}"
      COMMAND "${CMAKE_COMMAND}" -E chdir "${output_dir}"
              $<TARGET_FILE:bmp2grey::bmp2grey> "${prepared}" "${converted}")
    list(APPEND depends bmp2grey::bmp2grey-prepare)
    set(from "${prepared}")
  else()
    list(APPEND commands
      COMMAND "${CMAKE_COMMAND}" -E chdir "${picture_dir}"
              $<TARGET_FILE:bmp2grey::bmp2grey> "${picture_file}" "${converted}")
    set(from "${picture_file}")
  endif()

  file(MAKE_DIRECTORY "${output_dir}")
  add_custom_command(
    OUTPUT "${converted}" "${header}" "${unit}"
    ${commands}
    COMMAND "${CMAKE_COMMAND}" -DCONVERTED=${converted} -DNAME=${name} -DPICTURE=${from}
            -DHEADER=${header} -DUNIT=${unit} -P "${generator}"
    WORKING_DIRECTORY "${output_dir}"
    DEPENDS ${depends}
    COMMENT "bmp2grey ${picture_file} -> ${name}.h, ${name}.c"
    VERBATIM)
  set_source_files_properties("${converted}" PROPERTIES GENERATED ON HEADER_FILE_ONLY ON)
  set_source_files_properties("${header}" "${unit}" PROPERTIES GENERATED ON)
  target_sources(${target} PRIVATE "${unit}" "${header}" "${converted}")
  target_include_directories(${target} PRIVATE "${output_dir}")
endfunction()
