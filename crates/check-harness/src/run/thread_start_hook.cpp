#include "run/thread_start_hook.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <memory>
#include <new>

#include "checks/recorded_failures.hpp"
#include "run/capture.hpp"
#include "run/crash_signals.hpp"
#include "run/thread_identity.hpp"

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
  CaptureScope scope(capture.get());
  RecordScope recording(std::move(record));
  return routine(argument);
}

}  // namespace

void prepare_thread_start_hook() {
  (void)next_pthread_create();
}

}  // namespace check_harness

extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*routine)(void*), void* __restrict argument) noexcept {
  using namespace check_harness;
  const PthreadCreate next = next_pthread_create();
  if (next == nullptr)
    return EAGAIN;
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
