/*
 * Runs a single case and turns what its body did into one completion on a queue that launcher and
 * case threads share. A launch either answers an ignored case at once, hands a heap-allocated job
 * to a new thread, or runs the case on the calling thread when the spawn reports EAGAIN. On either
 * thread the case goes through the same steps: call the runner under a name and a capture, judge
 * the outcome against the expected abort, collect the output, then check the time limit.
 */
#include "run/case_runner.hpp"

#include <sys/prctl.h>

#include <cxxabi.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "run/abort_report.hpp"
#include "run/capture.hpp"
#include "run/runtime.hpp"
#include "run/thread_identity.hpp"

namespace check_harness {

// Owned jointly by the launcher and each job, so a thread that outlives the launcher still has a
// queue to push into. The settings are const, which lets case threads read them without a lock.
struct CaseLauncher::Shared {
  explicit Shared(CaseSettings case_settings) : settings(std::move(case_settings)) {}
  const CaseSettings settings;
  CompletionQueue queue;
};

namespace {

struct RunnerOutcome {
  enum class Kind : std::uint8_t { Returned, ReturnedFailure, Aborted };
  Kind kind = Kind::Returned;
  std::string message;  // the failure message, or the abort message
};

// Thread cancellation and pthread_exit unwind as abi::__forced_unwind, which
// carries no object: binding the catch clause's reference trips the null
// check of the undefined-behaviour sanitizer, falsely, so that check is off here.
[[gnu::no_sanitize("null")]] RunnerOutcome call_runner(const CheckCase& desc) {
  if (desc.runner == nullptr)
    return {RunnerOutcome::Kind::ReturnedFailure, "the case has no runner"};
  try {
    RunnerResult result = desc.runner();
    if (result)
      return {};
    return {RunnerOutcome::Kind::ReturnedFailure, std::move(result.error())};
  } catch (abi::__forced_unwind&) {
    throw;  // swallowing a forced unwind would terminate the process
  } catch (...) {
    AbortDescription abort = describe_abort(current_thread_name(), std::current_exception());
    // Has to happen in here: the caller's name and capture scopes are still open, and they close
    // once this function returns.
    write_captured_or_stderr(abort.report);
    return {RunnerOutcome::Kind::Aborted, std::move(abort.message)};
  }
}

CaseResult judge(const ExpectedAbort& expected, RunnerOutcome outcome) {
  using Kind = RunnerOutcome::Kind;
  // Decided before the expected abort is looked at, so a case that should abort but returns a
  // failure keeps its own message.
  if (outcome.kind == Kind::ReturnedFailure)
    return {Outcome::FailedWithMessage, std::move(outcome.message)};
  switch (expected.mode) {
    case ExpectedAbort::Mode::None:
      // An abort gets no message here, since its report was already written when it was caught.
      return {outcome.kind == Kind::Returned ? Outcome::Ok : Outcome::Failed, {}};
    case ExpectedAbort::Mode::Any:
      if (outcome.kind == Kind::Aborted)
        return {Outcome::Ok, {}};
      break;
    case ExpectedAbort::Mode::WithMessage: {
      if (outcome.kind != Kind::Aborted)
        break;
      // A string_view must not be built from a null pointer, hence the substitute.
      const std::string_view wanted = expected.message != nullptr ? expected.message : "";
      // A substring is enough: "out of range" matches the abort message "index 7 out of range".
      if (outcome.message.find(wanted) != std::string::npos)
        return {Outcome::Ok, {}};
      return {Outcome::FailedWithMessage,
              "abort message did not contain the expected text\n      abort message: " +
                  detail::quote(outcome.message) + "\n expected text: " + detail::quote(wanted)};
    }
  }
  return {Outcome::FailedWithMessage, "the case did not abort as expected"};
}

CompletedCase ignored_completion(const CheckCase& desc) {
  return {desc, {Outcome::Ignored, {}}, std::nullopt, {}};
}

struct CaseJob {
  std::size_t id;
  CheckCase desc;
  std::shared_ptr<CaseLauncher::Shared> shared;
};

void name_os_thread(const char* name) {
  // The kernel keeps 15 bytes; the full name lives in thread_identity.
  char truncated[16] = {};
  // Copies at most 15 bytes and adds no terminator when the name is longer; the zeroed 16th byte
  // ends the string. A 20-character name keeps its first 15.
  std::strncpy(truncated, name, sizeof truncated - 1);
  ::prctl(PR_SET_NAME, truncated, 0, 0, 0);
}

// A case that ends its own thread (pthread_exit) still owes the main thread a
// completion, or the run would wait for it forever; the unwinding runs this
// destructor.
class CompletionGuard {
 public:
  explicit CompletionGuard(CaseJob& job) : job_(job) {}
  ~CompletionGuard() {
    if (delivered_)
      return;
    job_.shared->queue.push(
        {job_.id, {job_.desc, {Outcome::FailedWithMessage, "the case ended its thread"}, std::nullopt, {}}});
  }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;

