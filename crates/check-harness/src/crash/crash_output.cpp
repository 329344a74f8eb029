#include "crash/crash_output.hpp"

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>

#include "capture/capture.hpp"
#include "crash/signal_safe_writer.hpp"
#include "report/output.hpp"

namespace check_harness {
namespace {

std::atomic<CrashOutputDestination> crash_output_destination{CrashOutputDestination::StandardOutput};
std::atomic<pid_t> reporting_thread{0};
std::atomic<bool> output_written{false};

// Only the thread that won claim_crash_report writes with it; large, so that
// most outputs go out in one write(2).
char output_buffer[std::size_t{1} << 20];

// The main thread holds the report lock only while it writes a report line to
// the descriptor, which takes microseconds unless the reader has stopped
// reading. Trying again for a short while lets such a line end whole; the lock
// is never blocked on, so a holder that does not come back (a full pipe, or a
// thread stopped for good) costs this bounded wait and no more. A lock held by
// the dying thread itself is taken at once: it is recursive.
constexpr int kReportLockTries = 200;
constexpr long kReportLockPauseNanoseconds = 1'000'000;

void take_report_lock_if_it_comes() {
  std::recursive_mutex& lock = report_lock();
  for (int attempt = 0; attempt < kReportLockTries; ++attempt) {
    if (lock.try_lock())
      return;  // kept until the process ends: no report line may follow
    timespec pause{0, kReportLockPauseNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

void set_crash_output_destination(CrashOutputDestination destination) {
  crash_output_destination.store(destination);
}

int crash_output_fd() {
  return crash_output_destination.load() == CrashOutputDestination::StandardError ? STDERR_FILENO
                                                                                  : STDOUT_FILENO;
}

CrashClaim claim_crash_report() {
  const pid_t self = ::gettid();
  pid_t holder = 0;
  if (reporting_thread.compare_exchange_strong(holder, self))
    return CrashClaim::First;
  return holder == self ? CrashClaim::AlreadyMine : CrashClaim::Other;
}

CapturedOutput write_dying_thread_output() {
  if (output_written.exchange(true))
    return CapturedOutput::Written;
  take_report_lock_if_it_comes();
  const CaptureBuffer* capture = current_capture();
  if (capture == nullptr)
    return CapturedOutput::Written;
  SignalSafeWriter out(crash_output_fd(), output_buffer);
  const bool read = capture->read_if_unlocked([&out](std::string_view bytes) { out.put(bytes); });
  return read ? CapturedOutput::Written : CapturedOutput::Unreadable;
}

}  // namespace check_harness
