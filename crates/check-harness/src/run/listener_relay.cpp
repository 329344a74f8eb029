/*
 * Translates each completed case into the FinishedCase a RunListener receives, and calls the
 * listener directly from the event, so a slow listener holds up the run's reporting.
 */
#include "run/listener_relay.hpp"

#include <chrono>

namespace check_harness {
namespace {

FinishedCase::Result result_of(Outcome outcome) {
  // A case failed by its time limit is a plain failure to the listener. Measured breaks out to the
  // final return, which gives the function a value on each path.
  switch (verdict_of(outcome)) {
    case Verdict::Passed:
      return FinishedCase::Result::Passed;
    case Verdict::Failed:
    case Verdict::FailedByTime:
      return FinishedCase::Result::Failed;
    case Verdict::Ignored:
      return FinishedCase::Result::Skipped;
    case Verdict::Measured:
      break;
  }
  return FinishedCase::Result::Measured;
}

}  // namespace

void ListenerRelay::case_finished(const CompletedCase& done, const ConsoleState& /*state*/) {
  FinishedCase finished;
  // Points into the event's data instead of copying it; a listener should not rely on it after the
  // call.
  finished.check = &done.desc;
  finished.result = result_of(done.result.outcome);
  finished.seconds = std::chrono::duration<double>(done.elapsed).count();
  finished.output = done.output;
  if (finished.result == FinishedCase::Result::Skipped && done.desc.ignore_message != nullptr)
    finished.skip_message = done.desc.ignore_message;
  for (const FailureFields& failure : done.result.failures) {
    FinishedFailure& added = finished.failures.emplace_back();
    added.message = failure.message;
    if (failure.position) {
      added.file = failure.position->file;
      added.line = failure.position->line;
    }
  }
  // A failure that left no parts (a time limit) still names itself.
  if (finished.result == FinishedCase::Result::Failed && finished.failures.empty())
    finished.failures.push_back({done.result.message.empty() ? "failed" : done.result.message});
  listener_.case_finished(finished);
}

}  // namespace check_harness
