#include "run/case_launcher.hpp"

#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "capture/capture.hpp"
#include "check_harness/bench.hpp"
#include "check_harness/case_traits.hpp"
#include "crash/crash_signals.hpp"
#include "crash/process_exit.hpp"
#include "crash/thread_identity.hpp"
#include "run/case_body.hpp"
#include "run/case_exit.hpp"
#include "run/speed_devices.hpp"

namespace check_harness {

struct CaseLauncher::Shared {
  explicit Shared(CaseSettings case_settings) : settings(std::move(case_settings)) {}
  const CaseSettings settings;
  CompletionQueue queue;
};

namespace {

// The reason a case gave for skipping itself, kept for the rest of the
// process: a case's descriptor points at its message, and reports read it
// after the case is gone.
const char* kept_skip_reason(const std::string& reason) {
  static std::mutex lock;
  static std::deque<std::string> reasons;
  const std::lock_guard guard(lock);
  return reasons.emplace_back(reason).c_str();
}

}  // namespace

CompletedCase ignored_completion(const CheckCase& desc) {
  return {desc, {Outcome::Ignored, {}}, std::nullopt, {}};
}

namespace {

// What this thread last gave the kernel as its name; empty on a new thread.
thread_local char kernel_name[16] = {};

void name_os_thread(const char* name) {
  // The kernel keeps 15 bytes; the full name lives in thread_identity.
  char truncated[sizeof kernel_name] = {};
  std::strncpy(truncated, name, sizeof truncated - 1);
  // A reused worker whose next case shares those 15 bytes (a suite's cases
  // often do) already bears the name: the call, 1.5 us of CPU here, is saved
  // (docs/performance.md, reused workers).
  if (std::memcmp(truncated, kernel_name, sizeof truncated) == 0 && device_on(SpeedDevice::ThreadNameCheck))
    return;
  std::memcpy(kernel_name, truncated, sizeof truncated);
  ::prctl(PR_SET_NAME, truncated, 0, 0, 0);
}

// A case's completion goes out once: at the case's end, from a thread of the
// case that called exit (case_exit.hpp), or, when the case ends its own
// thread (pthread_exit), from this destructor, which the unwinding runs; the
// run would otherwise wait for it forever. An early end fails the case with
// its captured output and a line that says how it ended.
class CompletionGuard final : public EarlyEnding {
 public:
  CompletionGuard(const CaseJob& job, CompletionQueue& queue)
      : job_(job), queue_(queue), running_(job.desc.name, *this) {}
  ~CompletionGuard() { deliver_failure("the case ended its thread", false); }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;

  void deliver(CompletedCase done) {
    if (!delivered_.exchange(true))
      queue_.push({job_.id, std::move(done)});
  }

  // The thread that asked to exit waits for good, and the case's thread may
  // wait for it: the run must not join it.
  bool end_early(const std::string& reason) override { return deliver_failure(reason, true); }

 private:
  bool deliver_failure(const std::string& reason, bool abandon_thread) {
    if (delivered_.exchange(true))
      return false;
    std::string report = "thread '" + std::string(job_.desc.name) + "' failed: " + reason + "\n";
    CompletedCase done{
        job_.desc, {Outcome::Failed, reason, report, {FailureFields{reason}}}, std::nullopt, {}};
    if (job_.capture != nullptr) {
      job_.capture->append(report);
      done.output = job_.capture->take();
    } else {
      write_stderr(report);
    }
    queue_.push({job_.id, std::move(done), abandon_thread});
    return true;
  }

