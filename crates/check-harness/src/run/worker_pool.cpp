#include "run/worker_pool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "capture/capture.hpp"
#include "check_harness/case_traits.hpp"
#include "crash/crash_signals.hpp"
#include "run/doorbell.hpp"
#include "run/speed_devices.hpp"

namespace check_harness {

namespace {

// Completions that wait before a worker wakes the main thread: enough that
// 10,000 empty cases cost it a few dozen wake-ups, few enough that the
// waiting results stay small.
constexpr std::size_t kBatch = 256;

// A worker costs its thread, its stack and a malloc arena whose pages are
// all fresh, and with two workers on two CPUs every unmapping interrupts the
// other: 1 to 2 ms of CPU here, a fifth of a whole run of a suite of small
// cases. So one worker starts with the run, and the others only once the run
// shows it needs them: the main thread looks every kLookEvery, and starts them
// when the last look saw no case finish (one runs long, and the others wait
// behind it) or when the cases left, at the pace since the last look, would
// keep one worker busy for kWorthAWorker or more. The first look only sets
// where the pace is measured from: a run's first cases pay the process's
// first uses (the unwinder's tables, the locale, the code's pages) and run
// slower than the rest (docs/performance.md, "Small suites: start-up and the
// second worker").
constexpr std::chrono::milliseconds kLookEvery{2};
constexpr std::chrono::milliseconds kWorthAWorker{4};

std::size_t batch_size() {
  return device_on(SpeedDevice::CompletionBatches) ? kBatch : 1;
}

std::int64_t ticks(std::chrono::steady_clock::time_point when) {
  return when.time_since_epoch().count();
}

}  // namespace

// What a worker shares with the main thread.
struct WorkerPool::Shared {
  Shared(std::vector<CheckCase> all_cases, std::size_t slots, CaseSettings case_settings,
         bool stop_on_failure)
      : cases(std::move(all_cases)),
        settings(std::move(case_settings)),
        fail_fast(stop_on_failure),
        // What a case prints goes straight out when nothing captures it, and
        // the report of its start must come first.
        start_reported_first(!settings.capture || !device_on(SpeedDevice::ClaimIndex)),
        any_exclusive(
            std::any_of(cases.begin(), cases.end(), [](const CheckCase& one) { return one.exclusive; })),
        slots(std::make_unique<Slot[]>(slots)) {}

  // What the main thread reads of a worker while it runs.
  struct Slot {
    std::atomic<std::size_t> running{0};  // the case's index plus one; 0 between cases
    std::atomic<std::int64_t> since{0};   // when it claimed that case
    std::atomic<bool> ended{false};       // the thread left its loop, or a case ended it
  };

  const std::vector<CheckCase> cases;
  const CaseSettings settings;
  const bool fail_fast;
  const bool start_reported_first;
  // A case that must run alone holds the gate for itself; every other case
  // shares it. Taken only when the run has such a case.
  const bool any_exclusive;
  std::shared_mutex exclusive_gate;
  std::atomic<std::size_t> next{0};       // the next case to claim
  std::atomic<std::size_t> announced{0};  // cases whose start the main thread has reported
  std::atomic<bool> stop{false};          // claim nothing more
  CompletionQueue queue;
  Doorbell doorbell;  // the main thread's sleep
  std::unique_ptr<Slot[]> slots;
};

namespace {

struct WorkerStart {
  std::shared_ptr<WorkerPool::Shared> shared;
  std::size_t slot = 0;
  CaseStack layout;  // a copy: an abandoned worker may outlive the pool's pieces
};

// Marks the worker ended and wakes the main thread, however the thread ends:
// its loop left, or a case ending the thread (the unwinding runs this).
class WorkerEnd {
 public:
  WorkerEnd(WorkerPool::Shared::Slot& slot, const Doorbell& doorbell) : slot_(slot), doorbell_(doorbell) {}
  ~WorkerEnd() {
    slot_.running.store(0, std::memory_order_relaxed);
    slot_.ended.store(true, std::memory_order_release);
    doorbell_.ring();
  }
  WorkerEnd(const WorkerEnd&) = delete;
  WorkerEnd& operator=(const WorkerEnd&) = delete;