  void deliver(CompletedCase done) {
    job_.shared->queue.push({job_.id, std::move(done)});
    delivered_ = true;
  }

 private:
  CaseJob& job_;
  // A plain bool will do, because only the case's own thread touches the guard.
  bool delivered_ = false;
};

void* case_thread_main(void* raw_job) {
  // Declared before the guard, so it is destroyed after it: the guard's destructor still reads the
  // job.
  std::unique_ptr<CaseJob> job(static_cast<CaseJob*>(raw_job));
  name_os_thread(job->desc.name);
  CompletionGuard completion(*job);
  completion.deliver(run_case_here(job->desc, job->shared->settings));
  return nullptr;
}

}  // namespace

CompletedCase run_case_here(const CheckCase& desc, const CaseSettings& settings) {
  CompletedCase done{desc, {}, std::nullopt, {}};
  std::shared_ptr<CaptureBuffer> capture = settings.capture ? std::make_shared<CaptureBuffer>() : nullptr;
  RunnerOutcome outcome;
  {
    ThreadNameScope name(desc.name);
    CaptureScope captured(capture.get());
    if (settings.time_options) {
      const auto start = std::chrono::steady_clock::now();
      outcome = call_runner(desc);
      done.exec_time = std::chrono::steady_clock::now() - start;
    } else {
      outcome = call_runner(desc);
    }
  }
  done.result = judge(desc.expected_abort, std::move(outcome));
  if (capture)
    done.output = capture->take();
  // Only a passing case can time out; a slow failure stays a failure. The same time options made
  // the run above fill exec_time, so it has a value here. Reaching the limit counts: with a
  // critical time of 100 ms, exactly 100 ms times out.
  if (done.result.outcome == Outcome::Ok && settings.time_options && settings.time_options->error_on_excess &&
      *done.exec_time >= settings.time_options->threshold_for(desc.kind).critical) {
    done.result.outcome = Outcome::TimedOut;
  }
  return done;
}

CaseLauncher::CaseLauncher(CaseSettings settings, SpawnFunction spawn)
    : shared_(std::make_shared<Shared>(std::move(settings))), spawn_(spawn) {
  if (int error = ::pthread_attr_init(&attributes_); error != 0) {
    abort_process("failed to prepare case threads: " +
                  detail::error_code_debug(error, std::generic_category().message(error)));
  }
  if (int error = ::pthread_attr_setstacksize(&attributes_, kCaseStackSize); error != 0) {
    abort_process("failed to prepare case threads: " +
                  detail::error_code_debug(error, std::generic_category().message(error)));
  }
}

CaseLauncher::~CaseLauncher() {
  ::pthread_attr_destroy(&attributes_);
}

CompletionQueue& CaseLauncher::queue() {
  return shared_->queue;
}

std::optional<pthread_t> CaseLauncher::launch(std::size_t id, const CheckCase& desc) {
  if (desc.ignore || !shared_->settings.run_tests) {
    shared_->queue.push({id, ignored_completion(desc)});
    return std::nullopt;
  }
  auto job = std::make_unique<CaseJob>(CaseJob{id, desc, shared_});
  pthread_t thread{};
  const int error = spawn_(&thread, &attributes_, &case_thread_main, job.get());
  if (error == 0) {
    // The thread may already have finished and freed the job, so from here the pointer may be
    // dropped but not followed. After a failed spawn the unique_ptr still owns the job and frees
    // it.
    job.release();  // now owned by the thread
    return thread;
  }
  if (error == EAGAIN) {
    // Blocks the caller until the case is over, and the completion still arrives through the
    // queue.
    shared_->queue.push({id, run_case_here(desc, shared_->settings)});
    return std::nullopt;
  }
  abort_process("failed to spawn thread to run test: " +
                detail::error_code_debug(error, std::generic_category().message(error)));
}

}  // namespace check_harness
