# The example firmware project as a user builds it, against bmp2grey installed into a prefix of
# its own: with the CMake package for AVR and for a Cortex-M3 (two pictures each, through
# their headers; the Cortex-M3's toolchain file finds packages in its own root only), with
# the plain custom command (one picture, included), and with bmp2grey.mk's make rules; each
# run in simavr or qemu and checked against its pictures. The
# example is copied into two folders at different places, and every generated file must be
# the same byte for byte in both. A picture the tool refuses must fail the build with the
# tool's own messages.
#   -DBUILD=<bmp2grey build> -DEXAMPLE=<examples/firmware> -DWORK=<scratch folder>
#   -DEXPECTED=<folder with logo, icon and panel.expected> and the tools' paths
include("${CMAKE_CURRENT_LIST_DIR}/firmware_checks.cmake")

function(same_file a b)
  file(READ "${a}" text_a HEX)
  file(READ "${b}" text_b HEX)
  if(NOT text_a STREQUAL text_b)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
run("${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}")

set(checkouts "${WORK}/one/firmware" "${WORK}/somewhere/else/two/firmware")
# The lines each firmware reports, in order: both planes of each picture with a red plane,
# plain and compressed alike, as packed from the pictures themselves.
set(avr_expected "${EXPECTED}/logo.expected;${EXPECTED}/icon.expected;${EXPECTED}/logo_red.expected;${EXPECTED}/panel.expected;${EXPECTED}/panel_red.expected")
set(arm_expected "${EXPECTED}/panel.expected;${EXPECTED}/panel_red.expected;${EXPECTED}/logo.expected;${EXPECTED}/logo.expected;${EXPECTED}/logo_red.expected")
foreach(checkout ${checkouts})
  file(MAKE_DIRECTORY "${checkout}")
  file(COPY "${EXAMPLE}/" DESTINATION "${checkout}")
  foreach(target avr arm)
    # Nothing but the prefix: for AVR the package must be found from CMAKE_PREFIX_PATH alone;
    # the Cortex-M3's toolchain searches only its own root, so it is told where the package is.
    set(where -DCMAKE_TOOLCHAIN_FILE=${checkout}/avr.cmake -DCMAKE_PREFIX_PATH=${prefix})
    if(target STREQUAL "arm")
      set(where -DCMAKE_TOOLCHAIN_FILE=${checkout}/arm-cortex-m3.cmake
                -Dbmp2grey_DIR=${prefix}/lib/cmake/bmp2grey)
    endif()
    run("${CMAKE_COMMAND}" -S "${checkout}" -B "${checkout}/build-${target}" ${where})
    run("${CMAKE_COMMAND}" --build "${checkout}/build-${target}")
  endforeach()
  # The compressed pictures report the very lines of their plain arrays.
  check_avr_firmware("package, AVR" "${checkout}/build-avr/firmware.elf" "${avr_expected}"
    logo logo_red icon panel_rows_z panel_rows_red_z)
  check_arm_firmware("package, Cortex-M3" "${checkout}/build-arm/firmware.elf"
    "${arm_expected}" panel panel_red logo logo_rows_z logo_rows_red_z)
endforeach()
list(GET checkouts 0 one)
list(GET checkouts 1 two)
foreach(file logo_grey.c logo.h logo.c)
  foreach(target avr arm)
    same_file("${one}/build-${target}/bmp2grey/${file}" "${two}/build-${target}/bmp2grey/${file}")
  endforeach()
endforeach()

# The plain custom command and the make rule give the same file as the package.
run("${CMAKE_COMMAND}" -S "${one}" -B "${one}/build-plain" -DCMAKE_TOOLCHAIN_FILE=${one}/avr.cmake
    -DCMAKE_PREFIX_PATH=${prefix} -DFIRMWARE_PLAIN_RULE=ON)
run("${CMAKE_COMMAND}" --build "${one}/build-plain")
check_avr_firmware("plain rule, AVR" "${one}/build-plain/firmware.elf" "${EXPECTED}/logo.expected")
same_file("${one}/build-avr/bmp2grey/logo_grey.c" "${one}/build-plain/logo_grey.c")
foreach(checkout ${checkouts})
  run("${MAKE}" -C "${checkout}" BMP2GREY=${prefix}/bin/bmp2grey
      BMP2GREY_UNIT=${prefix}/bin/bmp2grey-unit BMP2GREY_MK=${prefix}/lib/cmake/bmp2grey/bmp2grey.mk)
  check_avr_firmware("make rule, AVR" "${checkout}/firmware.elf" "${avr_expected}"
    logo logo_red icon panel_rows_z panel_rows_red_z)
endforeach()
# make's rules write the very bytes the CMake function writes.
foreach(file logo_grey.c logo.h logo.c icon_grey.c icon.h icon.c panel_rows.h panel_rows.c)
  same_file("${one}/${file}" "${two}/${file}")
  same_file("${one}/build-avr/bmp2grey/${file}" "${one}/${file}")
endforeach()

# A firmware of static planes keeps only their decoding, the decoder compiled as each way
# compiles it (without -ffunction-sections): CMake's linked with --gc-sections, make's without,
# from the archive of the decoder's parts alone. The loop of static planes and the entries its
# pictures call, none of the adapting planes' loop and entries, nor the entries that take
# rooms from the caller.
foreach(elf "${one}/build-avr/firmware.elf" "${one}/firmware.elf")
  run("${AVR_NM}" "${elf}")
  foreach(kept bmp2grey_avr_pixels bmp2grey_picture_rows bmp2grey_picture_rows_with_red)
    if(NOT out MATCHES " ${kept}\n")
      message(FATAL_ERROR "${elf}: no ${kept}")
    endif()
  endforeach()
  foreach(dropped bmp2grey_avr_adapting bmp2grey_picture_rows_adapting
          bmp2grey_picture_rows_with_red_adapting bmp2grey_rows bmp2grey_rows_with_red)
    if(out MATCHES " ${dropped}\n")
      message(FATAL_ERROR "${elf}: ${dropped} linked, which none of its pictures uses")
    endif()
  endforeach()
endforeach()

# A refused picture fails the build, and the tool's messages show in the build's output.
set(refused "${WORK}/refused/firmware")
file(MAKE_DIRECTORY "${refused}")
file(COPY "${EXAMPLE}/" DESTINATION "${refused}")
file(WRITE "${refused}/logo.bmp" "not a picture\n")
run("${CMAKE_COMMAND}" -S "${refused}" -B "${refused}/build-avr"
    -DCMAKE_TOOLCHAIN_FILE=${refused}/avr.cmake -DCMAKE_PREFIX_PATH=${prefix})
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${refused}/build-avr"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "Error reading/processing the BMP\\."
   OR NOT out MATCHES "bmp2grey: logo.bmp: it is not a BMP picture" OR out MATCHES "Usage:")
  message(FATAL_ERROR "a refused picture did not fail the build with the tool's messages "
                      "alone:\n${out}")
endif()
# and make's build alike.
execute_process(COMMAND "${MAKE}" -C "${refused}" BMP2GREY=${prefix}/bin/bmp2grey
    BMP2GREY_UNIT=${prefix}/bin/bmp2grey-unit BMP2GREY_MK=${prefix}/lib/cmake/bmp2grey/bmp2grey.mk
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "bmp2grey: logo.bmp: it is not a BMP picture"
   OR out MATCHES "Usage:" OR EXISTS "${refused}/logo.h")
  message(FATAL_ERROR "a refused picture did not fail make's build with the tool's messages "
                      "alone:\n${out}")
endif()
message(STATUS "refused picture: the build fails with the tool's messages")
