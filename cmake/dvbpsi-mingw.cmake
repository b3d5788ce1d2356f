# libdvbpsi for the Windows build: Debian's own source package, fetched with
# apt-get source into the build tree and built there with the mingw C compiler
# as a DLL of its own (libdvbpsi-10.dll). The source never enters the project.
# libdvbpsi is under the LGPL 2.1: as a separate DLL, it can be replaced by
# any build of the same interface without relinking the plug-in.
include(ExternalProject)

set(TS_DVBPSI_PREFIX ${CMAKE_BINARY_DIR}/_deps/libdvbpsi)
set(TS_DVBPSI_SOURCE ${TS_DVBPSI_PREFIX}/debian-source/libdvbpsi)
set(TS_DVBPSI_INSTALL ${TS_DVBPSI_PREFIX}/install)
set(TS_DVBPSI_DLL ${TS_DVBPSI_INSTALL}/bin/libdvbpsi-10.dll)
set(TS_DVBPSI_IMPORT_LIBRARY ${TS_DVBPSI_INSTALL}/lib/libdvbpsi.dll.a)
# The include folder must exist before the library is built, for the imported target.
file(MAKE_DIRECTORY ${TS_DVBPSI_INSTALL}/include)

ExternalProject_Add(dvbpsi_source
  PREFIX ${TS_DVBPSI_PREFIX}
  SOURCE_DIR ${TS_DVBPSI_SOURCE}
  # A folder of its own for the DLL build: one left by the earlier static
  # build would be taken as up to date.
  BINARY_DIR ${TS_DVBPSI_PREFIX}/dll-build
  INSTALL_DIR ${TS_DVBPSI_INSTALL}
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DDEST=${TS_DVBPSI_PREFIX}/debian-source
    -P ${CMAKE_CURRENT_LIST_DIR}/fetch-debian-source.cmake
  # libgcc inside, as in every other module; msvcrt.dll is the C runtime; no
  # debug information in the DLL that the zip ships.
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${TS_MINGW_TRIPLET}
    CC=${CMAKE_C_COMPILER} CFLAGS=-O2 LDFLAGS=-static-libgcc --prefix=<INSTALL_DIR> --enable-shared --disable-static --quiet
  BUILD_COMMAND make -C src
  # The DLL goes next to the plug-in, where Windows looks for it.
  INSTALL_COMMAND make -C src install
    COMMAND ${CMAKE_COMMAND} -E copy ${TS_DVBPSI_DLL} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/
  BUILD_BYPRODUCTS ${TS_DVBPSI_IMPORT_LIBRARY} ${TS_DVBPSI_DLL}
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

add_library(dvbpsi::dvbpsi SHARED IMPORTED GLOBAL)
set_target_properties(dvbpsi::dvbpsi PROPERTIES
  IMPORTED_LOCATION ${TS_DVBPSI_DLL}
  IMPORTED_IMPLIB ${TS_DVBPSI_IMPORT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TS_DVBPSI_INSTALL}/include)
add_dependencies(dvbpsi::dvbpsi dvbpsi_source)
# libdvbpsi's own licence text, for the packages.
set(TS_DVBPSI_LICENSE ${TS_DVBPSI_SOURCE}/COPYING)
