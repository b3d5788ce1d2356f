# Third-party libraries, all from Debian packages (scripts/setup-deps installs them).

find_package(PkgConfig REQUIRED)

if(NOT TARGET dvbpsi::dvbpsi)
  pkg_check_modules(DVBPSI REQUIRED IMPORTED_TARGET libdvbpsi)
  add_library(dvbpsi::dvbpsi ALIAS PkgConfig::DVBPSI)
endif()

if(TS_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
