# Fetches and unpacks Debian's source package of libdvbpsi into ${DEST}/libdvbpsi
# (run with cmake -P). Needs deb-src entries in apt's sources: scripts/setup-deps
# --windows adds them.
file(REMOVE_RECURSE ${DEST})
file(MAKE_DIRECTORY ${DEST})
execute_process(COMMAND apt-get source -qq libdvbpsi
  WORKING_DIRECTORY ${DEST} RESULT_VARIABLE result)
file(GLOB unpacked LIST_DIRECTORIES true ${DEST}/libdvbpsi-*)
if(NOT result EQUAL 0 OR NOT unpacked)
  message(FATAL_ERROR "apt-get source libdvbpsi failed: run scripts/setup-deps --windows")
endif()
file(RENAME ${unpacked} ${DEST}/libdvbpsi)
