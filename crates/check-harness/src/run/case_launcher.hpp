// Running one case: the ignored shortcut, a thread of its own (or the calling
// thread when the system has no thread to spare), capture, timing and the
// outcome. Reused workers (run/worker_pool.hpp) run each case as a case
// thread does, through run_job.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "cli/options.hpp"
#include "crash/crash_signals.hpp"
#include "report/events.hpp"
#include "run/completion_queue.hpp"
#include "threads/case_stacks.hpp"
#include "threads/case_thread_attributes.hpp"

namespace check_harness {

class CaptureBuffer;

// pthread_create's signature, so that tests can refuse threads on demand.
using SpawnFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct CaseSettings {
  bool capture = true;
  bool run_tests = true;  // off: every case but the benchmarks completes as ignored
  std::optional<TimeOptions> time_options;
  // --bench: benchmarks are measured; otherwise each runs its body once.
  bool measure_benchmarks = false;
  // Cases run on workers started once and kept for case after case
  // (run/worker_pool.hpp), instead of on a new thread each
  // (VORN_CHECK_REUSE_THREADS; the harness's entry decides the default).
  bool reuse_threads = false;
};

// Calls the case's runner on the current thread, named after the case and with
// its own capture when capture is on, and judges the outcome.
CompletedCase run_case_here(const CheckCase& desc, const CaseSettings& settings);

inline constexpr std::size_t kCaseStackSize = std::size_t{2} << 20;

struct CaseJob;

// A case started on a thread of its own; joined or abandoned through the
// launcher that started it.
struct CaseThread {
  pthread_t thread;
  std::shared_ptr<CaseJob> job;
};

class CaseLauncher {
 public:
  CaseLauncher(CaseSettings settings, SpawnFunction spawn);
  CaseLauncher(const CaseLauncher&) = delete;
  CaseLauncher& operator=(const CaseLauncher&) = delete;

  // Completes an ignored case at once, starts any other on a new thread, or
  // runs it here when the spawn reports EAGAIN; its completion arrives on
  // queue() in every case. Returns the thread when one was started; the
  // caller joins or abandons it after its completion. Any other spawn error
  // ends the process.
  std::optional<CaseThread> launch(std::size_t id, const CheckCase& desc);

  // Waits for the thread's end and takes back its stack for the next launch.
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
  CaseThreadAttributes attributes_;

  // A spawn refused with EAGAIN runs the case here; any other error ends the process.
  std::optional<CaseThread> run_here_after_refusal(const CaseJob& job, int error);
};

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

// Runs `job` on the calling thread as a case thread does: named after the
// case, its output into the job's capture, its completion delivered to
// `queue` (also when the case ends the thread). Returns whether it failed.
bool run_job(CaseJob& job, const CaseSettings& settings, CompletionQueue& queue);

// The result of a case that is not run.
CompletedCase ignored_completion(const CheckCase& desc);

// A case thread's crash set-up on a piece of the stack pool, or made afresh
// when the thread runs on a stack of the system's (layout.stack null).
void make_crash_ready(std::optional<CrashReadyThread>& crash_ready, const CaseStack& layout);

// "failed to spawn thread to run test: {error}", and the process ends.
[[noreturn]] void end_for_spawn_error(int error);

}  // namespace check_harness
