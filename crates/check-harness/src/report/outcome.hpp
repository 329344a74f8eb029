// The outcome of one case, and the one place that decides what an outcome
// counts as. The counts, fail fast and every report format ask here, so that
// none of them can disagree about whether a case failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/failure_fields.hpp"

namespace check_harness {

enum class Outcome : std::uint8_t {
  Ok,
  Failed,             // aborted, or an expected abort did not come
  FailedWithMessage,  // the runner returned a failure message, or an abort had the wrong message
  Ignored,
  TimedOut,  // failed by time limit (--ensure-time)
  Bench,     // a measured benchmark: CompletedCase::figures holds its figures
};

struct CaseResult {
  Outcome outcome = Outcome::Ok;
  // For FailedWithMessage the failure message; for Failed the abort message.
  std::string message;
  // For Failed: the abort report, which names the thread and the position of
  // the failed check; the captured output ends with it when capture is on.
  std::string report{};
  // For a failed case, each of its failures in the order they happened:
  // recorded ones first, then the one that ended the case. A time limit
  // adds none.
  std::vector<FailureFields> failures{};
};

enum class Verdict : std::uint8_t {
  Passed,
  Failed,        // by the case itself: an abort, a wrong abort or a failure message
  FailedByTime,  // by the time limit; listed in a section of its own
  Ignored,
  Measured,  // neither a pass nor a failure in the counts
};

constexpr Verdict verdict_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok:
      return Verdict::Passed;
    case Outcome::Failed:
    case Outcome::FailedWithMessage:
      return Verdict::Failed;
    case Outcome::TimedOut:
      return Verdict::FailedByTime;
    case Outcome::Ignored:
      return Verdict::Ignored;
    case Outcome::Bench:
      break;
  }
  return Verdict::Measured;
}

constexpr bool is_failure(Outcome outcome) {
  const Verdict verdict = verdict_of(outcome);
  return verdict == Verdict::Failed || verdict == Verdict::FailedByTime;
}

}  // namespace check_harness
