#include "crash/terminate_hook.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

#include "capture/capture.hpp"
#include "capture/stdio_capture.hpp"
#include "crash/abort_report.hpp"
#include "crash/crash_output.hpp"
#include "crash/report_catch_up.hpp"
#include "crash/signal_safe_writer.hpp"
#include "crash/thread_identity.hpp"
#include "report/output.hpp"

namespace check_harness {
namespace {

// Atomic: a thread abandoned by a fail-fast run may terminate while the main
// thread removes the hook.
std::atomic<std::terminate_handler> previous_terminate{nullptr};

std::string terminate_report(std::string_view thread) {
  if (std::exception_ptr error = std::current_exception())
    return describe_abort(thread, error).report;
  return terminate_without_exception_report(thread);
}

// Holds a stdio stream's lock for the scope, so that a thread that captures
// nothing cannot print between the dump and the report.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* stream) : stream_(stream) { ::flockfile(stream_); }
  ~StreamLock() { ::funlockfile(stream_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* stream_;
};

[[noreturn]] void terminate_with_captured_output() {
  CaptureBuffer* buffer = current_capture();
  if (buffer == nullptr) {
    if (std::terminate_handler next = previous_terminate.load())
      next();
    std::abort();
  }
  let_report_catch_up();
  std::lock_guard guard(report_lock());
  StreamLock out_lock(original_stdout());
  StreamLock err_lock(original_stderr());
  std::fflush(original_stdout());
  std::fflush(original_stderr());
  // Taken, not copied: whatever reports on this thread later finds the
  // output already shown.
  write_fully(crash_output_fd(), buffer->take());
  write_fully(STDERR_FILENO, terminate_report(current_thread_name()));
  // The report is out; the abort below must not bring a second one from a
  // handler of its signal.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void install_terminate_hook() {
  std::terminate_handler previous = std::set_terminate(&terminate_with_captured_output);
  if (previous != &terminate_with_captured_output)
    previous_terminate.store(previous);
}

void remove_terminate_hook() {
  if (std::get_terminate() == &terminate_with_captured_output)
    std::set_terminate(previous_terminate.load());
}

}  // namespace check_harness
