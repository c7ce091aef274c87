# arm-none-eabi-gcc for a Cortex-M3 (Debian: gcc-arm-none-eabi libnewlib-arm-none-eabi).
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=arm-cortex-m3.cmake -DCMAKE_PREFIX_PATH=<bmp2grey prefix>
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m3 -mthumb")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mcpu=cortex-m3 -mthumb")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
