# Converts PICTURE with TOOL and compiles the result as C99 with C_COMPILER and as C++17 with
# CXX_COMPILER, warnings as errors.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${TOOL}" "${PICTURE}" "${WORK}/picture.c" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "conversion failed with status ${status}")
endif()
configure_file("${WORK}/picture.c" "${WORK}/picture.cpp" COPYONLY)
foreach(compile
    "${C_COMPILER};-std=c99;-Wall;-Wextra;-Werror;-DPROGMEM=;-c;${WORK}/picture.c;-o;${WORK}/picture_c.o"
    "${CXX_COMPILER};-std=c++17;-Wall;-Wextra;-Werror;-DPROGMEM=;-c;${WORK}/picture.cpp;-o;${WORK}/picture_cpp.o")
  execute_process(COMMAND ${compile} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compiling the generated source failed: ${compile}")
  endif()
endforeach()
