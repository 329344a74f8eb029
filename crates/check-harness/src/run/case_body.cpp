#include "run/case_body.hpp"

#include <cxxabi.h>

#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "capture/capture.hpp"
#include "check_harness/case_traits.hpp"
#include "checks/section_run.hpp"
#include "crash/abort_report.hpp"
#include "crash/thread_identity.hpp"

namespace check_harness {
namespace {

// A failed check's text names its sections already; an exception's report
// and message in parts get them here, after its what().
void name_sections(AbortDescription& abort) {
  std::string line;
  append_section_line(line);
  if (line.empty())
    return;
  if (!abort.report.empty() && abort.report.back() == '\n')
    abort.report.pop_back();
  abort.report += line + "\n";
  abort.failure.message += line;
}

// Thread cancellation and pthread_exit unwind as abi::__forced_unwind, which
// carries no object: binding the catch clause's reference trips the null
// check of the undefined-behaviour sanitizer, falsely, so that check is off here.
[[gnu::no_sanitize("null")]] RunnerOutcome call_once(const CheckCase& desc, Bench& bench) {
  const bool has_body = desc.traits != nullptr && desc.traits->body != nullptr;
  if (desc.runner == nullptr && !has_body)
    return {RunnerOutcome::Kind::ReturnedFailure, "the case has no runner", {}};
  try {
    if (has_body) {
      desc.traits->body(desc.traits->context, bench);
      return {};
    }
    RunnerResult result = desc.runner();
    if (result)
      return {};
    return {RunnerOutcome::Kind::ReturnedFailure, std::move(result.error()), {}};
  } catch (abi::__forced_unwind&) {
    throw;  // swallowing a forced unwind would terminate the process
  } catch (const CaseSkipped& skipped) {
    return {RunnerOutcome::Kind::Skipped, skipped.reason, {}};
  } catch (const CheckFailure&) {
    AbortDescription abort = describe_abort(current_thread_name(), std::current_exception());
    write_captured_or_stderr(abort.report);
    return {RunnerOutcome::Kind::Aborted, std::move(abort.message), std::move(abort.report),
            std::move(abort.failure)};
  } catch (...) {
    AbortDescription abort = describe_abort(current_thread_name(), std::current_exception());
    name_sections(abort);
    write_captured_or_stderr(abort.report);
    return {RunnerOutcome::Kind::Aborted, std::move(abort.message), std::move(abort.report),
            std::move(abort.failure)};
  }
}

bool meets(const ExpectedAbort& expected, const RunnerOutcome& outcome) {
  if (outcome.kind != RunnerOutcome::Kind::Aborted)
    return false;
  if (expected.mode != ExpectedAbort::Mode::WithMessage)
    return true;
  const std::string_view wanted = expected.message != nullptr ? expected.message : "";
  return outcome.message.find(wanted) != std::string::npos;
}

// The run that decides a case of several runs. A runner's own failure message
// is the case's, as in a case of one run. A case that must abort must do so
// in every run: the first run that falls short decides. Otherwise the last
// run decides, the aborts before it being recorded failures by then.
class DecidingRun {
 public:
  explicit DecidingRun(const ExpectedAbort& expected) : expected_(expected) {}

  // Takes a run that another run follows; true when its abort is to become
  // a recorded failure of the case.
  bool keep(RunnerOutcome& outcome) {
    if (decided_ && decided_->kind == RunnerOutcome::Kind::ReturnedFailure)
      return false;
    if (outcome.kind == RunnerOutcome::Kind::ReturnedFailure) {
      decided_ = std::move(outcome);
      return false;
    }
    if (expected_.mode != ExpectedAbort::Mode::None) {
      if (!decided_ || (meets(expected_, *decided_) && !meets(expected_, outcome)))
        decided_ = std::move(outcome);
      return false;
    }
    return outcome.kind == RunnerOutcome::Kind::Aborted;
  }

