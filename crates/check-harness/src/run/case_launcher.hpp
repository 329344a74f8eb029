// Running one case: the ignored shortcut, a thread of its own (or the calling
// thread when the system has no thread to spare), capture, timing and the
// outcome.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "cli/options.hpp"
#include "report/events.hpp"
#include "run/completion_queue.hpp"
#include "threads/case_stacks.hpp"

namespace check_harness {

// pthread_create's signature, so that tests can refuse threads on demand.
using SpawnFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct CaseSettings {
  bool capture = true;
  bool run_tests = true;  // off: every case but the benchmarks completes as ignored
  std::optional<TimeOptions> time_options;
  // --bench: benchmarks are measured; otherwise each runs its body once.
  bool measure_benchmarks = false;
  // Cases run on workers started once and kept for case after case, instead
  // of on a new thread each (VORN_CHECK_REUSE_THREADS).
  bool reuse_threads = false;
};

// Calls the case's runner on the current thread, named after the case and with
// its own capture when capture is on, and judges the outcome.
CompletedCase run_case_here(const CheckCase& desc, const CaseSettings& settings);

inline constexpr std::size_t kCaseStackSize = std::size_t{2} << 20;

struct CaseJob;
struct CaseWorker;

// A case started on a thread of its own, or handed to a worker; joined or
// abandoned through the launcher that started it.
struct CaseThread {
  pthread_t thread;
  std::shared_ptr<CaseJob> job;
  CaseWorker* worker = nullptr;  // set when workers are reused
};

class CaseLauncher {
 public:
  CaseLauncher(CaseSettings settings, SpawnFunction spawn);
  ~CaseLauncher();
  CaseLauncher(const CaseLauncher&) = delete;
  CaseLauncher& operator=(const CaseLauncher&) = delete;

  // Completes an ignored case at once, starts any other on a new thread (or
  // hands it to an idle worker, starting one when none is idle), or runs it
  // here when the spawn reports EAGAIN; its completion arrives on queue() in
  // every case. Returns the thread when one was started; the caller joins or
  // abandons it after its completion. Any other spawn error ends the process.
  // A worker is started only when none is idle, and the caller joins before it
  // launches more than its concurrency, so there are never more workers.
  std::optional<CaseThread> launch(std::size_t id, const CheckCase& desc);

  // Waits for the thread's end (a worker's: the end of its case) and takes
  // back its job for the next launch.
  void join(const CaseThread& started);
  // Lets the thread finish on its own (fail fast, or a run unwinding).
  void abandon(const CaseThread& started);

  CompletionQueue& queue();

  struct Shared;

 private:
  // Held by every case thread too, so that a thread abandoned by a fail-fast
  // run can still deliver into a live queue after the launcher is gone.
  std::shared_ptr<Shared> shared_;
  SpawnFunction spawn_;
  pthread_attr_t attributes_;            // a stack of the system's, of the case size
  pthread_attr_t own_stack_attributes_;  // set to a piece of stacks_ at each launch
  CaseStackPool stacks_;
  // Every worker alive, and those of them without a case.
  std::vector<std::shared_ptr<CaseWorker>> workers_;
  std::vector<CaseWorker*> idle_workers_;

  // A piece of the pool, set on own_stack_attributes_; null when none could
  // be had, and the thread then gets a stack of the system's.
  CaseStack* take_stack();
  // Starts a worker on a stack of the pool (or of the system's); returns the
  // spawn's error, 0 when it started.
  int start_worker(CaseWorker*& started);
  void retire(CaseWorker* worker);
  std::optional<CaseThread> hand_to_worker(std::shared_ptr<CaseJob> job);
  // A spawn refused with EAGAIN runs the case here; any other error ends the process.
  std::optional<CaseThread> run_here_after_refusal(const CaseJob& job, int error);
};

}  // namespace check_harness
