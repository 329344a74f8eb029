// One run of a test case, as the harness asks for it once per leaf section
// and generator value: the levels entered, the marks of the case, and the
// failures a [!mayfail] or [!shouldfail] case only shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.hpp"

namespace check_harness {
class Bench;
}

namespace Catch::Detail {

struct TestCase;

// The harness's body for a test case; `context` is its TestCase.
void run_test_case(const void* context, check_harness::Bench& bench);

// Whether failures of this run are only shown and counted (a [!mayfail] or
// [!shouldfail] case), and counts one.
bool failures_tolerated();
void count_tolerated_failure();

// Counts a check that held.
void count_passed_check();

// Drops the UNSCOPED_INFO messages no check has taken, so that none reaches
// the next run on a reused thread.
void clear_unscoped_messages();

// The run's settings that checks and sections read; set before the cases run.
struct CaseRunSettings {
  std::uint32_t seed = 0;
  bool skip_throw_checks = false;
  // The failed checks after which every failed check ends its case and no
  // case starts; 0 for never.
  std::size_t abort_after = 0;
  // The names of the one section path to run, outermost first; the sections
  // inside its last run as usual.
  std::vector<std::string> section_filters{};
  BenchmarkSettings benchmarks{};
};
void set_run_settings(CaseRunSettings settings);
const CaseRunSettings& case_run_settings();

// Counts a failed check that is not tolerated; true once the run has reached
// its limit of failed checks, when the check must end its case.
bool count_failed_check();

// The checks of the whole run by outcome, as the xml report totals them: a
// check that held, one that failed, and one whose failure a [!mayfail] or
// [!shouldfail] tag allowed. Complete once the cases have finished.
struct CheckTotals {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t expected_failures = 0;
};
CheckTotals check_totals();

// Whether a run of this [!mayfail] or [!shouldfail] case had a failure its tag
// allowed: the case then counts as failed as expected.
bool failed_as_expected(const TestCase& test);

}  // namespace Catch::Detail
