// A case that asks the process to end (exit or quick_exit, on its own thread
// or on one it started) while the run waits for it. The harness defines both
// calls: on a thread of a running case the case fails with the status it
// asked for and its captured output, the calling thread waits for good, and
// the run goes on to its report, whose status is then the failure's. Calls
// outside every case, and every call with VORN_CHECK_NO_INTERPOSE set, go on
// to the C library. _Exit and _exit are not caught: they end the process at
// once, as they promise to.
#pragma once

#include <string>

namespace check_harness {

// The running case as the exit path sees it.
class EarlyEnding {
 public:
  // Fails the case with `reason` unless its completion went out already;
  // returns whether this call delivered it. Any thread may call it, once
  // the case is registered and until its scope ends.
  virtual bool end_early(const std::string& reason) = 0;

 protected:
  EarlyEnding() = default;
  ~EarlyEnding() = default;
  EarlyEnding(const EarlyEnding&) = default;
  EarlyEnding& operator=(const EarlyEnding&) = default;
};

// Makes `ending` the case that threads named `case_name` (the case's static
// text, which its helper threads inherit) belong to, for the scope's life.
class RunningCaseScope {
 public:
  RunningCaseScope(const char* case_name, EarlyEnding& ending);
  ~RunningCaseScope();
  RunningCaseScope(const RunningCaseScope&) = delete;
  RunningCaseScope& operator=(const RunningCaseScope&) = delete;

 private:
  EarlyEnding* ending_;
};

// A run in progress, on the calling thread. A thread of a case that ended already which calls exit
// meanwhile fails the run (exit_after_case_end) rather than ending the
// process with the status it asked for.
class RunInProgressScope {
 public:
  RunInProgressScope();
  ~RunInProgressScope();
  RunInProgressScope(const RunInProgressScope&) = delete;
  RunInProgressScope& operator=(const RunInProgressScope&) = delete;
};

bool exit_after_case_end();

}  // namespace check_harness