  const CaseJob& job_;
  CompletionQueue& queue_;
  std::atomic<bool> delivered_{false};
  RunningCaseScope running_;  // last member: unregistered first
};

CompletedCase run_case_with(const CheckCase& desc, const CaseSettings& settings, CaptureBuffer* capture);

}  // namespace

void make_crash_ready(std::optional<CrashReadyThread>& crash_ready, const CaseStack& layout) {
  if (layout.stack != nullptr) {
    crash_ready.emplace(layout.signal_stack, layout.signal_stack_size, layout.guard_low, layout.guard_high);
  } else {
    crash_ready.emplace();
  }
}

bool run_job(CaseJob& job, const CaseSettings& settings, CompletionQueue& queue) {
  name_os_thread(job.desc.name);
  const LateOutputScope late(job.capture != nullptr ? job.desc.name : nullptr);
  CompletionGuard completion(job, queue);
  CompletedCase done = run_case_with(job.desc, settings, job.capture.get());
  const bool failed = is_failure(done.result.outcome);
  completion.deliver(std::move(done));
  return failed;
}

namespace {

void* case_thread_main(void* raw_job) {
  // Destroyed last: when the run abandoned this thread, these may be the last
  // owners.
  const std::shared_ptr<CaseLauncher::Shared> shared = std::move(static_cast<CaseJob*>(raw_job)->owner);
  const std::shared_ptr<CaseJob> job = std::move(static_cast<CaseJob*>(raw_job)->self);
  std::optional<CrashReadyThread> crash_ready;
  make_crash_ready(crash_ready, job->stack_layout);
  run_job(*job, shared->settings, shared->queue);
  return nullptr;
}

CompletedCase run_case_with(const CheckCase& desc, const CaseSettings& settings, CaptureBuffer* capture) {
  CompletedCase done{desc, {}, std::nullopt, {}};
  RunnerOutcome outcome;
  std::vector<RecordedCheck> recorded;
  Bench bench(settings.measure_benchmarks && is_benchmark(desc) ? Bench::Mode::Measure : Bench::Mode::Once);
  {
    ThreadNameScope name(desc.name);
    CaptureScope captured(capture);
    RecordScope recording;
    const auto start = std::chrono::steady_clock::now();
    outcome = call_case_body(desc, bench, done.failed_sections);
    done.elapsed = std::chrono::steady_clock::now() - start;
    recorded = recording.take();
  }
  if (settings.time_options)
    done.exec_time = done.elapsed;
  const bool skipped = outcome.kind == RunnerOutcome::Kind::Skipped;
  done.result = judge(desc.expected_abort, std::move(outcome));
  if (skipped)
    done.desc.ignore_message = done.result.message.empty() ? nullptr : kept_skip_reason(done.result.message);
  if (!recorded.empty())
    done.result = with_recorded_failures(std::move(done.result), std::move(recorded));
  if (done.result.outcome == Outcome::Ok && bench.figures() != nullptr) {
    done.result.outcome = Outcome::Bench;
    done.figures = *bench.figures();
  }
  if (capture != nullptr)
    done.output = capture->take();
  if (done.result.outcome == Outcome::Ok && settings.time_options && settings.time_options->error_on_excess &&
      *done.exec_time >= settings.time_options->threshold_for(desc.kind).critical) {
    done.result.outcome = Outcome::TimedOut;
  }
  return done;
}

}  // namespace

CompletedCase run_case_here(const CheckCase& desc, const CaseSettings& settings) {
  const std::shared_ptr<CaptureBuffer> capture =
      settings.capture ? std::make_shared<CaptureBuffer>() : nullptr;
  return run_case_with(desc, settings, capture.get());
}

CaseLauncher::CaseLauncher(CaseSettings settings, SpawnFunction spawn)
    : shared_(std::make_shared<Shared>(std::move(settings))), spawn_(spawn), attributes_(kCaseStackSize) {}

CompletionQueue& CaseLauncher::queue() {
  return shared_->queue;
}

std::optional<CaseThread> CaseLauncher::launch(std::size_t id, const CheckCase& desc) {
  Shared& shared = *shared_;
  if (desc.ignore || (!shared.settings.run_tests && !is_benchmark(desc))) {
    shared.queue.push({id, ignored_completion(desc)});
    return std::nullopt;
  }
  auto job = std::make_shared<CaseJob>();
  job->id = id;
  job->desc = desc;
  job->capture = shared.settings.capture ? std::make_shared<CaptureBuffer>() : nullptr;
  job->self = job;
  job->owner = shared_;
  CaseStack* stack = nullptr;
  const pthread_attr_t* attributes = attributes_.next(stack);
  job->stack = stack;
  job->stack_layout = stack != nullptr ? *stack : CaseStack{};
  pthread_t thread{};
  const int error = spawn_(&thread, attributes, &case_thread_main, job.get());
  if (error == 0)
    return CaseThread{thread, std::move(job)};
  job->self.reset();
  job->owner.reset();
  job->stack = nullptr;
  attributes_.give_back(stack);
  return run_here_after_refusal(*job, error);
}

std::optional<CaseThread> CaseLauncher::run_here_after_refusal(const CaseJob& job, int error) {
  Shared& shared = *shared_;
  if (error == EAGAIN) {
    shared.queue.push({job.id, run_case_with(job.desc, shared.settings, job.capture.get())});
    return std::nullopt;
  }
  end_for_spawn_error(error);
}

void end_for_spawn_error(int error) {
  abort_process("failed to spawn thread to run test: " +
                detail::error_code_debug(error, std::generic_category().message(error)));
}

void CaseLauncher::join(const CaseThread& started) {
  ::pthread_join(started.thread, nullptr);
  attributes_.give_back(started.job->stack);
  started.job->stack = nullptr;
}

void CaseLauncher::abandon(const CaseThread& started) {
  ::pthread_detach(started.thread);
}

}  // namespace check_harness
