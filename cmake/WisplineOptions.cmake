# Compiler settings shared by every target of the repository.
add_library(wispline_options INTERFACE)
target_compile_options(wispline_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(WISPLINE_WERROR)
  target_compile_options(wispline_options INTERFACE -Werror)
endif()
if(WISPLINE_SANITIZE)
  target_compile_options(wispline_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(wispline_options INTERFACE -fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# wispline_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered with ctest.
function(wispline_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT WISPLINE_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main wispline_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}." NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "WISPLINE_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Source paths in log records and backtraces are relative to the repository.
target_compile_options(wispline_options INTERFACE "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
