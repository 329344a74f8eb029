# The consumer's own part, the same whichever way vorn-elf reached the build
# (find_package of an installed prefix, add_subdirectory, FetchContent): the
# executable of its cases, its install, and their CTest registration. A
# project that includes this has the vorn_elf:: targets and
# vorn_check_discover_tests already.
set(consumer_sources "${CMAKE_CURRENT_LIST_DIR}/src")
# The package sets the language level (C++23) through its targets; nothing
# else is needed to use the library and the harness.
add_executable(consumer-checks
  ${consumer_sources}/main.cpp
  ${consumer_sources}/image_checks.cpp
  ${consumer_sources}/fingerprint_checks.cpp)
target_link_libraries(consumer-checks PRIVATE vorn_elf::vorn_elf vorn_elf::check_harness)
target_compile_options(consumer-checks PRIVATE -Wall -Wextra -Wpedantic)
# The adopter's install installs its own program and nothing of vorn-elf's.
install(TARGETS consumer-checks)

enable_testing()
# Each case runs once under CTest, registered one of two ways (both at once
# would run every case twice and count a failure twice):
# - by default one CTest test per case, named "image::...", "fingerprint::...",
#   which `ctest -R` selects by name;
# - with -DCONSUMER_SHARDS=n, n tests that each run one shard of the whole
#   executable and leave its JUnit document in junit/.
set(CONSUMER_SHARDS 0 CACHE STRING "Register the cases as this many shards instead of one test per case")
if(CONSUMER_SHARDS)
  vorn_check_add_sharded_tests(consumer-checks SHARDS ${CONSUMER_SHARDS}
    XML_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/junit)
else()
  vorn_check_discover_tests(consumer-checks)
endif()
