# Third-party libraries, all from Debian packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(VANTOR_LUA STREQUAL "luajit")
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET luajit)
  set(VANTOR_LUA_IS_JIT 1)
elseif(VANTOR_LUA STREQUAL "lua51")
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
  set(VANTOR_LUA_IS_JIT 0)
else()
  message(FATAL_ERROR "VANTOR_LUA must be luajit or lua51")
endif()

pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)

# One interface target carries every dependency; modules link it.
add_library(vantor_deps INTERFACE)
target_compile_definitions(vantor_deps INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  VANTOR_LUA_IS_JIT=${VANTOR_LUA_IS_JIT})
target_include_directories(vantor_deps SYSTEM INTERFACE ${ASIO_INCLUDE_DIR} ${RECAST_INCLUDE_DIR}/recastnavigation)
target_link_libraries(vantor_deps INTERFACE
  PkgConfig::LUA PkgConfig::FMT PkgConfig::ICU OpenSSL::SSL OpenSSL::Crypto CURL::libcurl
  nlohmann_json::nlohmann_json PkgConfig::PUGIXML PkgConfig::LIBZIP PkgConfig::PNG
  PkgConfig::THRIFT ${DETOUR_LIB} ${RECAST_LIB} Threads::Threads ${CMAKE_DL_LIBS})

# Test- and benchmark-only references (never linked into the client).
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# Bullet checks the physics queries; Boost.Geometry (header-only) the ground rectangles.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
find_package(Boost 1.71 REQUIRED)
add_library(vantor_reference_deps INTERFACE)
target_link_libraries(vantor_reference_deps INTERFACE Eigen3::Eigen PkgConfig::LZ4 PkgConfig::BULLET Boost::headers)
