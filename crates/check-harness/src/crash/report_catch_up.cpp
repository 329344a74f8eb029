#include "crash/report_catch_up.hpp"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace check_harness {
namespace {

std::atomic<int> wake_descriptor{-1};
std::atomic<long> reporting_thread{0};  // its kernel thread id
std::atomic<std::uint32_t> requests{0};
std::atomic<std::uint32_t> answered{0};

// Long enough for a report written to a slow pipe; a reporting thread that
// never comes back (blocked on a full pipe for good) costs no more than this.
constexpr int kWaitSteps = 5000;  // of a millisecond each

long current_thread_id() {
  return ::syscall(SYS_gettid);
}

}  // namespace

ReportCatchUp::ReportCatchUp(int wake_fd) {
  reporting_thread.store(current_thread_id());
  wake_descriptor.store(wake_fd);
}

ReportCatchUp::~ReportCatchUp() {
  wake_descriptor.store(-1);
  reporting_thread.store(0);
}

void ReportCatchUp::batch_begins() {
  asked_ = requests.load();
}

void ReportCatchUp::batch_written() {
  answered.store(asked_);
}

void let_report_catch_up() {
  const int fd = wake_descriptor.load();
  if (fd < 0 || reporting_thread.load() == current_thread_id())
    return;
  const std::uint32_t request = requests.fetch_add(1) + 1;
  const std::uint64_t one = 1;
  if (::write(fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
    return;
  for (int step = 0; step < kWaitSteps && answered.load() - request >= (1u << 31); ++step) {
    timespec millisecond{0, 1'000'000};
    ::nanosleep(&millisecond, nullptr);
  }
}

}  // namespace check_harness
