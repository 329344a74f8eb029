// Calling a case's body, once per run its sections need, and judging what
// came of it against what the case expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check_harness/bench.hpp"
#include "check_harness/check_harness.hpp"
#include "checks/recorded_failures.hpp"
#include "report/failure_fields.hpp"
#include "report/outcome.hpp"

namespace check_harness {

struct RunnerOutcome {
  enum class Kind : std::uint8_t { Returned, ReturnedFailure, Aborted, Skipped };
  Kind kind = Kind::Returned;
  std::string message;    // the failure message, the abort message, or the reason to skip
  std::string report;     // the abort report
  FailureFields abort{};  // the abort in parts
};

// Calls the body on the calling thread, which must hold a RecordScope: once,
// or once per innermost section, each time from its start. The abort of a run
// that another run follows becomes a recorded failure, so that the case goes
// on and fails at its end; `failed_sections` gets the sections of each run
// that failed, in order.
RunnerOutcome call_case_body(const CheckCase& desc, Bench& bench, std::vector<std::string>& failed_sections);

CaseResult judge(const ExpectedAbort& expected, RunnerOutcome outcome);

// A failure that only its message describes: it has no check's position.
CaseResult failed_with_message(std::string message);

// A failed non-fatal check fails the case whatever else it did. Its report
// comes before an abort's, and its parts before the abort's or the returned
// message's, in the order the failures happened; a failure message the runner
// returned stays the case's message.
CaseResult with_recorded_failures(CaseResult result, std::vector<RecordedCheck> recorded);

}  // namespace check_harness
