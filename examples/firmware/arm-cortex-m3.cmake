# arm-none-eabi-gcc for a Cortex-M3 (Debian: gcc-arm-none-eabi libnewlib-arm-none-eabi).
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=arm-cortex-m3.cmake -Dbmp2grey_DIR=<prefix>/lib/cmake/bmp2grey
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m3 -mthumb")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mcpu=cortex-m3 -mthumb")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# As embedded toolchain files often do: packages only from the target's own root. bmp2grey is
# a program for the build machine, so point at its package with -Dbmp2grey_DIR=<prefix>/lib/
# cmake/bmp2grey (or add its prefix to CMAKE_FIND_ROOT_PATH).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
