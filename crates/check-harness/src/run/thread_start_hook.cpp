#include "run/thread_start_hook.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <memory>
#include <new>

#include "run/capture.hpp"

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
  std::shared_ptr<CaptureBuffer> capture;
};

// Not noexcept: pthread_exit and cancellation unwind through here, and they
// must run the scope's destructor on the way.
void* start_with_inherited_capture(void* raw_start) {
  std::unique_ptr<InheritedStart> start(static_cast<InheritedStart*>(raw_start));
  const std::shared_ptr<CaptureBuffer> capture = std::move(start->capture);
  void* (*routine)(void*) = start->routine;
  void* argument = start->argument;
  start.reset();
  CaptureScope scope(capture.get());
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
  CaptureBuffer* current = current_capture();
  if (current == nullptr)
    return next(thread, attributes, routine, argument);

  // A buffer that is not shared cannot outlive its creator's scope safely;
  // the new thread then captures nothing.
  std::shared_ptr<CaptureBuffer> capture = current->weak_from_this().lock();
  if (!capture)
    return next(thread, attributes, routine, argument);
  auto* start = new (std::nothrow) InheritedStart{routine, argument, std::move(capture)};
  if (start == nullptr)
    return EAGAIN;
  const int error = next(thread, attributes, &start_with_inherited_capture, start);
  if (error != 0)
    delete start;
  return error;
}
