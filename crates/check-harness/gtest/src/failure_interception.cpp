// The failures gtest-spi.h's checks expect, kept instead of reported: the
// calling thread's open interceptor takes them, and an all-threads one also
// takes those of every thread working for the same case of the harness.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <check_harness/registration.hpp>

#include "gtest/gtest.h"

namespace testing::internal {
namespace {

// The innermost open interceptor of this thread; the outer ones hang from it through outer_.
thread_local FailureInterceptor* thread_interceptor = nullptr;

// The open all-threads interceptors; the count spares every other failure
// the lock.
struct Shared {
  // Guards open, and also the kept_ list of every all-threads interceptor, since other threads add
  // to it.
  std::mutex lock;
  std::vector<FailureInterceptor*> open;
};

Shared& shared() {
  static Shared instance;
  return instance;
}

std::atomic<int> open_all_threads{0};

// A null name matches nothing, not even another null, so threads outside any case are never
// paired.
bool same_case(const char* left, const char* right) {
  return left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
}

}  // namespace

// Interceptors nest: the new one remembers the one it covers and the destructor puts that back.
// They must therefore be destroyed on the thread that made them, in reverse order.
FailureInterceptor::FailureInterceptor(bool all_threads)
    : all_threads_(all_threads), case_name_(check_harness::current_case_name()), outer_(thread_interceptor) {
  thread_interceptor = this;
  if (all_threads_) {
    const std::lock_guard guard(shared().lock);
    shared().open.push_back(this);
    ++open_all_threads;
  }
}

FailureInterceptor::~FailureInterceptor() {
  thread_interceptor = outer_;
  if (all_threads_) {
    const std::lock_guard guard(shared().lock);
    std::vector<FailureInterceptor*>& open = shared().open;
    open.erase(std::find(open.begin(), open.end(), this));
    --open_all_threads;
  }
}

// Returns true when an interceptor took the failure, and false when the caller has to report it.
bool FailureInterceptor::keep(bool fatal, const char* file, int line, std::string message) {
  Kept failure{fatal, std::string(file != nullptr ? file : "unknown file") + ":" + std::to_string(line),
               std::move(message)};
  if (thread_interceptor != nullptr) {
    // Only its own thread adds to such an interceptor, so no lock is needed.
    if (!thread_interceptor->all_threads_) {
      thread_interceptor->kept_.push_back(std::move(failure));
      return true;
    }
  }
  // The usual path of a failure nobody expects: the atomic count lets it leave without the lock.
  if (thread_interceptor == nullptr && open_all_threads.load() == 0)
    return false;
  const std::lock_guard guard(shared().lock);
  if (thread_interceptor != nullptr) {
    thread_interceptor->kept_.push_back(std::move(failure));
    return true;
  }
  const char* case_name = check_harness::current_case_name();
  // The thread has no interceptor of its own here. Among those open for the same case, the one
  // opened first takes the failure.
  for (FailureInterceptor* open : shared().open) {
    if (same_case(open->case_name_, case_name)) {
      open->kept_.push_back(std::move(failure));
      return true;
    }
  }
  return false;
}

// Takes the kept failures out, so a second call judges only later ones. The count is checked
// first, then the kind, then the text; front() relies on that order.
CheckOutcome FailureInterceptor::expect_one(bool fatal, const char* substring) {
  std::vector<Kept> kept;
  {
    // Threads of the test may still report while it is judged.
    std::unique_lock guard(shared().lock, std::defer_lock);
    if (all_threads_)
      guard.lock();
    kept.swap(kept_);
  }
  const std::string kind = fatal ? "fatal failure" : "non-fatal failure";
  const std::string wanted = substring != nullptr ? substring : "";
  std::string listed;
  for (const Kept& each : kept)
    listed += (listed.empty() ? "" : "\n") + each.location + (each.fatal ? ": Fatal" : ": Non-fatal") +
              " failure:\n" + each.message + "\n";
  if (kept.size() != 1)
    return failure_text("Expected: 1 " + kind + "\n  Actual: " + std::to_string(kept.size()) + " failures" +
                        (listed.empty() ? "" : "\n" + listed));
  if (kept.front().fatal != fatal)
    return failure_text("Expected: 1 " + kind + "\n  Actual:\n" + listed);
  if (kept.front().message.find(wanted) == std::string::npos)
    return failure_text("Expected: 1 " + kind + " containing \"" + wanted + "\"\n  Actual:\n" + listed);
  return success();
}

}  // namespace testing::internal
