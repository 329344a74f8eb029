// One run of a test case, as the harness asks for it once per leaf section
// and generator value: the levels entered, the marks of the case, and the
// failures a [!mayfail] or [!shouldfail] case only shows.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Drops the UNSCOPED_INFO messages no check has taken, so that none reaches
// the next run on a reused thread.
void clear_unscoped_messages();

// The run's settings that checks read: the seed, and whether exception
// checks are skipped. Set before the cases run.
void set_run_settings(std::uint32_t seed, bool skip_throw_checks);

}  // namespace Catch::Detail
