# vorn_check_discover_tests(<target> [EXTRA_ARGS args...] [PROPERTIES name value...])
#
# Registers every case of a check-harness executable with CTest, one CTest test
# per case, so that `ctest -j` schedules cases individually. The case list comes
# from the executable's own listing, taken after each build, so it cannot drift
# from the registry.
set(_VORN_CHECK_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vorn_check_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXTRA_ARGS;PROPERTIES")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_checks.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "VORN_DISCOVERY_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "VORN_DISCOVERY_OUTPUT=${ctest_file}"
      -D "VORN_DISCOVERY_EXTRA_ARGS=${arg_EXTRA_ARGS}"
      -D "VORN_DISCOVERY_PROPERTIES=${arg_PROPERTIES}"
      -P "${_VORN_CHECK_DISCOVERY_SCRIPT}"
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
endfunction()

# Script mode: list the cases and write the CTest include file.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VORN_DISCOVERY_EXECUTABLE)
  execute_process(
    COMMAND "${VORN_DISCOVERY_EXECUTABLE}" --list --format terse
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the cases of ${VORN_DISCOVERY_EXECUTABLE} failed (${status})")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+): test$")
      set(name "${CMAKE_MATCH_1}")
      string(APPEND content
        "add_test([==[${name}]==] [==[${VORN_DISCOVERY_EXECUTABLE}]==] --exact [==[${name}]==]")
      foreach(extra IN LISTS VORN_DISCOVERY_EXTRA_ARGS)
        string(APPEND content " [==[${extra}]==]")
      endforeach()
      string(APPEND content ")\n")
      if(VORN_DISCOVERY_PROPERTIES)
        string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES")
        foreach(item IN LISTS VORN_DISCOVERY_PROPERTIES)
          string(APPEND content " [==[${item}]==]")
        endforeach()
        string(APPEND content ")\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${VORN_DISCOVERY_OUTPUT}" "${content}")
endif()
