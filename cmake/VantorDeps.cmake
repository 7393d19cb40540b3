# Third-party libraries, all from Debian packages (scripts/setup.sh installs them). Each one is a
# target of its own, so that a module links the ones it uses: PUBLIC where the library's types
# appear in the module's headers, PRIVATE where only its sources need it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(VANTOR_LUA STREQUAL "luajit")
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET luajit)
elseif(VANTOR_LUA STREQUAL "lua51")
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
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

# LuaJIT and Thrift are linked from their packages' static archives (position-independent) when
# present: every run needs both, and as shared libraries they cost each start-up their loading and
# symbol binding (and Thrift's brings libssl, which the client never uses).
find_library(VANTOR_LUAJIT_ARCHIVE NAMES libluajit-5.1.a)
find_library(VANTOR_THRIFT_ARCHIVE NAMES libthrift.a)
add_library(vantor_lua INTERFACE)
if(VANTOR_LUA STREQUAL "luajit" AND VANTOR_LUAJIT_ARCHIVE)
  target_include_directories(vantor_lua SYSTEM INTERFACE ${LUA_INCLUDE_DIRS})
  target_link_libraries(vantor_lua INTERFACE ${VANTOR_LUAJIT_ARCHIVE} m ${CMAKE_DL_LIBS})
else()
  target_link_libraries(vantor_lua INTERFACE PkgConfig::LUA ${CMAKE_DL_LIBS})
endif()
add_library(vantor_fmt INTERFACE)
target_link_libraries(vantor_fmt INTERFACE PkgConfig::FMT)
# ICU too is opened on first use (framework/data/IcuLibrary.h): headers only, no link.
add_library(vantor_icu INTERFACE)
target_include_directories(vantor_icu SYSTEM INTERFACE $<TARGET_PROPERTY:PkgConfig::ICU,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(vantor_icu INTERFACE ${CMAKE_DL_LIBS})
# libcrypto is opened by the first encrypted bundle (assets/BundleDefaultDecryptor.cpp): headers only
# for the client; the benchmarks' and tests' references link it (vantor_crypto_reference).
add_library(vantor_crypto INTERFACE)
target_include_directories(vantor_crypto SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(vantor_crypto INTERFACE ${CMAKE_DL_LIBS})
add_library(vantor_crypto_reference INTERFACE)
target_link_libraries(vantor_crypto_reference INTERFACE OpenSSL::Crypto)
# libcurl is opened on the first request (engine/web/CurlLibrary.h): the client builds against its
# header and never links it, so a run that never downloads never loads it.
add_library(vantor_curl INTERFACE)
target_include_directories(vantor_curl SYSTEM INTERFACE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(vantor_curl INTERFACE ${CMAKE_DL_LIBS})
add_library(vantor_json INTERFACE)
target_link_libraries(vantor_json INTERFACE nlohmann_json::nlohmann_json)
add_library(vantor_xml INTERFACE)
target_link_libraries(vantor_xml INTERFACE PkgConfig::PUGIXML)
# libzip is opened by the first zip extraction (engine/assets/ZipArchive.cpp): headers only, like
# libcurl, so that an idle run maps neither it nor the libcrypto it needs.
add_library(vantor_zip INTERFACE)
target_include_directories(vantor_zip SYSTEM INTERFACE $<TARGET_PROPERTY:PkgConfig::LIBZIP,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(vantor_zip INTERFACE ${CMAKE_DL_LIBS})
add_library(vantor_png INTERFACE)
target_link_libraries(vantor_png INTERFACE PkgConfig::PNG)
add_library(vantor_thrift INTERFACE)
if(VANTOR_THRIFT_ARCHIVE)
  target_include_directories(vantor_thrift SYSTEM INTERFACE ${THRIFT_INCLUDE_DIRS})
  target_compile_options(vantor_thrift INTERFACE ${THRIFT_CFLAGS_OTHER})
  target_link_libraries(vantor_thrift INTERFACE ${VANTOR_THRIFT_ARCHIVE} Threads::Threads)
else()
  target_link_libraries(vantor_thrift INTERFACE PkgConfig::THRIFT)
endif()
add_library(vantor_asio INTERFACE)
target_compile_definitions(vantor_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_include_directories(vantor_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_link_libraries(vantor_asio INTERFACE Threads::Threads)
add_library(vantor_recast INTERFACE)
target_include_directories(vantor_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR}/recastnavigation)
target_link_libraries(vantor_recast INTERFACE ${DETOUR_LIB} ${RECAST_LIB})
add_library(vantor_threads INTERFACE)
target_link_libraries(vantor_threads INTERFACE Threads::Threads)

# Test- and benchmark-only references (never linked into the client; a client-only tree, as the
# demo's, needs none of them installed).
if(VANTOR_TESTS OR VANTOR_BENCH)
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
  pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
  # Bullet checks the physics queries; Boost.Geometry (header-only) the ground rectangles.
  pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
  find_package(Boost 1.71 REQUIRED)
  add_library(vantor_reference_deps INTERFACE)
  target_link_libraries(vantor_reference_deps INTERFACE Eigen3::Eigen PkgConfig::LZ4 PkgConfig::BULLET Boost::headers)
endif()