  // The outcome the case is judged by, given its last run. A last run that
  // entered no section only looked for more of them: a case that must abort
  // is judged by the runs before it.
  RunnerOutcome last(RunnerOutcome outcome, bool looked_only) {
    if (looked_only && decided_ && expected_.mode != ExpectedAbort::Mode::None)
      return std::move(*decided_);
    keep(outcome);
    if (decided_ && (decided_->kind == RunnerOutcome::Kind::ReturnedFailure ||
                     expected_.mode != ExpectedAbort::Mode::None))
      return std::move(*decided_);
    return outcome;
  }

 private:
  const ExpectedAbort& expected_;
  std::optional<RunnerOutcome> decided_;
};

}  // namespace

RunnerOutcome call_case_body(const CheckCase& desc, Bench& bench, std::vector<std::string>& failed_sections) {
  SectionRun sections;
  DecidingRun deciding(desc.expected_abort);
  while (true) {
    sections.begin_pass();
    const std::size_t recorded_before = recorded_failure_count();
    RunnerOutcome outcome = call_once(desc, bench);
    if (outcome.kind == RunnerOutcome::Kind::Skipped) {
      sections.end_pass(false);
      return outcome;  // skipped by the case itself: no further runs
    }
    const bool aborted = outcome.kind == RunnerOutcome::Kind::Aborted;
    const bool again = sections.end_pass(aborted);
    std::string path = sections.path_text();
    const bool looked_only = path.empty() && sections.found_any();
    if (!path.empty() &&
        (outcome.kind != RunnerOutcome::Kind::Returned || recorded_failure_count() > recorded_before))
      failed_sections.push_back(std::move(path));
    if (!again)
      return deciding.last(std::move(outcome), looked_only);
    if (deciding.keep(outcome))
      record_reported_failure(
          {std::move(outcome.message), std::move(outcome.report), {}, {}, std::move(outcome.abort)});
  }
}

CaseResult failed_with_message(std::string message) {
  FailureFields failure{message};
  return {Outcome::FailedWithMessage, std::move(message), {}, {std::move(failure)}};
}

CaseResult judge(const ExpectedAbort& expected, RunnerOutcome outcome) {
  using Kind = RunnerOutcome::Kind;
  if (outcome.kind == Kind::ReturnedFailure)
    return failed_with_message(std::move(outcome.message));
  if (outcome.kind == Kind::Skipped)
    return {Outcome::Ignored, std::move(outcome.message)};
  switch (expected.mode) {
    case ExpectedAbort::Mode::None:
      if (outcome.kind == Kind::Returned)
        return {Outcome::Ok, {}};
      return {
          Outcome::Failed, std::move(outcome.message), std::move(outcome.report), {std::move(outcome.abort)}};
    case ExpectedAbort::Mode::Any:
      if (outcome.kind == Kind::Aborted)
        return {Outcome::Ok, {}};
      break;
    case ExpectedAbort::Mode::WithMessage: {
      if (outcome.kind != Kind::Aborted)
        break;
      const std::string_view wanted = expected.message != nullptr ? expected.message : "";
      if (outcome.message.find(wanted) != std::string::npos)
        return {Outcome::Ok, {}};
      return failed_with_message("abort message did not contain the expected text\n      abort message: " +
                                 detail::quote(outcome.message) +
                                 "\n expected text: " + detail::quote(wanted));
    }
  }
  return failed_with_message("the case did not abort as expected");
}

CaseResult with_recorded_failures(CaseResult result, std::vector<RecordedCheck> recorded) {
  std::vector<FailureFields> failures;
  failures.reserve(recorded.size() + result.failures.size());
  for (RecordedCheck& check : recorded) {
    if (check.fields)
      failures.push_back(std::move(*check.fields));
    else
      failures.push_back(check_failure_fields(check.message, check.location, check.parts));
  }
  std::move(result.failures.begin(), result.failures.end(), std::back_inserter(failures));
  if (result.outcome == Outcome::FailedWithMessage) {
    result.failures = std::move(failures);
    return result;
  }
  std::string report;
  for (const RecordedCheck& check : recorded)
    report += check.report;
  if (result.outcome == Outcome::Failed)
    return {Outcome::Failed, std::move(result.message), report + result.report, std::move(failures)};
  return {Outcome::Failed, std::move(recorded.front().message), std::move(report), std::move(failures)};
}

}  // namespace check_harness
