#include "run/case_exit.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "crash/process_exit.hpp"
#include "crash/thread_identity.hpp"
#include "threads/thread_start_hook.hpp"

namespace check_harness {
namespace {

struct RunningCase {
  const char* name;
  EarlyEnding* ending;
};

// Every case running now. Held while a case's failure is delivered from the
// exit path, so that the case cannot unregister (and its state go) meanwhile.
// Never destroyed: a thread of a case that a fail-fast run abandoned may still
// leave its case while the process ends.
std::mutex& registry_mutex = *new std::mutex;
std::vector<RunningCase>& registry = *new std::vector<RunningCase>;
int runs_in_progress = 0;
pthread_t run_thread{};  // the thread that runs the run, which must never wait here
// The process that runs the run: a child a case forked (a death test) ends as
// the C library ends it, since no run of its own waits for its report. Read
// before the lock, which a thread of the parent may have held at the fork.
std::atomic<pid_t> run_process{0};
std::atomic<bool> exited_after_case_end{false};

using ExitFunction = void (*)(int);

ExitFunction next_definition(const char* name) {
  return reinterpret_cast<ExitFunction>(::dlsym(RTLD_NEXT, name));
}

[[noreturn]] void wait_for_good() {
  while (true)
    ::pause();
}

// Ends the calling thread's case, or the process when the thread belongs to
// no case of a run in progress.
[[noreturn]] void end_from(const char* call, int status, ExitFunction next) {
  const char* case_name = interposition_opted_out() ? nullptr : current_case_name();
  if (case_name != nullptr && run_process.load() == ::getpid()) {
    std::unique_lock lock(registry_mutex);
    if (runs_in_progress > 0 && ::pthread_equal(run_thread, ::pthread_self()) == 0) {
      const std::string reason = std::string("the case called ") + call + "(" + std::to_string(status) + ")";
      const auto running =
          std::find_if(registry.begin(), registry.end(),
                       [case_name](const RunningCase& entry) { return entry.name == case_name; });
      if (running == registry.end() || !running->ending->end_early(reason)) {
        exited_after_case_end.store(true);
        write_stderr("error: a thread of " + std::string(case_name) + " called " + call + "(" +
                     std::to_string(status) + ") after the case ended; the run fails\n");
      }
      lock.unlock();
      wait_for_good();
    }
  }
  if (next != nullptr)
    next(status);
  flush_standard_output();
  std::_Exit(status);
}

}  // namespace

RunningCaseScope::RunningCaseScope(const char* case_name, EarlyEnding& ending) : ending_(&ending) {
  std::lock_guard guard(registry_mutex);
  registry.push_back({case_name, &ending});
}

RunningCaseScope::~RunningCaseScope() {
  std::lock_guard guard(registry_mutex);
  const auto entry = std::find_if(registry.begin(), registry.end(),
                                  [this](const RunningCase& running) { return running.ending == ending_; });
  if (entry != registry.end())
    registry.erase(entry);
}

RunInProgressScope::RunInProgressScope() {
  std::lock_guard guard(registry_mutex);
  ++runs_in_progress;
  run_thread = ::pthread_self();
  run_process.store(::getpid());
}

RunInProgressScope::~RunInProgressScope() {
  std::lock_guard guard(registry_mutex);
  --runs_in_progress;
}

bool exit_after_case_end() {
  return exited_after_case_end.load();
}

}  // namespace check_harness

// The definitions for the whole program. Declared as the C library declares
// them, so that every caller reaches them; <cstdlib>'s declarations already
// say that they do not return, which clang wants said there alone.
extern "C" void exit(int status) noexcept {
  static const check_harness::ExitFunction next = check_harness::next_definition("exit");
  check_harness::end_from("exit", status, next);
}

extern "C" void quick_exit(int status) noexcept {
  static const check_harness::ExitFunction next = check_harness::next_definition("quick_exit");
  check_harness::end_from("quick_exit", status, next);
}
