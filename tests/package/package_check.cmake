# Builds a package with CPack in BUILD and checks what a user gets from it.
#   MODE=deb: the .deb unpacked into a scratch root with dpkg -x; its bmp2grey converts PICTURE
#             exactly as the built one does; the gzipped man pages, the machine-readable
#             copyright, the changelog and the CMake package are there; and, where LINTIAN
#             names Debian's checker, it reports no error and no warning.
#   MODE=zip: the Windows ZIP holds bmp2grey.exe, README.md and LICENSE.
set(out "${BUILD}/package-check")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")
string(TOUPPER "${MODE}" generator)
execute_process(COMMAND ${CPACK} -G ${generator} -B "${out}" --config "${BUILD}/CPackConfig.cmake"
  WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()

if(MODE STREQUAL "deb")
  file(GLOB deb "${out}/bmp2grey_*.deb")
  if(NOT deb)
    message(FATAL_ERROR "no bmp2grey_*.deb in ${out}")
  endif()
  execute_process(COMMAND dpkg-deb -x "${deb}" "${out}/root" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed")
  endif()
  foreach(file share/man/man1/bmp2grey.1.gz share/man/man1/bmp2grey-preview.1.gz
      share/man/man1/bmp2grey-prepare.1.gz bin/bmp2grey-prepare
      share/doc/bmp2grey/copyright share/doc/bmp2grey/changelog.gz
      lib/cmake/bmp2grey/bmp2grey-config.cmake lib/cmake/bmp2grey/bmp2grey-config-version.cmake
      lib/cmake/bmp2grey/bmp2grey-targets.cmake lib/cmake/bmp2grey/bmp2greyAddPicture.cmake)
    if(NOT EXISTS "${out}/root/usr/${file}")
      message(FATAL_ERROR "the package has no /usr/${file}")
    endif()
  endforeach()
  file(STRINGS "${out}/root/usr/share/doc/bmp2grey/copyright" format LIMIT_COUNT 1)
  if(NOT format MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    message(FATAL_ERROR "the copyright file is not machine-readable: ${format}")
  endif()
  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} "${deb}" OUTPUT_VARIABLE lint ERROR_VARIABLE lint_err
      RESULT_VARIABLE status)
    if(lint MATCHES "(^|\n)[EW]: " OR NOT status EQUAL 0)
      message(FATAL_ERROR "lintian finds fault with the package (${status}):\n${lint}${lint_err}")
    endif()
    message(STATUS "lintian: no error, no warning")
  endif()
  execute_process(COMMAND "${out}/root/usr/bin/bmp2grey" "${PICTURE}" "${out}/installed.c"
    OUTPUT_QUIET RESULT_VARIABLE status)
  execute_process(COMMAND "${TOOL}" "${PICTURE}" "${out}/built.c" OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed bmp2grey failed with status ${status}")
  endif()
  file(READ "${out}/installed.c" installed)
  file(READ "${out}/built.c" built)
  if(NOT installed STREQUAL built)
    message(FATAL_ERROR "the installed bmp2grey wrote other text than the built one")
  endif()
else()
  file(GLOB zip "${out}/bmp2grey-*-win64.zip")
  if(NOT zip)
    message(FATAL_ERROR "no bmp2grey-*-win64.zip in ${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${zip}" OUTPUT_VARIABLE listing)
  foreach(member bmp2grey.exe README.md LICENSE)
    if(NOT listing MATCHES "/${member}\n")
      message(FATAL_ERROR "the ZIP has no ${member}:\n${listing}")
    endif()
  endforeach()
endif()
