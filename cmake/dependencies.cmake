# Third-party libraries, all from Debian packages (scripts/setup-deps installs
# them): the i386 multiarch packages for the Linux build; for the Windows
# build, libdvbpsi and GoogleTest built from Debian's sources in the build tree.

if(WIN32)
  if(NOT TARGET dvbpsi::dvbpsi)
    include(${CMAKE_CURRENT_LIST_DIR}/dvbpsi-mingw.cmake)
  endif()
  if(TS_BUILD_TESTS AND NOT TARGET GTest::gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  endif()
  # The header-only packages (CLI11, nlohmann-json) serve this build as they
  # are. A small tree in the build folder links to them alone, so that their
  # package files are found without handing the rest of /usr/include to the
  # mingw compiler.
  set(TS_HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/_deps/header-only)
  foreach(part share/cmake/CLI11 share/cmake/nlohmann_json include/CLI include/nlohmann)
    set(link ${TS_HEADER_ONLY_ROOT}/usr/${part})
    if(EXISTS /usr/${part} AND NOT EXISTS ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK /usr/${part} ${link} SYMBOLIC)
    endif()
  endforeach()
  list(APPEND CMAKE_FIND_ROOT_PATH ${TS_HEADER_ONLY_ROOT})
  return()
endif()

find_package(PkgConfig REQUIRED)

if(NOT TARGET dvbpsi::dvbpsi)
  pkg_check_modules(DVBPSI REQUIRED IMPORTED_TARGET libdvbpsi)
  add_library(dvbpsi::dvbpsi ALIAS PkgConfig::DVBPSI)
endif()

if(TS_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
