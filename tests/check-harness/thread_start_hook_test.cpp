// The start-up hook on thread creation: which threads inherit the creator's
// capture, case name and crash set-up, that nothing of it outlives the thread
// however the thread ends or fails to start, and that the sanitizers still see
// every thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "capture/capture.hpp"
#include "crash/signal_stack.hpp"
#include "crash/stack_guard.hpp"
#include "crash/thread_identity.hpp"
#include "threads/thread_start_hook.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include "sanitizer_thread_id.hpp"
#endif

namespace {

using check_harness::CaptureBuffer;
using check_harness::CaptureScope;
using check_harness::current_capture;

// What current_capture() was on a pthread, and on a std::thread that one started.
struct SeenCaptures {
  CaptureBuffer* on_pthread = nullptr;
  CaptureBuffer* on_nested_thread = nullptr;
};

void* record_captures(void* raw_seen) {
  auto* seen = static_cast<SeenCaptures*>(raw_seen);
  seen->on_pthread = current_capture();
  std::thread([seen] { seen->on_nested_thread = current_capture(); }).join();
  return nullptr;
}

SeenCaptures captures_seen_by_new_threads() {
  SeenCaptures seen;
  pthread_t thread{};
  EXPECT_EQ(::pthread_create(&thread, nullptr, &record_captures, &seen), 0);
  EXPECT_EQ(::pthread_join(thread, nullptr), 0);
  return seen;
}

TEST(ThreadStartHook, NewThreadsInheritASharedCaptureAndNothingElse) {
  check_harness::install_capture_streams();

  const SeenCaptures outside = captures_seen_by_new_threads();
  EXPECT_EQ(outside.on_pthread, nullptr);
  EXPECT_EQ(outside.on_nested_thread, nullptr);

  auto shared = std::make_shared<CaptureBuffer>();
  {
    CaptureScope scope(shared.get());
    const SeenCaptures inside = captures_seen_by_new_threads();
    EXPECT_EQ(inside.on_pthread, shared.get());
    EXPECT_EQ(inside.on_nested_thread, shared.get());
  }
  EXPECT_EQ(shared.use_count(), 1);

  // A buffer that no shared_ptr owns could die before the thread: not handed on.
  CaptureBuffer unshared;
  CaptureScope scope(&unshared);
  const SeenCaptures beside_unshared = captures_seen_by_new_threads();
  EXPECT_EQ(beside_unshared.on_pthread, nullptr);
  EXPECT_EQ(beside_unshared.on_nested_thread, nullptr);
}

// What a new thread knows of itself for a crash report: its name, whether a
// fault just below its stack counts as an overflow, and its alternate stack.
struct CrashIdentity {
  std::string name;
  bool guard_recorded = false;
  bool has_signal_stack = false;
};

CrashIdentity identity_here() {
  CrashIdentity seen;
  seen.name = check_harness::current_thread_name();
  pthread_attr_t attributes;
  void* stack_low = nullptr;
  std::size_t stack_size = 0;
  if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
    ::pthread_attr_getstack(&attributes, &stack_low, &stack_size);
    ::pthread_attr_destroy(&attributes);
  }
  seen.guard_recorded = check_harness::in_stack_guard(reinterpret_cast<std::uintptr_t>(stack_low) - 1);
  stack_t signal_stack{};
  seen.has_signal_stack = ::sigaltstack(nullptr, &signal_stack) == 0 &&
                          (signal_stack.ss_flags & SS_DISABLE) == 0 &&
                          signal_stack.ss_size >= check_harness::kMinimumSignalStack;
  return seen;
}

// On a std::thread, and on a std::thread that one started.
std::pair<CrashIdentity, CrashIdentity> identities_of_new_threads() {
  std::pair<CrashIdentity, CrashIdentity> seen;
  std::thread([&seen] {
    seen.first = identity_here();
    std::thread([&seen] { seen.second = identity_here(); }).join();
  }).join();
  return seen;
}

TEST(ThreadStartHook, ThreadsStartedInACaseCanReportTheirCrashUnderItsName) {
  const auto outside = identities_of_new_threads();
  for (const CrashIdentity& seen : {outside.first, outside.second}) {
    EXPECT_EQ(seen.name, "<unnamed>");
    EXPECT_FALSE(seen.guard_recorded);
  }

  // With capture off a case thread has its name and no buffer; with capture
  // on, both. Either way its threads are set up alike.
  auto shared = std::make_shared<CaptureBuffer>();
  for (CaptureBuffer* buffer : {static_cast<CaptureBuffer*>(nullptr), shared.get()}) {
    SCOPED_TRACE(buffer != nullptr ? "captured" : "not captured");
    check_harness::ThreadNameScope name("tests::starts_threads");
    CaptureScope scope(buffer);
    const auto inside = identities_of_new_threads();
    for (const CrashIdentity& seen : {inside.first, inside.second}) {
      EXPECT_EQ(seen.name, "tests::starts_threads");
      EXPECT_TRUE(seen.guard_recorded);
      EXPECT_TRUE(seen.has_signal_stack);
    }
  }
  EXPECT_EQ(shared.use_count(), 1);
}

void* exits_early(void*) {
  ::pthread_exit(nullptr);
}

TEST(ThreadStartHook, NothingOfTheCaptureOutlivesAThreadThatExitsOrNeverStarts) {
  auto shared = std::make_shared<CaptureBuffer>();
  CaptureScope scope(shared.get());

  pthread_t thread{};
  ASSERT_EQ(::pthread_create(&thread, nullptr, &exits_early, nullptr), 0);
  ASSERT_EQ(::pthread_join(thread, nullptr), 0);
  EXPECT_EQ(shared.use_count(), 1);

  // A stack no machine can map: the start fails and its hand-over is freed.
  pthread_attr_t attributes;
  ASSERT_EQ(::pthread_attr_init(&attributes), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attributes, std::size_t{1} << 46), 0);
  EXPECT_NE(::pthread_create(&thread, &attributes, &exits_early, nullptr), 0);
  ::pthread_attr_destroy(&attributes);
  EXPECT_EQ(shared.use_count(), 1);
}

#if defined(__SANITIZE_ADDRESS__)
using test_support::allocating_thread_id;

TEST(ThreadStartHook, InheritingThreadsAreKnownToAddressSanitizer) {
  auto shared = std::make_shared<CaptureBuffer>();
  CaptureScope scope(shared.get());
  int thread_id = 0;
  std::thread([&thread_id] { thread_id = allocating_thread_id(); }).join();
  EXPECT_NE(thread_id, 0);
}
#endif

}  // namespace