 private:
  WorkerPool::Shared::Slot& slot_;
  const Doorbell& doorbell_;
};

bool runs(const CheckCase& desc, const CaseSettings& settings) {
  return !desc.ignore && (settings.run_tests || is_benchmark(desc));
}

// Runs the claimed case `job.id` on this thread and leaves its completion in
// the queue, ringing the main thread when it should look.
void run_claimed(WorkerPool::Shared& shared, CaseJob& job) {
  const CaseSettings& settings = shared.settings;
  job.desc = shared.cases[job.id];
  bool failed = false;
  if (runs(job.desc, settings)) {
    // A helper thread of the case before may still hold the buffer, and
    // print into it: the case then gets a buffer of its own.
    if (settings.capture &&
        (job.capture == nullptr || job.capture.use_count() > 1 || !device_on(SpeedDevice::KeptCaptureBuffer)))
      job.capture = std::make_shared<CaptureBuffer>();
    if (!shared.any_exclusive) {
      failed = run_job(job, settings, shared.queue);
    } else if (job.desc.exclusive) {
      const std::unique_lock alone(shared.exclusive_gate);
      failed = run_job(job, settings, shared.queue);
    } else {
      const std::shared_lock beside_others(shared.exclusive_gate);
      failed = run_job(job, settings, shared.queue);
    }
  } else {
    shared.queue.push({job.id, ignored_completion(job.desc)});
  }
  const bool stops = failed && shared.fail_fast;
  if (stops)
    shared.stop.store(true, std::memory_order_relaxed);
  if (stops || shared.queue.size() >= batch_size())
    shared.doorbell.ring();
}

void* worker_main(void* raw_start) {
  const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(raw_start));
  // Destroyed last: when the run abandoned this worker, it may be the last owner.
  const std::shared_ptr<WorkerPool::Shared> shared = std::move(start->shared);
  WorkerPool::Shared::Slot& slot = shared->slots[start->slot];
  std::optional<CrashReadyThread> crash_ready;
  make_crash_ready(crash_ready, start->layout);
  const ThreadSignalSetUp signal_set_up = ThreadSignalSetUp::current();
  const WorkerEnd end(slot, shared->doorbell);
  CaseJob job;  // kept from case to case, with its capture buffer
  bool first = true;
  while (!shared->stop.load(std::memory_order_relaxed)) {
    const std::size_t id = shared->next.fetch_add(1, std::memory_order_relaxed);
    if (id >= shared->cases.size())
      break;
    slot.since.store(ticks(std::chrono::steady_clock::now()), std::memory_order_relaxed);
    slot.running.store(id + 1, std::memory_order_release);
    if (shared->start_reported_first) {
      shared->doorbell.ring();
      for (std::size_t seen = shared->announced.load(); seen <= id; seen = shared->announced.load())
        shared->announced.wait(seen);
      if (shared->stop.load(std::memory_order_relaxed))
        break;  // the run ended (fail fast) before it reported this start
    }
    // The thread's own set-up is in place for the first case.
    if (!first && device_on(SpeedDevice::SignalSetUpRestore)) {
      if (device_on(SpeedDevice::SignalSetUpWatch))
        signal_set_up.restore_if_changed();
      else
        signal_set_up.restore();
    }
    first = false;
    job.id = id;
    run_claimed(*shared, job);
    slot.running.store(0, std::memory_order_relaxed);
  }
  return nullptr;
}

}  // namespace

WorkerPool::WorkerPool(std::vector<CheckCase> cases, std::size_t concurrency, CaseSettings settings,
                       bool fail_fast, SpawnFunction spawn)
    : spawn_(spawn),
      wanted_(std::max<std::size_t>(1, std::min(concurrency, cases.size()))),
      attributes_(kCaseStackSize),
      workers_(wanted_) {
  shared_ = std::make_shared<Shared>(std::move(cases), wanted_, std::move(settings), fail_fast);
}

WorkerPool::~WorkerPool() {
  shared_->stop.store(true, std::memory_order_relaxed);
  // A worker waiting for its case's start line waits no more.
  shared_->announced.store(shared_->cases.size());
  shared_->announced.notify_all();
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    Worker& worker = workers_[slot];
    if (!worker.alive)
      continue;
    if (shared_->slots[slot].ended.load(std::memory_order_acquire)) {
      join(slot);
    } else {
      ::pthread_detach(worker.thread);  // its stack stays mapped: the pool keeps pieces still out
    }
  }
}

int WorkerPool::doorbell_fd() const {
  return shared_->doorbell.fd();
}

const std::vector<CheckCase>& WorkerPool::cases() const {
  return shared_->cases;
}

std::size_t WorkerPool::claimed() const {
  return std::min(shared_->next.load(std::memory_order_relaxed), shared_->cases.size());
}

void WorkerPool::started_reported(std::size_t count) {
  if (!shared_->start_reported_first)
    return;
  shared_->announced.store(count);
  shared_->announced.notify_all();
}

void WorkerPool::running(std::vector<RunningCase>& out) const {
  out.clear();
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    const Shared::Slot& state = shared_->slots[slot];
    const std::size_t running = state.running.load(std::memory_order_acquire);
    if (running == 0)
      continue;
    // Read after the case: a newer time than the case's own only delays its warning.
    const std::chrono::steady_clock::duration since(state.since.load(std::memory_order_relaxed));
    out.push_back({running - 1, std::chrono::steady_clock::time_point(since)});
  }
}

