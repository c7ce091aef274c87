# Cross-builds bmp2grey.exe with MinGW-w64 and runs the command-line tests against it under
# Wine, with the expectations of Windows (CR LF line ends, msvcrt's error texts, narrowed paths).
include(ExternalProject)

set(windows_build ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(bmp2grey_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF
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
          -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_env}")

# The same command-line tests as on Linux, against the .exe under Wine: one ctest entry, as
# the discovered tests could not carry Wine's several environment variables.
add_test(NAME windows.cli_tests COMMAND cli_tests)
set_tests_properties(windows.cli_tests PROPERTIES
  FIXTURES_REQUIRED wine
  TIMEOUT 600
  ENVIRONMENT "${wine_env};BMP2GREY_TOOL=${windows_build}/bmp2grey.exe;BMP2GREY_LAUNCHER=${SETARCH} -R ${WINE};BMP2GREY_TARGET=windows")

add_test(NAME windows.wine_stop COMMAND ${WINESERVER} -k)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_env}")

add_test(NAME windows.zip
  COMMAND ${CMAKE_COMMAND} -DMODE=zip -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${windows_build}
    -DSOURCE=${PROJECT_SOURCE_DIR}
    -P ${PROJECT_SOURCE_DIR}/tests/package/package_check.cmake)
