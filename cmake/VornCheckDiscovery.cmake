# CTest integration for executables built on the check harness.
#
# vorn_check_discover_tests(<target> [TEST_PREFIX prefix] [EXTRA_ARGS args...]
#                           [PROPERTIES name value...])
#
#   Registers every case of <target> with CTest, one CTest test per case, named
#   after the case (prefixed with TEST_PREFIX when given), so that `ctest -j`
#   schedules cases individually and `ctest -R` selects them by name. The case
#   list comes from the executable's own listing, taken after each build, so it
#   cannot drift from the registry. Each test runs `<target> --exact <name>`
#   followed by EXTRA_ARGS. A case marked ignored is reported by CTest as
#   skipped instead of passed.
#
# vorn_check_add_sharded_tests(<target> SHARDS n [TEST_PREFIX prefix]
#                              [EXTRA_ARGS args...] [XML_OUTPUT_DIRECTORY dir])
#
#   Registers n CTest tests "<prefix><target>/shard-<i>-of-<n>", each running the
#   whole executable with TEST_TOTAL_SHARDS=n and TEST_SHARD_INDEX=i, so that
#   `ctest -j n` spreads one run over n processes and together they run every
#   selected case exactly once. With XML_OUTPUT_DIRECTORY each shard also writes
#   its JUnit document to <dir>/<target>-shard-<i>-of-<n>.xml.
set(_VORN_CHECK_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vorn_check_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX" "EXTRA_ARGS;PROPERTIES")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_checks.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_checks_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "VORN_DISCOVERY_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "VORN_DISCOVERY_OUTPUT=${ctest_file}"
      -D "VORN_DISCOVERY_PREFIX=${arg_TEST_PREFIX}"
      -D "VORN_DISCOVERY_EXTRA_ARGS=${arg_EXTRA_ARGS}"
      -D "VORN_DISCOVERY_PROPERTIES=${arg_PROPERTIES}"
      -P "${_VORN_CHECK_DISCOVERY_SCRIPT}"
    VERBATIM)
  # CTest reads this file even before the first build; until the listing
  # exists, one placeholder test says why nothing else is there.
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${arg_TEST_PREFIX}${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(vorn_check_add_sharded_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS;TEST_PREFIX;XML_OUTPUT_DIRECTORY" "EXTRA_ARGS")
  if(NOT arg_SHARDS MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "vorn_check_add_sharded_tests(${target}): SHARDS must be a positive number")
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE 0 ${last})
    set(name "${arg_TEST_PREFIX}${target}/shard-${index}-of-${arg_SHARDS}")
    add_test(NAME "${name}" COMMAND ${target} ${arg_EXTRA_ARGS})
    set(environment "TEST_TOTAL_SHARDS=${arg_SHARDS}" "TEST_SHARD_INDEX=${index}")
    if(arg_XML_OUTPUT_DIRECTORY)
      file(MAKE_DIRECTORY "${arg_XML_OUTPUT_DIRECTORY}")
      list(APPEND environment
        "XML_OUTPUT_FILE=${arg_XML_OUTPUT_DIRECTORY}/${target}-shard-${index}-of-${arg_SHARDS}.xml")
    endif()
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# Script mode, run after each build: list the cases and write the CTest file.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VORN_DISCOVERY_EXECUTABLE)
  # The listing must show every case whatever shard the building shell is in.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=TEST_TOTAL_SHARDS --unset=TEST_SHARD_INDEX
      "${VORN_DISCOVERY_EXECUTABLE}" --list --format terse
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR
      "listing the cases of ${VORN_DISCOVERY_EXECUTABLE} failed (${status}):\n${listing_errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+): (test|benchmark)$")
      set(name "${CMAKE_MATCH_1}")
      set(test "${VORN_DISCOVERY_PREFIX}${name}")
      string(APPEND content
        "add_test([==[${test}]==] [==[${VORN_DISCOVERY_EXECUTABLE}]==] --exact [==[${name}]==]")
      foreach(extra IN LISTS VORN_DISCOVERY_EXTRA_ARGS)
        string(APPEND content " [==[${extra}]==]")
      endforeach()
      string(APPEND content ")\n")
      # A run of one ignored case passes without running it: show it as skipped.
      # The pattern spells ";" as "." because the property is a list.
      string(APPEND content
        "set_tests_properties([==[${test}]==] PROPERTIES SKIP_REGULAR_EXPRESSION "
        "[==[test result: ok\\. 0 passed. 0 failed. 1 ignored.]==])\n")
      if(VORN_DISCOVERY_PROPERTIES)
        string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES")
        foreach(item IN LISTS VORN_DISCOVERY_PROPERTIES)
          string(APPEND content " [==[${item}]==]")
        endforeach()
        string(APPEND content ")\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${VORN_DISCOVERY_OUTPUT}" "${content}")
endif()
