// The front end's own state: the registered tests, the flags read from the
// command line, and the result of each test for the result files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace testing::internal {

struct Flags {
  bool list_tests = false;
  std::string filter = "*";
  std::string output;  // "xml:PATH", "json:PATH", or empty
  int repeat = 1;
  bool shuffle = false;
  std::uint32_t random_seed = 0;
  bool fail_fast = false;
  bool also_run_disabled = false;
  bool brief = false;
  std::string color = "auto";
  // Tests (GoogleTest filter) that must run with no other test beside them.
  std::string exclusive;
  // The harness's own options found among the arguments.
  std::vector<std::string> harness_arguments;
};

Flags& flags();

// Reads GTEST_* settings, then the flags in argv, removing the ones it knows.
void read_flags(int* argc, char** argv);

// Every test, in registration order; parameterised suites are expanded on
// the first call after static initialisation.
std::vector<TestRegistration>& registered_tests();
void expand_parameterised();

// GoogleTest's filter: positive patterns, then '-' and negative ones, each
// list separated by ':', with '*' and '?' as wildcards.
bool matches_filter(const std::string& full_name, const std::string& filter);

bool is_disabled(const TestRegistration& test);

struct TestResult {
  const TestRegistration* test = nullptr;
  enum class Kind { Passed, Failed, Skipped, Disabled, NotRun } kind = Kind::NotRun;
  double seconds = 0;
  std::vector<std::string> failures;  // "file:line\nmessage"
  std::string skip_message;
};

struct RunRecord {
  std::vector<TestResult> results;  // in registration order
  double seconds = 0;
  std::string timestamp;  // ISO 8601, local time
};

void write_result_file(const std::string& output, const std::string& program, const RunRecord& record);

// "Suite.\n  Name\n" lines, as --gtest_list_tests prints them.
std::string test_listing(const std::vector<const TestRegistration*>& tests);

}  // namespace testing::internal
