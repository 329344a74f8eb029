// Calling a case's body, once per run its sections need, and judging what
// came of it against what the case expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check_harness/bench.hpp"
#include "check_harness/check_harness.hpp"
#include "checks/recorded_failures.hpp"
#include "report/outcome.hpp"

namespace check_harness {

struct RunnerOutcome {
  enum class Kind : std::uint8_t { Returned, ReturnedFailure, Aborted };
  Kind kind = Kind::Returned;
  std::string message;  // the failure message, or the abort message
  std::string report;   // the abort report
};

// Calls the body on the calling thread, which must hold a RecordScope: once,
// or once per innermost section, each time from its start. The abort of a run
// that another run follows becomes a recorded failure, so that the case goes
// on and fails at its end; `failed_sections` gets the sections of each run
// that failed, in order.
RunnerOutcome call_case_body(const CheckCase& desc, Bench& bench, std::vector<std::string>& failed_sections);

CaseResult judge(const ExpectedAbort& expected, RunnerOutcome outcome);

// A failed non-fatal check fails the case whatever else it did.
CaseResult with_recorded_failures(CaseResult result, std::vector<RecordedCheck> recorded);

}  // namespace check_harness
