# bmp2grey_add_picture(<target> <picture.bmp> [NAME <name>] [OUTPUT_DIR <dir>])
#
# Converts <picture.bmp> (relative to the current source folder, or absolute) into <name>.c
# (default: the picture's name with "_grey", so logo.bmp gives logo_grey.c) in <dir> (default:
# a bmp2grey folder in the current build folder), regenerated whenever the picture or the
# tool changes. <dir> goes on <target>'s include path: `#include "logo_grey.c"` in exactly one
# of its sources. The file is marked as a header so it is never compiled on its own.
#
# The tool runs in the picture's folder and is given the picture's bare file name, so the
# comment line of the generated file, and with it the firmware, is the same in every checkout.
# A picture the tool refuses fails the build with the tool's own messages.
#
# Call it in the folder that defines <target> (the "header" mark is a property of that folder's
# source files).
function(bmp2grey_add_picture target picture)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME;OUTPUT_DIR" "")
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
  set(name "${picture_stem}_grey")
  if(arg_NAME)
    set(name "${arg_NAME}")
  endif()
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp2grey")
  if(arg_OUTPUT_DIR)
    get_filename_component(output_dir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(output "${output_dir}/${name}.c")

  file(MAKE_DIRECTORY "${output_dir}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND bmp2grey::bmp2grey "${picture_file}" "${output}"
    WORKING_DIRECTORY "${picture_dir}"
    DEPENDS "${picture_path}" bmp2grey::bmp2grey
    COMMENT "bmp2grey ${picture_file} -> ${name}.c"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED ON HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${output_dir}")
endfunction()
