# The served tree, packed into the executable, for both builds (included by this folder's
# CMakeLists.txt). The vendor step fills sky/vendor and fonts from node_modules; the packer
# compresses every served file with Brotli, or, with LUMEIRA_ASSETS_STORED on, stores it as
# it is (the Windows build, which has no Brotli decoder to link). The including build links
# lumeira_assets to its decoder.
set(SERVED_GEN ${CMAKE_BINARY_DIR}/generated)
# The version, written once in the project() call, for the native side and for the pages.
configure_file(version.hpp.in ${SERVED_GEN}/version.hpp @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/tools/version.js.in ${CMAKE_SOURCE_DIR}/sky/version.js @ONLY)

# Where the pages send usage reports and look for a newer version. The project key is the
# analytics project's public, write-only key; a build without one sends no use events and
# keeps the user's own reports waiting. A test build points these at loopback stand-ins
# (tools/build-test-config.sh).
set(LUMEIRA_CAPTURE_HOST "https://eu.i.posthog.com" CACHE STRING
    "Origin of the usage-report capture service, without a path")
set(LUMEIRA_CAPTURE_KEY "" CACHE STRING
    "Public project key of the capture service; empty sends no use events")
set(LUMEIRA_SITE "https://lumeira.app" CACHE STRING
    "Origin of the product's web site, without a path")
# Both land in a script and in C++ string literals and the content security policy: only
# plain origins and keys get there.
foreach(origin LUMEIRA_CAPTURE_HOST LUMEIRA_SITE)
  if(NOT ${origin} MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "${origin} must be an origin such as https://example.org: '${${origin}}'")
  endif()
endforeach()
string(LENGTH "${LUMEIRA_CAPTURE_KEY}" capture_key_length)
if(NOT LUMEIRA_CAPTURE_KEY STREQUAL ""
   AND NOT (LUMEIRA_CAPTURE_KEY MATCHES "^[a-z][a-z][a-z]_[A-Za-z0-9]+$" AND capture_key_length EQUAL 48))
  message(FATAL_ERROR "LUMEIRA_CAPTURE_KEY must be empty or a three-letter prefix, an underscore "
                      "and 44 letters and digits")
endif()
configure_file(web/endpoints.hpp.in ${SERVED_GEN}/endpoints.hpp @ONLY)
# The pages' copy replaces desktop/endpoints.js when packed; made here, never in the source
# tree, so that build folders with different settings each pack their own.
set(SERVED_OVERLAY ${SERVED_GEN}/served)
configure_file(${CMAKE_SOURCE_DIR}/tools/endpoints.js.in ${SERVED_OVERLAY}/desktop/endpoints.js @ONLY)

execute_process(COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/vendor.mjs
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
file(GLOB_RECURSE SERVED_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/desktop/*
     ${CMAKE_SOURCE_DIR}/sky/*
     ${CMAKE_SOURCE_DIR}/fonts/*
     ${CMAKE_SOURCE_DIR}/icons/*)
set(pack_mode)
if(LUMEIRA_ASSETS_STORED)
  set(pack_mode --stored)
endif()
add_custom_command(
  OUTPUT ${SERVED_GEN}/packed.stamp
  BYPRODUCTS ${SERVED_GEN}/assets.bin ${SERVED_GEN}/assets_table.inc
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/vendor.mjs
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/pack-assets.mjs ${CMAKE_SOURCE_DIR} ${SERVED_GEN} ${SERVED_OVERLAY}
          ${pack_mode}
  COMMAND ${CMAKE_COMMAND} -E touch ${SERVED_GEN}/packed.stamp
  DEPENDS ${SERVED_FILES} ${SERVED_OVERLAY}/desktop/endpoints.js
          ${CMAKE_SOURCE_DIR}/tools/pack-assets.mjs ${CMAKE_SOURCE_DIR}/tools/vendor.mjs
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Packing the served files")
add_custom_target(served_files DEPENDS ${SERVED_GEN}/packed.stamp)

set(ASSETS_BLOB ${SERVED_GEN}/assets.bin)
configure_file(web/assets_blob.S.in ${SERVED_GEN}/assets_blob.S @ONLY)
set_source_files_properties(${SERVED_GEN}/assets_blob.S PROPERTIES OBJECT_DEPENDS ${SERVED_GEN}/assets.bin)
set_source_files_properties(web/assets.cpp PROPERTIES OBJECT_DEPENDS ${SERVED_GEN}/assets_table.inc)

add_library(lumeira_assets STATIC web/assets.cpp ${SERVED_GEN}/assets_blob.S)
add_dependencies(lumeira_assets served_files)
target_include_directories(lumeira_assets PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${SERVED_GEN})
if(LUMEIRA_ASSETS_STORED)
  target_compile_definitions(lumeira_assets PRIVATE LUMEIRA_ASSETS_STORED)
endif()

