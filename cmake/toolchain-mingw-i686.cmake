# The host's own platform: 32-bit Windows code from Debian's mingw-w64
# compilers. The posix-thread variants are used because GoogleTest needs
# std::mutex, which the win32-thread variant lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TS_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${TS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TS_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${TS_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every module (plug-in, host libraries, tests, host tool) carries the
# mingw runtime (libgcc, libstdc++, winpthread) inside, so wine runs them
# without copies of the mingw runtime DLLs. The C runtime stays the
# system's msvcrt.dll in every module: the plug-in frees memory that the host
# libraries allocated, so all of them must share one C heap.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests run under wine, through a small wrapper that sets wine up (headless,
# quiet, a prefix of the build tree's own).
get_filename_component(TS_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TS_WINE_RUN} ${CMAKE_BINARY_DIR}/wineprefix)
