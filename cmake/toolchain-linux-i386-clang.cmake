# Clang for i386: the sanitizer and fuzzer builds.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-i386.cmake)
