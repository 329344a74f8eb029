// Reused workers: at most the concurrency of threads, started once (the first
// with the run, the others only once the run shows it needs them), each
// claiming the next case from a shared index and running case after case
// under that case's name, capture, crash set-up and time limits. A case costs
// its worker no round trip through the main thread: completions wait in the
// queue, and a worker wakes the main thread only when a batch is full, when it
// finds no case left, when a case failed under fail fast, or when a case ended
// its thread. Otherwise the main thread sleeps until a deadline of its own.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "report/events.hpp"
#include "run/case_launcher.hpp"
#include "run/completion_queue.hpp"
#include "threads/case_stacks.hpp"
#include "threads/case_thread_attributes.hpp"

namespace check_harness {

// A case a worker runs now, and when it claimed it.
struct RunningCase {
  std::size_t id = 0;
  std::chrono::steady_clock::time_point since;
};

class WorkerPool {
 public:
  WorkerPool(std::vector<CheckCase> cases, std::size_t concurrency, CaseSettings settings, bool fail_fast,
             SpawnFunction spawn);
  // No case is claimed any more; workers still running one (a run abandoned
  // by fail fast, or unwinding) finish it on their own.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  const std::vector<CheckCase>& cases() const;
  // What the main thread sleeps on in wait(), for a crash handler to ring.
  int doorbell_fd() const;

  // Starts workers until the concurrency is alive or no case is left to
  // claim; beyond the first, only once the run shows it needs them (see
  // next_staffing). When the system lacks a thread (EAGAIN), runs the next
  // case here instead, and tries again at the next call; any other spawn
  // error ends the process.
  void staff();

  // When staff() next looks whether the run needs more workers, while fewer
  // than the concurrency are alive and cases are left to claim; the
  // time_point's max when it will not. The main thread wakes by then.
  std::chrono::steady_clock::time_point next_staffing() const;

  // Waits for news (see above) until `deadline`, and takes every completion
  // waiting, in arrival order. Joins the workers that ended.
  void wait(std::chrono::steady_clock::time_point deadline, std::vector<Completion>& taken);

  // How many cases have been claimed: every case below this index started.
  std::size_t claimed() const;

  // The main thread has reported the start of the first `count` cases. With
  // capture off, a worker waits for its case's start to be reported before it
  // runs the case, whose output goes straight out.
  void started_reported(std::size_t count);

  // The cases running now.
  void running(std::vector<RunningCase>& out) const;

  // Joins every worker, once every case has completed.
  void join_all();

  // The case `id` ended early on a thread that never returns (it asked the
  // process to exit): its worker is let go instead of joined, and a new one
  // takes its place at the next staff().
  void let_go(std::size_t id);

  struct Shared;

 private:
  struct Worker {
    bool alive = false;  // started and not yet joined
    pthread_t thread{};
    CaseStack* stack = nullptr;  // the pool's piece it runs on, or null
  };

  void start_worker(std::size_t slot);
  void run_next_here();
  void join(std::size_t slot);
  bool more_workers_allowed();
  std::size_t alive_workers() const;

  // Held by every worker too: a worker the run abandoned still claims from,
  // and delivers into, live state after the pool is gone.
  std::shared_ptr<Shared> shared_;
  SpawnFunction spawn_;
  std::size_t wanted_;     // workers to keep alive: the concurrency, at most one per case
  std::size_t taken_ = 0;  // completions handed out by wait()
  // Until the run shows it needs more workers (worker_pool.cpp), one runs the
  // cases; the main thread looks at its pace every few milliseconds.
  std::optional<std::chrono::steady_clock::time_point> first_started_;
  std::chrono::steady_clock::time_point last_look_;
  std::chrono::steady_clock::time_point next_look_;
  std::size_t taken_at_look_ = 0;
  bool looked_ = false;
  bool ramped_up_ = false;
  CaseThreadAttributes attributes_;
  std::vector<Worker> workers_;
};

}  // namespace check_harness
