// What threads started from a case inherit: the pthread_create hook, and
// start_thread for helpers that report a failed check beside their case.
#include "threads/thread_start_hook.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "capture/capture.hpp"
#include "capture/stdio_capture.hpp"
#include "capture/stdio_interpose.hpp"
#include "check_harness/check_harness.hpp"
#include "checks/recorded_failures.hpp"
#include "cli/env_settings.hpp"
#include "crash/abort_report.hpp"
#include "crash/crash_signals.hpp"
#include "crash/thread_identity.hpp"

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// A sanitizer runtime linked statically (clang's default) brings its
// interceptor as a weak pthread_create, which the definition below replaces;
// the interceptor itself stays reachable under this name, and skipping it
// would leave the sanitizer blind to the new thread. With a shared runtime
// (gcc's) the name resolves to the same interceptor that RTLD_NEXT finds.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace check_harness {
namespace {

PthreadCreate next_pthread_create() {
  static const PthreadCreate next = []() -> PthreadCreate {
    if (&__interceptor_pthread_create != nullptr)
      return &__interceptor_pthread_create;
    return reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  }();
  return next;
}

struct InheritedStart {
  void* (*routine)(void*);
  void* argument;
  std::shared_ptr<CaptureBuffer> capture;  // null when the creator captured nothing
  const char* case_name;                   // static text, or null when the creator had no name
  std::shared_ptr<FailureRecord> record;   // where its non-fatal checks record; null outside a case
};

// Not noexcept: pthread_exit and cancellation unwind through here, and they
// must run the scopes' destructors on the way.
void* start_inheriting(void* raw_start) {
  std::unique_ptr<InheritedStart> start(static_cast<InheritedStart*>(raw_start));
  const std::shared_ptr<CaptureBuffer> capture = std::move(start->capture);
  const char* case_name = start->case_name;
  std::shared_ptr<FailureRecord> record = std::move(start->record);
  void* (*routine)(void*) = start->routine;
  void* argument = start->argument;
  start.reset();
  CrashReadyThread crash_ready;
  ThreadNameScope name(case_name);
  const LateOutputScope late(capture != nullptr ? case_name : nullptr);
  CaptureScope scope(capture.get());
  RecordScope recording(std::move(record));
  return routine(argument);
}

// Runs in a child forked from a capturing process, whose one thread may be a
// capturing case thread: the child writes to the real descriptors instead, as
// it would without the harness. Pointer stores only, which a forked child of
// a threaded process may make.
void leave_capture_in_child() {
  release_iostream_capture_in_child();
  restore_stdio_in_child();
}

}  // namespace

bool interposition_opted_out() {
  static const bool opted_out = read_switch_setting(&process_environment, kNoInterposeSetting);
  return opted_out;
}

void prepare_thread_start_hook() {
  (void)next_pthread_create();
}

void install_capture_streams() {
  if (interposition_opted_out())
    return;
  install_iostream_capture();
  install_stdio_capture();
  prepare_stdio_interpose();
  prepare_thread_start_hook();
  static const bool fork_handler = ::pthread_atfork(nullptr, nullptr, &leave_capture_in_child) == 0;
  (void)fork_handler;
}

std::thread start_thread(std::function<void()> body) {
  std::shared_ptr<CaptureBuffer> capture;
  if (CaptureBuffer* current = current_capture())
    capture = current->shared_from_this();
  // Case names are static text, so the helper may keep the pointer.
  const char* case_name = current_case_name();
  std::shared_ptr<FailureRecord> record = share_current_record();
  return std::thread([capture = std::move(capture), case_name, record = std::move(record),
                      body = std::move(body)]() mutable {
    CrashReadyThread crash_ready;
    ThreadNameScope name(case_name);
    const LateOutputScope late(capture != nullptr ? case_name : nullptr);
    CaptureScope scope(capture.get());
    RecordScope recording(std::move(record));
    // A failed check must not take the whole process down through
    // std::terminate: the thread ends with its report beside the case's
    // output, and the case fails with it.
    try {
      body();
    } catch (...) {
      AbortDescription abort = describe_abort(current_thread_name(), std::current_exception());
      write_captured_or_stderr(abort.report);
      record_reported_failure(
          {std::move(abort.message), std::move(abort.report), {}, {}, std::move(abort.failure)});
    }
  });
}

}  // namespace check_harness

extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*routine)(void*), void* __restrict argument) noexcept {
  using namespace check_harness;
  const PthreadCreate next = next_pthread_create();
  if (next == nullptr)
    return EAGAIN;
  if (interposition_opted_out())
    return next(thread, attributes, routine, argument);
  // Two thread-local reads decide; a thread started outside every case
  // (before a run, by the main thread, by threads of the program's own)
  // starts exactly as it would without the harness.
  const char* case_name = current_case_name();
  CaptureBuffer* current = current_capture();
  if (case_name == nullptr && current == nullptr)
    return next(thread, attributes, routine, argument);

  // A buffer that is not shared cannot outlive its creator's scope safely;
  // the new thread then captures nothing.
  std::shared_ptr<CaptureBuffer> capture = current != nullptr ? current->weak_from_this().lock() : nullptr;
  if (case_name == nullptr && !capture)
    return next(thread, attributes, routine, argument);
  // The case's failure record, made here when the case has none yet: the hook
  // is noexcept, so a refusal of memory is a refused thread.
  std::shared_ptr<FailureRecord> record;
  try {
    record = share_current_record();
  } catch (const std::bad_alloc&) {
    return EAGAIN;
  }
  auto* start =
      new (std::nothrow) InheritedStart{routine, argument, std::move(capture), case_name, std::move(record)};
  if (start == nullptr)
    return EAGAIN;
  const int error = next(thread, attributes, &start_inheriting, start);
  if (error != 0)
    delete start;
  return error;
}
