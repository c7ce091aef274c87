# avr-gcc for the ATmega328P (Debian: gcc-avr avr-libc binutils-avr).
#   cmake -S . -B build-avr -DCMAKE_TOOLCHAIN_FILE=avr.cmake -DCMAKE_PREFIX_PATH=<bmp2grey prefix>
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR avr)
set(CMAKE_C_COMPILER avr-gcc)
set(CMAKE_C_FLAGS_INIT "-mmcu=atmega328p")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mmcu=atmega328p")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