void WorkerPool::staff() {
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    if (workers_[slot].alive)
      continue;
    if (shared_->stop.load(std::memory_order_relaxed) || claimed() >= shared_->cases.size())
      return;
    if (alive_workers() > 0 && !more_workers_allowed())
      return;
    start_worker(slot);
    if (!workers_[slot].alive)
      return;  // refused for lack of resources; the next case ran here
  }
}

bool WorkerPool::more_workers_allowed() {
  if (ramped_up_ || !device_on(SpeedDevice::LazyWorkers))
    return ramped_up_ = true;
  const auto now = std::chrono::steady_clock::now();
  if (!first_started_ || now < next_look_)
    return false;
  const std::size_t finished = taken_ - taken_at_look_;
  const auto waited = now - last_look_;
  const bool first_look = !looked_;
  looked_ = true;
  last_look_ = now;
  next_look_ = now + kLookEvery;
  taken_at_look_ = taken_;
  if (first_look)
    return false;
  const std::size_t left = shared_->cases.size() - claimed();
  ramped_up_ = finished == 0 || waited * static_cast<std::int64_t>(left) >=
                                    kWorthAWorker * static_cast<std::int64_t>(finished);
  return ramped_up_;
}

std::size_t WorkerPool::alive_workers() const {
  return static_cast<std::size_t>(
      std::count_if(workers_.begin(), workers_.end(), [](const Worker& worker) { return worker.alive; }));
}

std::chrono::steady_clock::time_point WorkerPool::next_staffing() const {
  if (ramped_up_ || !first_started_ || alive_workers() >= wanted_ ||
      shared_->stop.load(std::memory_order_relaxed) || claimed() >= shared_->cases.size())
    return std::chrono::steady_clock::time_point::max();
  return next_look_;
}

void WorkerPool::start_worker(std::size_t slot) {
  Worker& worker = workers_[slot];
  shared_->slots[slot].ended.store(false, std::memory_order_relaxed);
  CaseStack* stack = nullptr;
  const pthread_attr_t* attributes = attributes_.next(stack);
  auto start =
      std::make_unique<WorkerStart>(WorkerStart{shared_, slot, stack != nullptr ? *stack : CaseStack{}});
  const int error = spawn_(&worker.thread, attributes, &worker_main, start.get());
  if (error == 0) {
    static_cast<void>(start.release());  // the worker owns it now
    worker.alive = true;
    worker.stack = stack;
    if (!first_started_) {
      first_started_ = last_look_ = std::chrono::steady_clock::now();
      next_look_ = *first_started_ + kLookEvery;
    }
    return;
  }
  attributes_.give_back(stack);
  if (error != EAGAIN)
    end_for_spawn_error(error);
  // As with a thread per case: a case the system has no thread for runs here.
  run_next_here();
}

// The main thread's crash set-up is made for good at start-up.
void WorkerPool::run_next_here() {
  Shared& shared = *shared_;
  const std::size_t id = shared.next.fetch_add(1, std::memory_order_relaxed);
  if (id >= shared.cases.size())
    return;
  const CheckCase& desc = shared.cases[id];
  CompletedCase done = ignored_completion(desc);
  if (runs(desc, shared.settings))
    done = run_case_here(desc, shared.settings);
  if (shared.fail_fast && is_failure(done.result.outcome))
    shared.stop.store(true, std::memory_order_relaxed);
  shared.queue.push({id, std::move(done)});
  shared.doorbell.ring();
}

void WorkerPool::wait(std::chrono::steady_clock::time_point deadline, std::vector<Completion>& taken) {
  if (device_on(SpeedDevice::Doorbell)) {
    shared_->doorbell.wait_until(deadline);
    shared_->queue.take_all(taken);
  } else {
    shared_->queue.wait_all_until(deadline, taken);
  }
  taken_ += taken.size();
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    if (workers_[slot].alive && shared_->slots[slot].ended.load(std::memory_order_acquire))
      join(slot);
  }
}

void WorkerPool::join(std::size_t slot) {
  Worker& worker = workers_[slot];
  ::pthread_join(worker.thread, nullptr);
  worker.alive = false;
  attributes_.give_back(worker.stack);
  worker.stack = nullptr;
}

void WorkerPool::let_go(std::size_t id) {
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    Worker& worker = workers_[slot];
    if (!worker.alive || shared_->slots[slot].running.load(std::memory_order_acquire) != id + 1)
      continue;
    ::pthread_detach(worker.thread);
    worker.alive = false;
    worker.stack = nullptr;  // stays in use by the waiting thread: never handed out again
    return;
  }
}

void WorkerPool::join_all() {
  shared_->stop.store(true, std::memory_order_relaxed);
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    if (workers_[slot].alive)
      join(slot);
  }
}

}  // namespace check_harness
