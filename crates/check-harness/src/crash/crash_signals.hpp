// Crash reports for fatal signals: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
// The dying thread's captured output is written (see crash_output.hpp), then
// a report naming the thread and the signal goes to standard error, then the
// signal takes its default action, so the exit status and any core dump are
// what the system would have given.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "crash/signal_stack.hpp"
#include "crash/stack_guard.hpp"

namespace check_harness {

// Once, at start-up on the main thread, before any case runs, so that a case
// that installs its own handler later keeps it. A signal that already has a
// handler (the program's own, or a sanitizer runtime's) is left to it; one
// that is ignored stays ignored for signals sent to the process, and only a
// fault the kernel raises for it, which ends the process all the same, is
// reported. SIGABRT when ignored is left alone entirely: abort() ends the
// process regardless, and its signal cannot be told from a raise(). Also
// prepares the main thread as CrashReadyThread does, for good.
void install_crash_handlers();

// What a thread needs to report its own crash, held for the thread's
// lifetime: an alternate signal stack to run the handler on when the thread's
// own stack is exhausted, and the guard region that tells an overflow apart.
class CrashReadyThread {
 public:
  CrashReadyThread() = default;
  // On a stack the harness made, whose signal stack and guard are known.
  CrashReadyThread(void* signal_stack, std::size_t signal_stack_size, std::uintptr_t guard_low,
                   std::uintptr_t guard_high)
      : stack_(signal_stack, signal_stack_size), guard_(guard_low, guard_high) {}
  CrashReadyThread(const CrashReadyThread&) = delete;
  CrashReadyThread& operator=(const CrashReadyThread&) = delete;

 private:
  AlternateSignalStack stack_;
  StackGuardScope guard_;
};

// The signal set-up of the current thread that its crash report relies on:
// its alternate signal stack and its signal mask. A reused worker takes it
// once its crash set-up is made and puts it back before each case, so that
// each case starts as it would on a new thread, and one that turned off its
// signal stack or blocked a fatal signal cannot blind the report of the next.
// Signal dispositions are the process's, shared by every thread, and not
// part of it.
class ThreadSignalSetUp {
 public:
  static ThreadSignalSetUp current();
  // Puts the set-up back only when the thread may have changed it since it
  // was taken or last put back (crash/signal_set_up_watch.hpp): no system
  // call for a case that touched neither.
  void restore_if_changed() const;
  // Two system calls, whatever changed: reading either costs as much as
  // setting it.
  void restore() const;

 private:
  stack_t stack_{};
  sigset_t mask_{};
  bool has_stack_ = false;
};

}  // namespace check_harness
