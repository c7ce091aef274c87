# Builds a package with CPack in BUILD and checks what a user gets from it.
#   MODE=deb: the .deb unpacked into a scratch root with dpkg -x; its bmp2grey converts PICTURE
#             exactly as the built one does; the gzipped man pages, the machine-readable
#             copyright, the changelog and the CMake package are there; and, where LINTIAN
#             names Debian's checker, it reports no error and no warning.
#   MODE=zip: the Windows ZIP holds the four programs, their man pages as text, README.md and
#             LICENSE, and its CMake package imports the zip's own programs.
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
      share/man/man1/bmp2grey-prepare.1.gz share/man/man1/bmp2grey-unit.1.gz bin/bmp2grey-prepare
      bin/bmp2grey-unit
      share/doc/bmp2grey/copyright share/doc/bmp2grey/changelog.gz
      share/doc/bmp2grey/docs/firmware.md
      lib/cmake/bmp2grey/bmp2grey-config.cmake lib/cmake/bmp2grey/bmp2grey-config-version.cmake
      lib/cmake/bmp2grey/bmp2grey-targets.cmake lib/cmake/bmp2grey/bmp2greyAddPicture.cmake
      lib/cmake/bmp2grey/bmp2greyMakePicture.cmake)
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
  foreach(member bmp2grey.exe bmp2grey-unit.exe bmp2grey-prepare.exe bmp2grey-preview.exe
      doc/bmp2grey.txt doc/bmp2grey-unit.txt doc/bmp2grey-prepare.txt doc/bmp2grey-preview.txt
      README.md docs/firmware.md LICENSE cmake/bmp2grey-config.cmake
      cmake/bmp2grey-config-version.cmake cmake/bmp2grey-targets.cmake
      cmake/bmp2grey-targets-release.cmake cmake/bmp2greyAddPicture.cmake
      cmake/bmp2greyMakePicture.cmake cmake/bmp2grey.mk)
    if(NOT listing MATCHES "/${member}\n")
      message(FATAL_ERROR "the ZIP has no ${member}:\n${listing}")
    endif()
  endforeach()
  # Unpacked anywhere, the package is the zip's own: no path of the machine that built it.
  set(unpacked "${out}/unpacked")
  file(REMOVE_RECURSE "${unpacked}")
  file(MAKE_DIRECTORY "${unpacked}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${unpacked}")
  file(GLOB root "${unpacked}/bmp2grey-*-win64")
  file(GLOB package_files "${root}/cmake/*")
  foreach(file ${package_files})
    file(READ "${file}" text)
    foreach(machine_path "${BUILD}" "${SOURCE}")
      string(FIND "${text}" "${machine_path}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} names ${machine_path}, a path of the building machine")
      endif()
    endforeach()
  endforeach()
  # Each program is stripped: its COFF header (after "PE\0\0" at the offset the DOS header
  # gives at 0x3C) points at no symbol table and counts no symbols.
  function(little_endian file offset bytes out)
    file(READ "${file}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
    set(value 0)
    foreach(at RANGE 0 ${bytes})
      if(at EQUAL bytes)
        break()
      endif()
      math(EXPR from "(${bytes} - 1 - ${at}) * 2")
      string(SUBSTRING "${hex}" ${from} 2 byte)
      math(EXPR value "${value} * 256 + 0x${byte}")
    endforeach()
    set(${out} ${value} PARENT_SCOPE)
  endfunction()
  foreach(program bmp2grey bmp2grey-unit bmp2grey-prepare bmp2grey-preview)
    set(exe "${root}/${program}.exe")
    little_endian("${exe}" 60 4 pe)
    math(EXPR symbols_at "${pe} + 12")
    little_endian("${exe}" ${symbols_at} 8 symbols)
    if(NOT symbols EQUAL 0)
      message(FATAL_ERROR "${program}.exe is not stripped: it has a symbol table")
    endif()
  endforeach()
  # Each man page reads as text on Windows: the page's name first, every line ended CR LF, no
  # overstruck bold. (Read as hex: file(READ) as text drops carriage returns.)
  foreach(page bmp2grey bmp2grey-unit bmp2grey-prepare bmp2grey-preview)
    file(READ "${root}/doc/${page}.txt" hex HEX)
    string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
    string(REGEX MATCHALL " 0a" line_feeds "${bytes}")
    string(REGEX MATCHALL " 0d 0a" line_ends "${bytes}")
    list(LENGTH line_feeds feeds)
    list(LENGTH line_ends ends)
    string(FIND "${bytes}" " 08" overstruck)
    file(READ "${root}/doc/${page}.txt" text LIMIT 40)
    string(TOUPPER "${page}" title)
    if(NOT text MATCHES "^${title}\\(1\\)" OR feeds LESS 20 OR NOT feeds EQUAL ends OR
       NOT overstruck EQUAL -1)
      message(FATAL_ERROR "doc/${page}.txt is not the man page as Windows text "
                          "(${feeds} line feeds, ${ends} after a carriage return)")
    endif()
  endforeach()
  # A project that loads the package gets each program pointing at the zip's own .exe, and a
  # picture with preparing options passes the configure's checks (it needs prepare).
  set(probe "${out}/probe")
  file(REMOVE_RECURSE "${probe}")
  file(MAKE_DIRECTORY "${probe}")
  file(COPY "${SOURCE}/examples/photo.png" DESTINATION "${probe}")
  file(WRITE "${probe}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.16)
project(probe C)
find_package(bmp2grey 1.0 REQUIRED)
foreach(program bmp2grey bmp2grey-unit bmp2grey-prepare)
  get_target_property(where bmp2grey::\${program} IMPORTED_LOCATION_RELEASE)
  file(WRITE \"\${CMAKE_BINARY_DIR}/\${program}.txt\" \"\${where}\")
endforeach()
add_library(fw STATIC)
bmp2grey_add_picture(fw photo.png SIZE 296x128 DITHER atkinson)
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${probe}" -B "${probe}/build"
      -Dbmp2grey_DIR=${root}/cmake RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring against the zip's package failed:\n${log}")
  endif()
  foreach(program bmp2grey bmp2grey-unit bmp2grey-prepare)
    file(READ "${probe}/build/${program}.txt" where)
    file(REAL_PATH "${root}/${program}.exe" exe)
    file(REAL_PATH "${where}" where_real)
    if(NOT where_real STREQUAL exe)
      message(FATAL_ERROR "the zip's package points at ${where}, not at ${exe}")
    endif()
  endforeach()
  message(STATUS "the zip's package points at its own bmp2grey.exe, bmp2grey-unit.exe and "
                 "bmp2grey-prepare.exe")
endif()
