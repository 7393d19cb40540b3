# One static library per source folder: every .cpp below src/<name> goes into vantor_<name>.
function(vantor_module name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(vantor_${name} STATIC ${srcs})
    target_include_directories(vantor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vantor_${name} PUBLIC vantor_deps ${ARGN})
  else()
    add_library(vantor_${name} INTERFACE)
    target_include_directories(vantor_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vantor_${name} INTERFACE vantor_deps ${ARGN})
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
  gtest_discover_tests(vantor_${name}_tests DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "VANTOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${name})
endfunction()
