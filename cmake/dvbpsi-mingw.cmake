# libdvbpsi for the Windows build: Debian's own source package, fetched with
# apt-get source into the build tree and built there as a static library
# with the mingw C compiler. The source never enters the project.
include(ExternalProject)

set(TS_DVBPSI_PREFIX ${CMAKE_BINARY_DIR}/_deps/libdvbpsi)
set(TS_DVBPSI_INSTALL ${TS_DVBPSI_PREFIX}/install)
set(TS_DVBPSI_LIBRARY ${TS_DVBPSI_INSTALL}/lib/libdvbpsi.a)
# The include folder must exist before the library is built, for the imported target.
file(MAKE_DIRECTORY ${TS_DVBPSI_INSTALL}/include)

ExternalProject_Add(dvbpsi_source
  PREFIX ${TS_DVBPSI_PREFIX}
  SOURCE_DIR ${TS_DVBPSI_PREFIX}/debian-source/libdvbpsi
  INSTALL_DIR ${TS_DVBPSI_INSTALL}
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DDEST=${TS_DVBPSI_PREFIX}/debian-source
    -P ${CMAKE_CURRENT_LIST_DIR}/fetch-debian-source.cmake
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${TS_MINGW_TRIPLET}
    CC=${CMAKE_C_COMPILER} --prefix=<INSTALL_DIR> --enable-static --disable-shared --quiet
  BUILD_COMMAND make -C src
  INSTALL_COMMAND make -C src install
  BUILD_BYPRODUCTS ${TS_DVBPSI_LIBRARY}
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

add_library(dvbpsi::dvbpsi STATIC IMPORTED GLOBAL)
set_target_properties(dvbpsi::dvbpsi PROPERTIES
  IMPORTED_LOCATION ${TS_DVBPSI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TS_DVBPSI_INSTALL}/include)
add_dependencies(dvbpsi::dvbpsi dvbpsi_source)
