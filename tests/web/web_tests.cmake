# Builds the browser page with emscripten (as `emcmake cmake --preset web` does) in <build>/web, and
# tests it: the engine in Node on every 24-bit colour, the page in Chromium with Playwright.
include(ExternalProject)

set(web_build ${CMAKE_BINARY_DIR}/web)
ExternalProject_Add(bmp2grey_web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${web_build}
  CONFIGURE_COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${web_build}
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBMP2GREY_WERROR=${BMP2GREY_WERROR}
    -DBMP2GREY_LIBRARIES_FROM_SOURCE=ON -DBMP2GREY_LIBRARY_SOURCES=${CMAKE_BINARY_DIR}/library-sources
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

add_executable(web_cases web/web_cases.cpp support/jpeg_writer.cpp support/png_files.cpp
  support/format_writers.cpp support/table_cases.cpp)
target_include_directories(web_cases PRIVATE ${WEBP_INCLUDE_DIR})
target_link_libraries(web_cases PRIVATE bmp2grey_fixtures PNG::PNG JPEG::JPEG GIF::GIF
  ${WEBP_LIBRARY})
add_test(NAME web.pictures COMMAND web_cases ${CMAKE_CURRENT_BINARY_DIR}/web-cases
  ${PROJECT_SOURCE_DIR}/src/picture/choices.txt)
set_tests_properties(web.pictures PROPERTIES FIXTURES_SETUP web_pictures)

add_test(NAME web.engine_every_colour
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/tests/every_colour.js ${web_build}/node
    ${CMAKE_CURRENT_BINARY_DIR}/web-cases/every-colour.bmp $<TARGET_FILE:bmp2grey>)
set_tests_properties(web.engine_every_colour PROPERTIES FIXTURES_REQUIRED web_pictures TIMEOUT 300)

add_test(NAME web.engine_reasons
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/tests/engine_reasons.js ${web_build}/node
    ${CMAKE_CURRENT_BINARY_DIR}/web-cases/prepare/grey-8-bit.bmp)
set_tests_properties(web.engine_reasons PROPERTIES FIXTURES_REQUIRED web_pictures TIMEOUT 300)

add_test(NAME web.engine_views
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/tests/engine_views.js ${web_build}/node)
set_tests_properties(web.engine_views PROPERTIES TIMEOUT 300)

add_test(NAME web.browser COMMAND ${NPX} playwright test
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(web.browser PROPERTIES
  FIXTURES_REQUIRED web_pictures
  TIMEOUT 900
  ENVIRONMENT "BMP2GREY_WEB_PAGE=${web_build}/page;BMP2GREY_WEB_CASES=${CMAKE_CURRENT_BINARY_DIR}/web-cases;BMP2GREY_TOOL=$<TARGET_FILE:bmp2grey>;BMP2GREY_PREVIEW=$<TARGET_FILE:bmp2grey-preview>;BMP2GREY_PREPARE=$<TARGET_FILE:bmp2grey-prepare>;BMP2GREY_UNIT=$<TARGET_FILE:bmp2grey-unit>;BMP2GREY_ROWS=${PROJECT_SOURCE_DIR}/src/firmware/rows;BMP2GREY_WEB_RESULTS=${CMAKE_CURRENT_BINARY_DIR}/web-results;CHROMIUM=${CHROMIUM};PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1")

# The engine against bmp2grey-prepare on every format, 16-bit PNGs, big JPEGs and damaged files.
add_test(NAME web.engine_formats
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/tests/engine_formats.js ${web_build}/node
    $<TARGET_FILE:bmp2grey-prepare> ${CMAKE_CURRENT_BINARY_DIR}/web-cases/formats
    ${CMAKE_CURRENT_BINARY_DIR}/web-cases/damaged ${CMAKE_CURRENT_BINARY_DIR}/web-cases/prepare
    ${CMAKE_CURRENT_BINARY_DIR}/web-cases/oriented)
set_tests_properties(web.engine_formats PROPERTIES FIXTURES_REQUIRED web_pictures TIMEOUT 300)

# The engine on the golden pictures, against the levels ImageMagick decoded from them.
add_test(NAME web.engine_golden
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/tests/engine_golden.js ${web_build}/node
    ${PROJECT_SOURCE_DIR}/tests/golden)
set_tests_properties(web.engine_golden PROPERTIES TIMEOUT 300)

# The engine against the command line on every word of the option table, read as it stands: the
# prepared BMP, the source and the unit of colour photographs and drawings (and of the folder
# BMP2GREY_PICTURES names, where it is set).
add_test(NAME web.engine_table
  COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/engine_table.js ${web_build}/node
    ${CMAKE_CURRENT_BINARY_DIR}/web-cases ${PROJECT_SOURCE_DIR}/src/picture/choices.txt
    $<TARGET_FILE:bmp2grey-prepare> $<TARGET_FILE:bmp2grey> $<TARGET_FILE:bmp2grey-unit>)
set_tests_properties(web.engine_table PROPERTIES FIXTURES_REQUIRED web_pictures TIMEOUT 600)

# The default dither chosen by the engine as by the command line, from the pixels it decodes, in
# every format and BMP header: 30 x 20 drawings and photographs, OS/2's BMPs among them.
add_test(NAME web.engine_auto
  COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/engine_auto.js ${web_build}/node
    $<TARGET_FILE:bmp2grey-prepare> ${CMAKE_CURRENT_BINARY_DIR}/web-cases/auto)
set_tests_properties(web.engine_auto PROPERTIES FIXTURES_REQUIRED web_pictures TIMEOUT 300)
