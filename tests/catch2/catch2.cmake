# The Catch2 front end: a suite of our own in the framework's names that uses
# every form, registered with CTest by Debian's Catch2 CMake module exactly as
# a suite written for the framework registers itself; a suite on the version 2
# single header with a main of its own; cases that fail on purpose; and the
# black-box tests that run them.
vorn_find_package(test catch2 Catch2)

add_executable(catch2-suite
  ${CMAKE_CURRENT_LIST_DIR}/suite/checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/suite/generator_traces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/suite/test_writing.cpp)
target_link_libraries(catch2-suite PRIVATE vorn_elf::catch2_main)
# Adopters compile at C++17 with their own strict warnings: so does the suite.
set_target_properties(catch2-suite PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_options(catch2-suite PRIVATE -Werror -Wshadow -Wconversion -Wsign-conversion)

add_executable(catch2-v2-suite ${CMAKE_CURRENT_LIST_DIR}/suite/v2_single_header_main.cpp)
target_link_libraries(catch2-v2-suite PRIVATE vorn_elf::catch2)
target_compile_options(catch2-v2-suite PRIVATE -Werror)

add_executable(catch2-failing ${CMAKE_CURRENT_LIST_DIR}/failing/failing_cases.cpp)
target_link_libraries(catch2-failing PRIVATE vorn_elf::catch2)

include(${Catch2_DIR}/Catch.cmake)
catch_discover_tests(catch2-suite TEST_PREFIX "catch2-suite/")
catch_discover_tests(catch2-v2-suite TEST_PREFIX "catch2-v2-suite/")

vorn_add_gtest(catch2/catch2_frontend_test.cpp)
target_compile_definitions(catch2_frontend_test PRIVATE
  CATCH2_SUITE_PATH="$<TARGET_FILE:catch2-suite>"
  CATCH2_FAILING_PATH="$<TARGET_FILE:catch2-failing>")
add_dependencies(catch2_frontend_test catch2-suite catch2-failing)
