# The core library's version and the platform's runtime id, for the program
# description that every processing recipe carries.
string(TOLOWER "${CMAKE_SYSTEM_NAME}" velmaro_os)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(velmaro_arch x64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(velmaro_arch arm64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" velmaro_arch)
endif()
target_compile_definitions(velmaro_core PRIVATE
  VELMARO_CORE_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}"
  VELMARO_RUNTIME_ID="${velmaro_os}-${velmaro_arch}")
