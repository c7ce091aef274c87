# Cross-builds the programs with MinGW-w64 (the picture libraries from Debian's sources, as the
# windows preset does) and runs the command-line tests against them under Wine, with the
# expectations of Windows (CR LF line ends, msvcrt's error texts, narrowed paths).
include(ExternalProject)

set(windows_build ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(bmp2grey_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF
    -DBMP2GREY_WERROR=${BMP2GREY_WERROR}
    -DBMP2GREY_LIBRARIES_FROM_SOURCE=ON
    -DBMP2GREY_LIBRARY_SOURCES=${CMAKE_BINARY_DIR}/library-sources
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# Everything Wine keeps stays in the build folder: its prefix, and the temporary folders that
# wineserver leaves behind.
set(wine_env
  WINEPREFIX=${windows_build}/wineprefix
  WINEDEBUG=-all
  TMPDIR=${windows_build}/tmp
  LANG=C.UTF-8)

add_test(NAME windows.wine_prefix
  COMMAND ${CMAKE_COMMAND} -DWINDOWS_BUILD=${windows_build} -DSETARCH=${SETARCH}
          -DWINESERVER=${WINESERVER} -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake)
# One Wine prefix, one wineserver: the tests that use it take turns (RESOURCE_LOCK), as two
# programs starting against a prefix being made or stopped crash the wineserver.
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine RESOURCE_LOCK wine
  ENVIRONMENT "${wine_env}")

# The same command-line tests as on Linux, against the .exe under Wine: one ctest entry, as
# the discovered tests could not carry Wine's several environment variables.
add_test(NAME windows.cli_tests COMMAND cli_tests)
set_tests_properties(windows.cli_tests PROPERTIES
  FIXTURES_REQUIRED wine
  RESOURCE_LOCK wine
  TIMEOUT 600
  ENVIRONMENT "${wine_env};BMP2GREY_TOOL=${windows_build}/bmp2grey.exe;BMP2GREY_LAUNCHER=${SETARCH} -R ${WINE};BMP2GREY_TARGET=windows")

# Ends the wineserver, or finds it already gone (it leaves by itself a few seconds after the
# last program, and then -k reports failure): -w waits until none is left either way.
add_test(NAME windows.wine_stop COMMAND sh -c "'${WINESERVER}' -k 2>/dev/null; exec '${WINESERVER}' -w")
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine RESOURCE_LOCK wine
  ENVIRONMENT "${wine_env}")

add_test(NAME windows.zip
  COMMAND ${CMAKE_COMMAND} -DMODE=zip -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${windows_build}
    -DSOURCE=${PROJECT_SOURCE_DIR}
    -P ${PROJECT_SOURCE_DIR}/tests/package/package_check.cmake)

# bmp2grey-prepare.exe and bmp2grey-preview.exe against the Linux programs: the same bytes and
# pixels, paths in any script, the standard streams, the refusals.
if(TARGET bmp2grey-prepare AND TARGET bmp2grey-preview AND GIF_FOUND AND WEBP_LIBRARY)
  add_executable(windows_program_tests windows/test_windows_programs.cpp support/tool_runner.cpp
    support/png_files.cpp support/jpeg_writer.cpp support/icc_profile.cpp
    support/format_writers.cpp support/table_cases.cpp)
  target_include_directories(windows_program_tests PRIVATE ${LCMS2_INCLUDE_DIR})
  target_link_libraries(windows_program_tests PRIVATE bmp2grey_fixtures PNG::PNG JPEG::JPEG
    ${LCMS2_LIBRARY} GIF::GIF ${WEBP_LIBRARY} GTest::gtest GTest::gtest_main)
  target_include_directories(windows_program_tests PRIVATE ${WEBP_INCLUDE_DIR})
  target_compile_definitions(windows_program_tests PRIVATE
    BMP2GREY_PREPARE_PATH="$<TARGET_FILE:bmp2grey-prepare>"
    BMP2GREY_PREVIEW_PATH="$<TARGET_FILE:bmp2grey-preview>"
    BMP2GREY_UNIT_PATH="$<TARGET_FILE:bmp2grey-unit>"
    BMP2GREY_TOOL_PATH="$<TARGET_FILE:bmp2grey>"
    BMP2GREY_CHOICES_PATH="${PROJECT_SOURCE_DIR}/src/picture/choices.txt")
  add_test(NAME windows.programs COMMAND windows_program_tests)
  set_tests_properties(windows.programs PROPERTIES
    FIXTURES_REQUIRED wine
    RESOURCE_LOCK wine
    TIMEOUT 600
    ENVIRONMENT "${wine_env};BMP2GREY_WINDOWS_BUILD=${windows_build};BMP2GREY_LAUNCHER=${SETARCH} -R ${WINE}")
endif()
