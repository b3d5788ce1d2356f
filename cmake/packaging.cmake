# The packages that scripts/package makes with CPack from the install rules:
# a Debian package for i386 from the Linux build, a zip from the Windows one.
set(CPACK_PACKAGE_NAME tsdemux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TS_PRODUCT_NAME} developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-2 Transport Stream demuxer plug-in for a 32-bit media host, and its host tool")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A demultiplexer plug-in for MPEG-2 Transport Stream files (.ts, .tp, .trp, .m2ts; 188-, 192- and 204-byte "
  "packets) that a 32-bit media host loads to describe files and read their elementary-stream packets, with the "
  "stand-in host libraries, the host ABI headers and tsdemux, a command-line host that puts every operation of "
  "the plug-in to work.")
set(CPACK_PACKAGE_CONTACT "${TS_PRODUCT_NAME} developers <tsdemux@example.invalid>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tsdemux-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  # Depends from dpkg-shlibdeps: libdvbpsi10 and the C and C++ runtimes of
  # i386 (libstdc++6:i386, not the amd64 lib32stdc++6 that gcc -m32 links
  # against). libtshost is in the package itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
