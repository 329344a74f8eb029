#include "run/case_launcher.hpp"

#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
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

namespace check_harness {

// What one case thread needs. The main thread prepares it before the spawn
// and releases what it holds after the join.
struct CaseJob {
  std::size_t id = 0;
  CheckCase desc;
  std::shared_ptr<CaptureBuffer> capture;
  // The launcher's piece the thread runs on, for its return after the join;
  // null when the system's allocator gave the thread its stack.
  CaseStack* stack = nullptr;
  // What the thread itself reads of that piece: a copy, since a thread the
  // run abandoned may outlive the launcher and its pieces' descriptions.
  CaseStack stack_layout;
  // Both set before the spawn and moved out by the thread at its start: a
  // thread the run abandoned keeps its job and the queue alive.
  std::shared_ptr<CaseJob> self;
  std::shared_ptr<CaseLauncher::Shared> owner;
};

struct CaseLauncher::Shared {
  explicit Shared(CaseSettings case_settings) : settings(std::move(case_settings)) {}
  const CaseSettings settings;
  CompletionQueue queue;
};

// A thread that runs case after case when workers are reused. The main thread
// hands it a job and, after the completion, waits for the job to be released
// before it hands the next one.
struct CaseWorker {
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<CaseJob> job;  // set by the main thread; cleared by the worker when done with it
  bool stop = false;             // set when the launcher goes: leave after the current case
  bool ended = false;            // the thread has left its loop, or a case ended the thread
  pthread_t thread{};
  CaseStack* stack = nullptr;  // as in CaseJob
  CaseStack stack_layout;
  // Both set before the spawn and moved out by the thread at its start: an
  // abandoned worker outlives the launcher, and keeps its own state alive.
  std::shared_ptr<CaseWorker> self;
  std::shared_ptr<CaseLauncher::Shared> owner;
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

CompletedCase ignored_completion(const CheckCase& desc) {
  return {desc, {Outcome::Ignored, {}}, std::nullopt, {}};
}

void name_os_thread(const char* name) {
  // The kernel keeps 15 bytes; the full name lives in thread_identity.
  char truncated[16] = {};
  std::strncpy(truncated, name, sizeof truncated - 1);
  ::prctl(PR_SET_NAME, truncated, 0, 0, 0);
}

// A case that ends its own thread (pthread_exit) still owes the main thread a
// completion, or the run would wait for it forever; the unwinding runs this
// destructor.
class CompletionGuard {
 public:
  CompletionGuard(const CaseJob& job, CompletionQueue& queue) : job_(job), queue_(queue) {}
  ~CompletionGuard() {
    if (delivered_)
      return;
    queue_.push({job_.id, {job_.desc, failed_with_message("the case ended its thread"), std::nullopt, {}}});
  }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;

  void deliver(CompletedCase done) {
    queue_.push({job_.id, std::move(done)});
    delivered_ = true;
  }

 private:
  const CaseJob& job_;
  CompletionQueue& queue_;
  bool delivered_ = false;
};

CompletedCase run_case_with(const CheckCase& desc, const CaseSettings& settings, CaptureBuffer* capture);

void make_crash_ready(std::optional<CrashReadyThread>& crash_ready, const CaseStack& layout) {
  if (layout.stack != nullptr) {
    crash_ready.emplace(layout.signal_stack, layout.signal_stack_size, layout.guard_low, layout.guard_high);
  } else {
    crash_ready.emplace();
  }
}

void run_job(CaseJob& job, CaseLauncher::Shared& shared) {
  name_os_thread(job.desc.name);
  CompletionGuard completion(job, shared.queue);
  completion.deliver(run_case_with(job.desc, shared.settings, job.capture.get()));
}

void* case_thread_main(void* raw_job) {
  // Destroyed last: when the run abandoned this thread, these may be the last
  // owners.
  const std::shared_ptr<CaseLauncher::Shared> shared = std::move(static_cast<CaseJob*>(raw_job)->owner);
  const std::shared_ptr<CaseJob> job = std::move(static_cast<CaseJob*>(raw_job)->self);
  std::optional<CrashReadyThread> crash_ready;
  make_crash_ready(crash_ready, job->stack_layout);
  run_job(*job, *shared);
  return nullptr;
}

// Tells the main thread that the worker is done with its job and, when the
// thread ends (its loop left, or a case ending the thread), that it ended.
class WorkerRelease {
 public:
  explicit WorkerRelease(CaseWorker& worker) : worker_(worker) {}
  ~WorkerRelease() { release(true); }
  WorkerRelease(const WorkerRelease&) = delete;
  WorkerRelease& operator=(const WorkerRelease&) = delete;

  void release(bool ending) {
    {
      std::lock_guard guard(worker_.mutex);
      worker_.job = nullptr;
      worker_.ended = ending;
    }
    worker_.changed.notify_all();
  }

