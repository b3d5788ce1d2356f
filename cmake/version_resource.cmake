# The project's one version (project() in the top CMakeLists.txt) on each module:
# a VERSIONINFO resource compiled by windres on Windows, the version in the
# file name and SONAME of a shared library on Linux.
set(TS_PRODUCT_NAME "Transport Stream Demuxer")
set(TS_COPYRIGHT "Copyright (C) 2026 the Transport Stream Demuxer developers")

function(ts_version_module target description)
  get_target_property(type ${target} TYPE)
  if(WIN32)
    if(type STREQUAL "EXECUTABLE")
      set(ts_file_type VFT_APP)
    else()
      set(ts_file_type VFT_DLL)
    endif()
    set(ts_description "${description}")
    set(ts_file_name "$<TARGET_FILE_NAME:${target}>")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in @ONLY)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc
         INPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  elseif(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
endfunction()
