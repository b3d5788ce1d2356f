# What `cmake --install` puts where. Linux: the tool in bin/, the plug-in and
# the stand-in host libraries in lib/ (the tool's RPATH is $ORIGIN/../lib, and
# it looks for the plug-in there), the host ABI headers in include/tsdemux/abi/,
# the documents and licence texts in share/doc/tsdemux/. Windows: one flat
# folder, since Windows finds a DLL next to the program that loads it.
if(WIN32)
  set(TS_INSTALL_BIN .)
  set(TS_INSTALL_LIB .)
  set(TS_INSTALL_DOC .)
else()
  set(TS_INSTALL_BIN bin)
  set(TS_INSTALL_LIB lib)
  set(TS_INSTALL_DOC share/doc/tsdemux)
endif()
set(TS_INSTALL_INCLUDE include/tsdemux)

install(TARGETS tsplugin tshost
  RUNTIME DESTINATION ${TS_INSTALL_LIB}
  LIBRARY DESTINATION ${TS_INSTALL_LIB}
  # Import libraries of the Windows DLLs: a host loads the plug-in at run time.
  ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
if(TARGET tsdemux)
  install(TARGETS tsdemux RUNTIME DESTINATION ${TS_INSTALL_BIN})
endif()
install(FILES abi/boundary.h abi/host_records.h abi/host_libraries.h DESTINATION ${TS_INSTALL_INCLUDE}/abi)

install(FILES README.md docs/host-guide.md docs/third-party-notices.md DESTINATION ${TS_INSTALL_DOC})
if(WIN32)
  # libdvbpsi (LGPL 2.1) as its own DLL, with its licence, its copyright and
  # the Debian source package it was built from, unmodified.
  install(FILES ${TS_DVBPSI_DLL} DESTINATION ${TS_INSTALL_LIB})
  install(FILES ${TS_DVBPSI_SOURCE}/COPYING DESTINATION ${TS_INSTALL_DOC}/licenses/libdvbpsi RENAME LGPL-2.1)
  install(FILES ${TS_DVBPSI_SOURCE}/debian/copyright DESTINATION ${TS_INSTALL_DOC}/licenses/libdvbpsi)
  install(DIRECTORY ${TS_DVBPSI_PREFIX}/debian-source/ DESTINATION ${TS_INSTALL_DOC}/source/libdvbpsi
    FILES_MATCHING PATTERN "*.dsc" PATTERN "*.tar.*" PATTERN "libdvbpsi" EXCLUDE)
  # The mingw-w64 runtime and GCC's runtime libraries are linked into every
  # module: their copyright notices go along.
  install(FILES /usr/share/doc/mingw-w64-i686-dev/copyright DESTINATION ${TS_INSTALL_DOC}/licenses/mingw-w64)
  install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION ${TS_INSTALL_DOC}/licenses/gcc-runtime)
else()
  # libdvbpsi is Debian's shared library, a dependency of the package.
  install(FILES /usr/share/doc/libdvbpsi10/copyright DESTINATION ${TS_INSTALL_DOC}/licenses/libdvbpsi)
  install(FILES /usr/share/common-licenses/LGPL-2.1 DESTINATION ${TS_INSTALL_DOC}/licenses/libdvbpsi)
endif()