 private:
  CaseWorker& worker_;
};

void* worker_main(void* raw_worker) {
  // Destroyed last, in this order: the worker's state, then the shared state
  // its jobs live in.
  const std::shared_ptr<CaseLauncher::Shared> shared = std::move(static_cast<CaseWorker*>(raw_worker)->owner);
  const std::shared_ptr<CaseWorker> worker = std::move(static_cast<CaseWorker*>(raw_worker)->self);
  std::optional<CrashReadyThread> crash_ready;
  make_crash_ready(crash_ready, worker->stack_layout);
  WorkerRelease release(*worker);
  while (true) {
    std::shared_ptr<CaseJob> job;
    {
      std::unique_lock lock(worker->mutex);
      worker->changed.wait(lock, [&] { return worker->job != nullptr || worker->stop; });
      if (worker->job == nullptr)
        return nullptr;
      job = worker->job;
    }
    run_job(*job, *shared);
    job.reset();  // the main thread releases the job's buffer, after its join
    release.release(false);
  }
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

namespace {

void must_prepare(int error) {
  if (error != 0) {
    abort_process("failed to prepare case threads: " +
                  detail::error_code_debug(error, std::generic_category().message(error)));
  }
}

}  // namespace

CaseLauncher::CaseLauncher(CaseSettings settings, SpawnFunction spawn)
    : shared_(std::make_shared<Shared>(std::move(settings))), spawn_(spawn), stacks_(kCaseStackSize) {
  must_prepare(::pthread_attr_init(&attributes_));
  must_prepare(::pthread_attr_setstacksize(&attributes_, kCaseStackSize));
  must_prepare(::pthread_attr_init(&own_stack_attributes_));
}

CaseLauncher::~CaseLauncher() {
  // Idle workers leave at once and are joined; a worker still running an
  // abandoned case leaves after it, on its own.
  for (const std::shared_ptr<CaseWorker>& worker : workers_) {
    {
      std::lock_guard guard(worker->mutex);
      worker->stop = true;
    }
    worker->changed.notify_all();
  }
  for (CaseWorker* idle : std::vector<CaseWorker*>(idle_workers_))
    retire(idle);
  for (const std::shared_ptr<CaseWorker>& busy : workers_)
    ::pthread_detach(busy->thread);
  ::pthread_attr_destroy(&attributes_);
  ::pthread_attr_destroy(&own_stack_attributes_);
}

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
  if (shared.settings.reuse_threads)
    return hand_to_worker(std::move(job));
  job->self = job;
  job->owner = shared_;
  CaseStack* stack = take_stack();
  const pthread_attr_t* attributes = stack != nullptr ? &own_stack_attributes_ : &attributes_;
  job->stack = stack;
  job->stack_layout = stack != nullptr ? *stack : CaseStack{};
  pthread_t thread{};
  const int error = spawn_(&thread, attributes, &case_thread_main, job.get());
  if (error == 0)
    return CaseThread{thread, std::move(job)};
  job->self.reset();
  job->owner.reset();
  job->stack = nullptr;
  if (stack != nullptr)
    stacks_.give_back(stack);
  return run_here_after_refusal(*job, error);
}

std::optional<CaseThread> CaseLauncher::hand_to_worker(std::shared_ptr<CaseJob> job) {
  CaseWorker* worker = nullptr;
  if (idle_workers_.empty()) {
    if (const int error = start_worker(worker); error != 0)
      return run_here_after_refusal(*job, error);
  } else {
    worker = idle_workers_.back();
    idle_workers_.pop_back();
  }
  {
    std::lock_guard guard(worker->mutex);
    worker->job = job;
  }
  worker->changed.notify_all();
  return CaseThread{worker->thread, std::move(job), worker};
}

std::optional<CaseThread> CaseLauncher::run_here_after_refusal(const CaseJob& job, int error) {
  Shared& shared = *shared_;
  if (error == EAGAIN) {
    shared.queue.push({job.id, run_case_with(job.desc, shared.settings, job.capture.get())});
    return std::nullopt;
  }
  abort_process("failed to spawn thread to run test: " +
                detail::error_code_debug(error, std::generic_category().message(error)));
}

CaseStack* CaseLauncher::take_stack() {
  CaseStack* stack = stacks_.take();
  if (stack != nullptr &&
      ::pthread_attr_setstack(&own_stack_attributes_, stack->stack, stack->stack_size) != 0) {
    stacks_.give_back(stack);
    return nullptr;
  }
  return stack;
}

int CaseLauncher::start_worker(CaseWorker*& started) {
  auto worker = std::make_shared<CaseWorker>();
  CaseStack* stack = take_stack();
  const pthread_attr_t* attributes = stack != nullptr ? &own_stack_attributes_ : &attributes_;
  worker->stack = stack;
  worker->stack_layout = stack != nullptr ? *stack : CaseStack{};
  worker->self = worker;
  worker->owner = shared_;
  const int error = spawn_(&worker->thread, attributes, &worker_main, worker.get());
  if (error != 0) {
    worker->self.reset();
    worker->owner.reset();
    if (stack != nullptr)
      stacks_.give_back(stack);
    return error;
  }
  started = worker.get();
  workers_.push_back(std::move(worker));
  return 0;
}

// Joins a worker whose thread has ended or been told to stop, and forgets it.
void CaseLauncher::retire(CaseWorker* worker) {
  ::pthread_join(worker->thread, nullptr);
  if (worker->stack != nullptr)
    stacks_.give_back(worker->stack);
  std::erase_if(workers_, [worker](const std::shared_ptr<CaseWorker>& kept) { return kept.get() == worker; });
}

void CaseLauncher::join(const CaseThread& started) {
  if (CaseWorker* worker = started.worker) {
    bool ended = false;
    {
      std::unique_lock lock(worker->mutex);
      worker->changed.wait(lock, [worker] { return worker->job == nullptr; });
      ended = worker->ended;
    }
    if (ended) {
      retire(worker);  // a case ended the thread: the next case gets a new worker
    } else {
      idle_workers_.push_back(worker);
    }
  } else {
    ::pthread_join(started.thread, nullptr);
  }
  if (started.job->stack != nullptr) {
    stacks_.give_back(started.job->stack);
    started.job->stack = nullptr;
  }
}

void CaseLauncher::abandon(const CaseThread& started) {
  // A worker is told to stop, and detached, when the launcher goes.
  if (started.worker == nullptr)
    ::pthread_detach(started.thread);
}

}  // namespace check_harness
