# One static library per source folder: every .cpp below src/<name> goes into vantor_<name>.
#   vantor_module(<name> [MODULES <module>...] [PUBLIC <lib>...] [PRIVATE <lib>...])
# MODULES are the Vantor modules whose headers this one includes (scripts/check-deps.sh holds the
# list to the includes and to the order in src/CMakeLists.txt); they are linked PUBLIC because
# every header under src/ is public. PUBLIC / PRIVATE name outside libraries (cmake/VantorDeps.cmake):
# PUBLIC when one of the module's headers includes the library's headers, PRIVATE otherwise.
function(vantor_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "MODULES;PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantor_module(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(modules "")
  foreach(m ${arg_MODULES})
    list(APPEND modules vantor_${m})
  endforeach()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(vantor_${name} STATIC ${srcs})
    target_include_directories(vantor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vantor_${name} PUBLIC ${modules} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    vantor_own_code(vantor_${name})
    vantor_precompile(vantor_${name})
    vantor_unity(vantor_${name})
  else()
    add_library(vantor_${name} INTERFACE)
    target_include_directories(vantor_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vantor_${name} INTERFACE ${modules} ${arg_PUBLIC})
  endif()
endfunction()

# The standard headers most sources include; precompiled once per target (VANTOR_PCH). Only
# standard and test-framework headers go in, so that no Vantor header is seen by a file that does
# not include it and the layer check's view of the includes stays the compiler's.
set(VANTOR_PCH_HEADERS <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <limits> <map>
  <memory> <optional> <span> <string> <string_view> <type_traits> <unordered_map> <utility> <vector>)

# A unity batch already parses its headers once for all its sources; there a precompiled header
# costs more to build than it saves, so VANTOR_PCH applies only with VANTOR_UNITY off.
function(vantor_precompile target)
  if(VANTOR_PCH AND NOT VANTOR_UNITY)
    target_precompile_headers(${target} PRIVATE ${VANTOR_PCH_HEADERS} ${ARGN})
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# Unity build (VANTOR_UNITY): the sources of a target compile in batches, so the inline and
# template code they share (GoogleTest, fmt, the binding templates) is generated once per batch
# instead of once per source; with sanitizers at -O0 code generation is most of a source's time.
# File-local names must therefore be unique within a target; a source that cannot share a batch
# sets SKIP_UNITY_BUILD_INCLUSION.
function(vantor_unity target)
  if(VANTOR_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VANTOR_UNITY_BATCH})
    # GCC takes every source a batch includes for a header and warns when one of its types uses a
    # type from an anonymous namespace; in a source of its own that is meant.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Warnings for code of our own (never for outside headers, which come in as SYSTEM includes);
# VANTOR_WERROR turns them into errors.
function(vantor_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(VANTOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One GoogleTest executable per test folder, each test registered with CTest.
function(vantor_test_suite name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(vantor_${name}_tests ${srcs})
  target_link_libraries(vantor_${name}_tests PRIVATE ${ARGN} vantor_reference_deps GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(vantor_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(vantor_${name}_tests PRIVATE
    VANTOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VANTOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vantor_own_code(vantor_${name}_tests)
  vantor_precompile(vantor_${name}_tests <gtest/gtest.h> <gmock/gmock.h>)
  vantor_unity(vantor_${name}_tests)
  # Tests are listed when ctest runs, not after each link: listing runs the sanitized binary,
  # which at the end of a build holds up the whole of it.
  gtest_discover_tests(vantor_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "VANTOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${name})
endfunction()
