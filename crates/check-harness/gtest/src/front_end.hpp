// The front end's own state: the registered tests, the flags read from the
// command line, and the result of each test for the result files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace testing::internal {

// The front end's own settings; GoogleTest's flags are testing::FLAGS_gtest_*.
struct Flags {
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

// Recorded with Test::RecordProperty: a test's own, its suite's (recorded in
// SetUpTestSuite or TearDownTestSuite), or the run's (anywhere else).
using Properties = std::vector<std::pair<std::string, std::string>>;

struct RecordedProperties {
  std::map<const TestRegistration*, Properties> tests;
  std::map<std::string, Properties> suites;
  Properties run;
};

// Takes what was recorded since the last call.
RecordedProperties take_properties();

// Tests GoogleTest adds for TEST_P suites no instantiation gave a test.
void register_uninstantiated_checks();

struct TestResult {
  const TestRegistration* test = nullptr;
  enum class Kind { Passed, Failed, Skipped, Disabled, NotRun } kind = Kind::NotRun;
  double seconds = 0;
  std::vector<std::string> failures;  // "file:line\nmessage"
  std::string skip_message;
  Properties properties;
};

struct RunRecord {
  std::vector<TestResult> results;  // in registration order
  std::map<std::string, Properties> suite_properties;
  Properties properties;
  double seconds = 0;
  std::string timestamp;  // ISO 8601, local time
};

void write_result_file(const std::string& output, const std::string& program, const RunRecord& record);

// "Suite.\n  Name\n" lines, as --gtest_list_tests prints them.
std::string test_listing(const std::vector<const TestRegistration*>& tests);

}  // namespace testing::internal
