# ONNX Runtime, for the modules that run networks: a module that needs it does
# include(OnnxRuntime) and links Velmaro::OnnxRuntime, so a build in which no
# module needs it configures without it.
#
# It comes from a system package when pkg-config knows one, else from the prefix
# that tools/setup.sh provisions, in the release pinned in tools/deps.env (the one
# place the version is written). A provisioned library is copied beside the built
# binaries (lib/), where their RUNPATH $ORIGIN/../lib finds it.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/deps.env ort_pin REGEX "^VELMARO_ORT_VERSION=")
string(REGEX REPLACE "^VELMARO_ORT_VERSION=" "" VELMARO_ORT_VERSION "${ort_pin}")
if(NOT VELMARO_ORT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "tools/deps.env pins no ONNX Runtime release (VELMARO_ORT_VERSION=x.y.z)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/deps.env)
if(TARGET Velmaro::OnnxRuntime)
  return()  # found already for another module
endif()
set(VELMARO_ORT_PREFIX "$ENV{HOME}/.cache/velmaro-deps/onnxruntime-${VELMARO_ORT_VERSION}"
    CACHE PATH "Prefix provisioned by tools/setup.sh (include/onnxruntime, lib)")

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(ORT_SYSTEM QUIET IMPORTED_TARGET GLOBAL libonnxruntime)
endif()

if(ORT_SYSTEM_FOUND)
  message(STATUS "ONNX Runtime: system package ${ORT_SYSTEM_VERSION}")
  add_library(Velmaro::OnnxRuntime INTERFACE IMPORTED GLOBAL)
  target_link_libraries(Velmaro::OnnxRuntime INTERFACE PkgConfig::ORT_SYSTEM)
else()
  set(ort_lib "${VELMARO_ORT_PREFIX}/lib/libonnxruntime.so.${VELMARO_ORT_VERSION}")
  set(ort_include "${VELMARO_ORT_PREFIX}/include/onnxruntime")
  if(NOT EXISTS "${ort_lib}" OR NOT EXISTS "${ort_include}/onnxruntime_cxx_api.h")
    message(FATAL_ERROR "ONNX Runtime ${VELMARO_ORT_VERSION} not found in ${VELMARO_ORT_PREFIX}; run tools/setup.sh first")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  file(COPY_FILE "${ort_lib}" "${CMAKE_BINARY_DIR}/lib/libonnxruntime.so.${VELMARO_ORT_VERSION}" ONLY_IF_DIFFERENT)
  file(CREATE_LINK "libonnxruntime.so.${VELMARO_ORT_VERSION}" "${CMAKE_BINARY_DIR}/lib/libonnxruntime.so.1" SYMBOLIC)
  file(CREATE_LINK "libonnxruntime.so.1" "${CMAKE_BINARY_DIR}/lib/libonnxruntime.so" SYMBOLIC)
  message(STATUS "ONNX Runtime: ${VELMARO_ORT_PREFIX}")
  add_library(Velmaro::OnnxRuntime SHARED IMPORTED GLOBAL)
  set_target_properties(Velmaro::OnnxRuntime PROPERTIES
    IMPORTED_LOCATION "${CMAKE_BINARY_DIR}/lib/libonnxruntime.so.${VELMARO_ORT_VERSION}"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${ort_include}")
endif()
