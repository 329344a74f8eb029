# CTest integration for executables built on the check harness.
#
# vorn_check_discover_tests(<target> [TEST_PREFIX prefix] [EXTRA_ARGS args...]
#                           [PROPERTIES name value...])
#
#   Registers every case of <target> with CTest, one CTest test per case, named
#   after the case (prefixed with TEST_PREFIX when given), so that `ctest -j`
#   schedules cases individually and `ctest -R` selects them by name. The case
#   list comes from the executable's own listing, taken after each build, so it
#   cannot drift from the registry. Each test runs `<target> --exact`, then
#   EXTRA_ARGS, then `-- <name>`. A name is registered exactly as written,
#   whatever characters it holds; one that cannot be fails the build, naming
#   the case. Each test sets VORN_CHECK_REQUIRE_SELECTION=1, so a test whose
#   run selects no case fails instead of passing. A case's tags become the
#   test's LABELS (`ctest -L fast`); LABELS among PROPERTIES replace them. A
#   case marked ignored is reported by CTest as skipped instead of passed.
#   Works the same from the installed package and from a project that pulls
#   this one in with add_subdirectory or FetchContent.
#
# vorn_check_add_sharded_tests(<target> SHARDS n [TEST_PREFIX prefix]
#                              [EXTRA_ARGS args...] [XML_OUTPUT_DIRECTORY dir])
#
#   Registers n CTest tests "<prefix><target>/shard-<i>-of-<n>", each running the
#   whole executable with TEST_TOTAL_SHARDS=n and TEST_SHARD_INDEX=i, so that
#   `ctest -j n` spreads one run over n processes and together they run every
#   selected case exactly once. With XML_OUTPUT_DIRECTORY each shard also writes
#   its JUnit document to <dir>/<target>-shard-<i>-of-<n>.xml.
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
      -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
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
  cmake_policy(VERSION 3.25)
  # A bracket argument that holds `value` exactly: its `=` run is one that
  # closes nowhere inside the value, and a leading line feed is doubled
  # because CMake drops the first one after the opening bracket.
  function(_vorn_bracket out value)
    set(level "")
    string(LENGTH "${value}" length)
    string(FIND "${value}]]" "]]" first)
    while(NOT first EQUAL length)
      string(APPEND level "=")
      string(FIND "${value}]${level}]" "]${level}]" first)
    endwhile()
    set(lead "")
    if(value MATCHES "^\n")
      set(lead "\n")
    endif()
    set(${out} "[${level}[${lead}${value}]${level}]" PARENT_SCOPE)
  endfunction()

  function(_vorn_refuse name reason)
    # No stale tests stay behind a failed discovery: the placeholder shows instead.
    file(REMOVE "${VORN_DISCOVERY_OUTPUT}")
    # The line as it is (an error message would be wrapped), then the failure.
    message(NOTICE "cannot register the case `${name}` of ${VORN_DISCOVERY_EXECUTABLE} with CTest: ${reason}")
    message(FATAL_ERROR "CTest discovery failed")
  endfunction()

  # The JSON listing, because only it holds every name exactly (escaped) and
  # the tags. It must show every case whatever shard the building shell is in.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=TEST_TOTAL_SHARDS --unset=TEST_SHARD_INDEX VORN_CHECK_UNSTABLE=1
      "${VORN_DISCOVERY_EXECUTABLE}" -Z unstable-options --list --format json
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    file(REMOVE "${VORN_DISCOVERY_OUTPUT}")
    message(FATAL_ERROR
      "listing the cases of ${VORN_DISCOVERY_EXECUTABLE} failed (${status}):\n${listing_errors}")
  endif()

  _vorn_bracket(executable "${VORN_DISCOVERY_EXECUTABLE}")
  set(extra_args "")
  foreach(extra IN LISTS VORN_DISCOVERY_EXTRA_ARGS)
    _vorn_bracket(quoted "${extra}")
    string(APPEND extra_args " ${quoted}")
  endforeach()
  set(properties "")
  foreach(item IN LISTS VORN_DISCOVERY_PROPERTIES)
    _vorn_bracket(quoted "${item}")
    string(APPEND properties " ${quoted}")
  endforeach()

  string(ASCII 239 191 189 replacement_character)  # U+FFFD in UTF-8
  # Line by line, never as a CMake list: a name may hold `;`, `[` or `]`.
  set(content "")
  while(NOT listing STREQUAL "")
    string(FIND "${listing}" "\n" end)
    if(end EQUAL -1)
      set(line "${listing}")
      set(listing "")
    else()
      string(SUBSTRING "${listing}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${listing}" ${next} -1 listing)
    endif()
    string(JSON event ERROR_VARIABLE not_json GET "${line}" event)
    if(not_json OR NOT event STREQUAL "discovered")
      continue()
    endif()
    string(JSON name GET "${line}" name)
    string(JSON tags ERROR_VARIABLE untagged GET "${line}" tags)
    if(untagged)
      set(tags "")
    endif()
    # The listing writes bytes that are not UTF-8 as U+FFFD: such a name
    # would be registered under another one.
    string(FIND "${name}" "${replacement_character}" replaced)
    if(NOT replaced EQUAL -1)
      _vorn_refuse("${name}" "its name is not valid UTF-8")
    endif()
    set(labels "")
    if(NOT tags STREQUAL "")
      if(tags MATCHES "[][;]")
        _vorn_refuse("${name}" "a tag holding `;`, `[` or `]` cannot be a CTest label (tags `${tags}`)")
      endif()
      string(REGEX REPLACE " +" ";" labels "${tags}")
      list(REMOVE_ITEM labels "")
    endif()

    _vorn_bracket(test "${VORN_DISCOVERY_PREFIX}${name}")
    _vorn_bracket(case "${name}")
    string(APPEND content "add_test(${test} ${executable} --exact${extra_args} -- ${case})\n")
    # A run of one ignored case passes without running it: show it as
    # skipped. The pattern spells ";" as "." because the property is a list.
    # A run that selects no case fails rather than passing.
    string(APPEND content "set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "
      "[==[test result: ok\\. 0 passed. 0 failed. 1 ignored.]==] "
      "ENVIRONMENT_MODIFICATION [==[VORN_CHECK_REQUIRE_SELECTION=set:1]==])\n")
    if(labels)
      _vorn_bracket(quoted "${labels}")
      string(APPEND content "set_tests_properties(${test} PROPERTIES LABELS ${quoted})\n")
    endif()
    if(properties)
      string(APPEND content "set_tests_properties(${test} PROPERTIES${properties})\n")
    endif()
  endwhile()
  file(WRITE "${VORN_DISCOVERY_OUTPUT}" "${content}")
endif()
