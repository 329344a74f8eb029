#include "crash/crash_signals.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "crash/crash_output.hpp"
#include "crash/report_catch_up.hpp"
#include "crash/signal_safe_writer.hpp"
#include "crash/signal_set_up_watch.hpp"
#include "crash/thread_identity.hpp"

namespace check_harness {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Holds an object for the rest of the process in the variable's own storage.
// Heap objects kept in static pointers that nothing reads would do the same
// until an optimiser drops the pointers; a leak checker then reports them.
template <class T>
union NeverDestroyed {
  NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;
  T value;
};

// Written once before the handlers are installed, read only by them.
bool ignored_at_start[NSIG] = {};

std::string_view signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "an unexpected signal";
  }
}

std::string_view signal_description(int signal, int code) {
  switch (signal) {
    case SIGSEGV:
      return "segmentation fault";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      if (code == FPE_INTDIV)
        return "integer divide by zero";
      if (code == FPE_INTOVF)
        return "integer overflow";
      return "arithmetic exception";
    case SIGILL:
      return "illegal instruction";
    case SIGABRT:
      return "aborted";
    default:
      return "unexpected";
  }
}

// A kernel-raised fault repeats at the same instruction once the handler
// returns; a signal sent with kill(), raise() or abort() does not.
bool raised_by_kernel(int signal, const siginfo_t& info) {
  return info.si_code > 0 && signal != SIGABRT;
}

bool is_memory_fault(int signal, const siginfo_t& info) {
  return (signal == SIGSEGV || signal == SIGBUS) && raised_by_kernel(signal, info);
}

// "0x" and lower-case hexadecimal digits, formatted at the end of `buffer`.
std::string_view hex_text(std::uintptr_t value, std::span<char> buffer) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t start = buffer.size();
  do {
    buffer[--start] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  buffer[--start] = 'x';
  buffer[--start] = '0';
  return std::string_view(buffer.data() + start, buffer.size() - start);
}

// The runtime's report, one line:
//   thread '{thread}' failed with signal {SIG} ({description})[ at address 0x{address}]
//   thread '{thread}' has overflowed its stack (signal SIGSEGV at address 0x{address})
void put_report(SignalSafeWriter& report, int signal, const siginfo_t& info) {
  const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
  char hex_buffer[2 + 2 * sizeof address];
  const std::string_view hex = hex_text(address, hex_buffer);

  report.put("thread '");
  report.put(current_thread_name());
  if (is_memory_fault(signal, info) && in_stack_guard(address)) {
    report.put("' has overflowed its stack (signal ");
    report.put(signal_name(signal));
    report.put(" at address ");
    report.put(hex);
    report.put(")\n");
    return;
  }
  report.put("' failed with signal ");
  report.put(signal_name(signal));
  report.put(" (");
  report.put(signal_description(signal, info.si_code));
  report.put(")");
  if (is_memory_fault(signal, info)) {
    report.put(" at address ");
    report.put(hex);
  }
  report.put("\n");
}

// Another thread reports the end of the process; this one waits to be taken
// down with it rather than ending the process before that report is out.
[[noreturn]] void wait_for_the_end() {
  while (true) {
    timespec second{1, 0};
    ::nanosleep(&second, nullptr);
  }
}

void end_with_default_action(int signal, const siginfo_t& info) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  // Blocked while this handler runs, the raised signal is delivered as it
  // returns; a kernel fault needs no help and happens again instead, which
  // keeps the faulting state for a core dump.
  if (!raised_by_kernel(signal, info))
    ::raise(signal);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (ignored_at_start[signal] && !raised_by_kernel(signal, *info)) {
    errno = saved_errno;
    return;
  }
  if (claim_crash_report() == CrashClaim::Other)
    wait_for_the_end();
  let_report_catch_up();

  const CapturedOutput captured = write_dying_thread_output();
  {
    char error_buffer[1024];
    SignalSafeWriter err(STDERR_FILENO, error_buffer);
    put_report(err, signal, *info);
    if (captured == CapturedOutput::Unreadable)
      err.put("note: the captured output is not shown: its buffer was locked when the thread failed\n");
  }
  end_with_default_action(signal, *info);
  errno = saved_errno;
}

}  // namespace

void install_crash_handlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  prepare_signal_set_up_watch();

  // Never destroyed: the main thread may crash in a static destructor too.
  static NeverDestroyed<AlternateSignalStack> main_thread_stack;
  static NeverDestroyed<StackGuardScope> main_thread_guard;

  struct sigaction crash_action {};
  crash_action.sa_sigaction = &on_fatal_signal;
  crash_action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A second fault while the report is written finds its signal blocked, and
  // the kernel then ends the process at once instead of recursing.
  sigemptyset(&crash_action.sa_mask);
  for (int signal : kFatalSignals)
    sigaddset(&crash_action.sa_mask, signal);

  for (int signal : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0)
      continue;
    const bool has_handler = (current.sa_flags & SA_SIGINFO) != 0 ||
                             (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (has_handler)
      continue;
    const bool ignored = current.sa_handler == SIG_IGN;
    if (ignored && signal == SIGABRT)
      continue;
    ignored_at_start[signal] = ignored;
    set_own_signal_action(signal, &crash_action, nullptr);
  }
}

ThreadSignalSetUp ThreadSignalSetUp::current() {
  ThreadSignalSetUp set_up;
  set_up.has_stack_ = ::sigaltstack(nullptr, &set_up.stack_) == 0;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &set_up.mask_);
  forget_signal_set_up_changes();
  return set_up;
}

void ThreadSignalSetUp::restore_if_changed() const {
  if (signal_set_up_may_have_changed())
    restore();
}

void ThreadSignalSetUp::restore() const {
  if (has_stack_) {
    stack_t wanted = stack_;
    // SS_ONSTACK only reports where the thread runs; it is not a setting.
    wanted.ss_flags &= SS_DISABLE;
    ::sigaltstack(&wanted, nullptr);
  }
  ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  forget_signal_set_up_changes();
}

}  // namespace check_harness
