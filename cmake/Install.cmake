# Installation and packages: `cmake --install build --prefix P`, `cpack -G DEB` on Linux,
# `cpack -G ZIP` in a Windows build.
include(GNUInstallDirs)
if(WIN32)
  # A ZIP for Windows users: the programs and their documents side by side.
  install(TARGETS bmp2grey bmp2grey-unit EXPORT bmp2greyTargets RUNTIME DESTINATION .)
  set(man_pages bmp2grey bmp2grey-unit)
  if(TARGET bmp2grey-prepare)
    install(TARGETS bmp2grey-prepare EXPORT bmp2greyTargets RUNTIME DESTINATION .)
    list(APPEND man_pages bmp2grey-prepare)
  endif()
  if(TARGET bmp2grey-preview)
    install(TARGETS bmp2grey-preview RUNTIME DESTINATION .)
    list(APPEND man_pages bmp2grey-preview)
  endif()
  install(FILES README.md LICENSE DESTINATION .)
  # The pages the README links to, where its links find them.
  install(DIRECTORY docs DESTINATION .)
  # The man pages as plain text with CR LF line ends, which Windows has no reader for.
  find_program(GROFF groff)
  if(GROFF)
    foreach(page ${man_pages})
      set(text ${CMAKE_BINARY_DIR}/doc/${page}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
          -DTEXT=${text} -P ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake)
      list(APPEND texts ${text})
    endforeach()
    add_custom_target(man_texts ALL DEPENDS ${texts})
    install(FILES ${texts} DESTINATION doc)
  else()
    message(STATUS "groff not found: the zip carries no man pages (apt-get install groff-base)")
  endif()
  # The CMake package beside it, in the folder find_package looks in on Windows.
  set(package_dir cmake)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "bmp2grey-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS bmp2grey bmp2grey-unit EXPORT bmp2greyTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(package_dir lib/cmake/bmp2grey)
  set(man_pages bmp2grey bmp2grey-unit)
  if(TARGET bmp2grey-preview)
    install(TARGETS bmp2grey-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND man_pages bmp2grey-preview)
  endif()
  if(TARGET bmp2grey-prepare)
    install(TARGETS bmp2grey-prepare EXPORT bmp2greyTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND man_pages bmp2grey-prepare)
  endif()
  # Man pages and the changelog gzipped as Debian installs them (-n: no name or time stamp,
  # so the package is the same byte for byte whenever it is built).
  find_program(GZIP gzip)
  foreach(page ${man_pages})
    if(GZIP)
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${CMAKE_BINARY_DIR}/man/${page}.1.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1)
      list(APPEND gzipped ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
      install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      install(FILES man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  if(GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
      COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
    add_custom_target(compressed_docs ALL DEPENDS ${gzipped} ${CMAKE_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The CMake package for firmware projects: find_package(bmp2grey) gives bmp2grey::bmp2grey
# and bmp2grey_add_picture(). It describes a host program, so it suits any target
# architecture (a firmware build for AVR or ARM finds it as well).
include(CMakePackageConfigHelpers)
install(EXPORT bmp2greyTargets NAMESPACE bmp2grey:: FILE bmp2grey-targets.cmake
  DESTINATION ${package_dir})
configure_package_config_file(cmake/bmp2grey-config.cmake.in
  ${CMAKE_BINARY_DIR}/bmp2grey-config.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/bmp2grey-config-version.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/bmp2grey-config.cmake
  ${CMAKE_BINARY_DIR}/bmp2grey-config-version.cmake cmake/bmp2greyAddPicture.cmake
  cmake/bmp2greyMakePicture.cmake cmake/bmp2grey.mk src/firmware/rows/bmp2grey_rows.c src/firmware/rows/bmp2grey_rows.h
  src/firmware/rows/bmp2grey_rows_avr.h
  src/firmware/taken_words.txt src/picture/choices.txt DESTINATION ${package_dir})

set(CPACK_PACKAGE_NAME bmp2grey)
set(CPACK_PACKAGE_VENDOR "The bmp2grey developers")
set(CPACK_PACKAGE_CONTACT "The bmp2grey developers <bmp2grey@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Converts 24-bit BMP pictures into C source with a packed three-level grey plane")
# Debian's checker wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "bmp2grey turns a 24-bit BMP picture into a C source file holding a packed\n2-bits-per-pixel grey plane (Grey_2BPP, PROGMEM) for the firmware of\nthree-grey-level e-paper panels. bmp2grey-preview renders such a source back\ninto a PNG; bmp2grey-prepare turns any photo or drawing into a panel-ready\npicture. A CMake package converts pictures while firmware is built.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
