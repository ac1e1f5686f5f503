# The build's version: the project version and the commit (git describe),
# written into a generated header by every build, so that a new commit is
# compiled in without configuring again; the header changes, and only what
# includes it is rebuilt, when the commit does.
#   quilrun_version          static library: quilrun::Version (src/host/Version.h)
#   quilrun_version_resource(TARGET FILE_NAME DESCRIPTION)
#                            Windows builds: a VERSIONINFO resource in TARGET
#   ${CMAKE_BINARY_DIR}/quilrun-version.txt
#                            the version that release bundles are named after

set(QUILRUN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(QUILRUN_VERSION_HEADER "${QUILRUN_GENERATED_DIR}/QuilrunVersion.h")
set(QUILRUN_VERSION_TEXT_FILE "${CMAKE_BINARY_DIR}/quilrun-version.txt")

add_custom_target(quilrun_version_header
  COMMAND "${CMAKE_COMMAND}"
    "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "-DPROJECT_VERSION=${PROJECT_VERSION}"
    "-DOUTPUT_HEADER=${QUILRUN_VERSION_HEADER}"
    "-DOUTPUT_TEXT=${QUILRUN_VERSION_TEXT_FILE}"
    -P "${CMAKE_CURRENT_LIST_DIR}/GenerateVersion.cmake"
  BYPRODUCTS "${QUILRUN_VERSION_HEADER}" "${QUILRUN_VERSION_TEXT_FILE}"
  VERBATIM)

add_library(quilrun_version STATIC "${PROJECT_SOURCE_DIR}/src/host/Version.cpp")
target_include_directories(quilrun_version
  PUBLIC "${PROJECT_SOURCE_DIR}/src"
  PRIVATE "${QUILRUN_GENERATED_DIR}")
target_compile_options(quilrun_version PRIVATE ${QUILRUN_WARNINGS})
set_target_properties(quilrun_version PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(quilrun_version quilrun_version_header)

if(WIN32)
  enable_language(RC)
endif()

# Gives TARGET (a DLL or an executable), built as FILE_NAME, the version
# resource that Windows shows in the file's properties: product Quilrun,
# DESCRIPTION, the file and product versions. Does nothing in other builds.
function(quilrun_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(QUILRUN_RC_FILETYPE VFT_DLL)
  else()
    set(QUILRUN_RC_FILETYPE VFT_APP)
  endif()
  set(QUILRUN_RC_DESCRIPTION "${description}")
  set(QUILRUN_RC_INTERNAL_NAME "${target}")
  set(QUILRUN_RC_FILE_NAME "${file_name}")
  set(rc "${QUILRUN_GENERATED_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_source_files_properties("${rc}" PROPERTIES
    INCLUDE_DIRECTORIES "${QUILRUN_GENERATED_DIR}"
    OBJECT_DEPENDS "${QUILRUN_VERSION_HEADER}")
  add_dependencies(${target} quilrun_version_header)
endfunction()
