#include "crash/signal_set_up_watch.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

// A sanitizer runtime linked statically (clang's default) brings its
// interceptors as weak definitions of these names, which the definitions
// below replace: each interceptor stays reachable under its own name, and
// skipping it would hide the call from the sanitizer. With a shared runtime
// (gcc's), RTLD_NEXT finds the interceptor.
extern "C" {
int __interceptor_sigaction(int, const struct sigaction*, struct sigaction*) __attribute__((weak));
__sighandler_t __interceptor_signal(int, __sighandler_t) __attribute__((weak));
int __interceptor_pthread_sigmask(int, const sigset_t*, sigset_t*) __attribute__((weak));
int __interceptor_sigprocmask(int, const sigset_t*, sigset_t*) __attribute__((weak));
int __interceptor_sigaltstack(const stack_t*, stack_t*) __attribute__((weak));
}

// The sanitizer runtimes call these definitions too, some while they start
// up, before a thread sanitizer could record anything: they are built without
// its instrumentation.
#if defined(__clang__)
#define VORN_NOT_INSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define VORN_NOT_INSTRUMENTED __attribute__((no_sanitize("thread")))
#endif

namespace check_harness {
namespace {

using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
using Signal = __sighandler_t (*)(int, __sighandler_t);
using MaskCall = int (*)(int, const sigset_t*, sigset_t*);
using Sigaltstack = int (*)(const stack_t*, stack_t*);
using SignalCall = int (*)(int);

constinit thread_local bool thread_changed = false;
bool program_handler = false;  // read and written with the compiler's atomics

// Resolved once; a relaxed load after that, safe in a signal handler. The
// atomics are the compiler's own: the library's inline ones would be
// instrumented.
template <class Function>
class NextDefinition {
 public:
  constexpr NextDefinition(const char* name, Function interceptor) : name_(name), interceptor_(interceptor) {}

  VORN_NOT_INSTRUMENTED Function get() {
    Function next = __atomic_load_n(&resolved_, __ATOMIC_RELAXED);
    if (next == nullptr) {
      next = interceptor_ != nullptr ? interceptor_ : reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name_));
      __atomic_store_n(&resolved_, next, __ATOMIC_RELAXED);
    }
    return next;
  }

 private:
  const char* name_;
  Function interceptor_;
  Function resolved_ = nullptr;
};

NextDefinition<Sigaction> next_sigaction{"sigaction", &__interceptor_sigaction};
NextDefinition<Signal> next_signal{"signal", &__interceptor_signal};
NextDefinition<Signal> next_sigset{"sigset", nullptr};
NextDefinition<MaskCall> next_pthread_sigmask{"pthread_sigmask", &__interceptor_pthread_sigmask};
NextDefinition<MaskCall> next_sigprocmask{"sigprocmask", &__interceptor_sigprocmask};
NextDefinition<Sigaltstack> next_sigaltstack{"sigaltstack", &__interceptor_sigaltstack};
NextDefinition<SignalCall> next_sighold{"sighold", nullptr};
NextDefinition<SignalCall> next_sigrelse{"sigrelse", nullptr};

VORN_NOT_INSTRUMENTED bool is_handler(__sighandler_t handler) {
  return handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR && handler != SIG_HOLD;
}

VORN_NOT_INSTRUMENTED void note_program_handler() {
  __atomic_store_n(&program_handler, true, __ATOMIC_RELAXED);
}

// The next definition is missing only where the program cannot look it up (a
// fully static link): the call fails as an unsupported one.
VORN_NOT_INSTRUMENTED int unsupported() {
  errno = ENOSYS;
  return -1;
}

// signal and sigset: the same call on to the next definition.
VORN_NOT_INSTRUMENTED __sighandler_t forward_disposition(Signal next, int signal, __sighandler_t handler) {
  if (next == nullptr) {
    unsupported();
    return SIG_ERR;
  }
  return next(signal, handler);
}

}  // namespace

bool signal_set_up_may_have_changed() {
  return thread_changed || __atomic_load_n(&program_handler, __ATOMIC_RELAXED);
}

void forget_signal_set_up_changes() {
  thread_changed = false;
}

VORN_NOT_INSTRUMENTED int set_own_signal_action(int signal, const struct sigaction* action,
                                                struct sigaction* previous) {
  const Sigaction next = next_sigaction.get();
  return next != nullptr ? next(signal, action, previous) : unsupported();
}

void prepare_signal_set_up_watch() {
  (void)next_sigaction.get();
  (void)next_signal.get();
  (void)next_sigset.get();
  (void)next_pthread_sigmask.get();
  (void)next_sigprocmask.get();
  (void)next_sigaltstack.get();
  (void)next_sighold.get();
  (void)next_sigrelse.get();
}

}  // namespace check_harness

using check_harness::next_pthread_sigmask;
using check_harness::next_sigaltstack;
using check_harness::next_sighold;
using check_harness::next_signal;
using check_harness::next_sigprocmask;
using check_harness::next_sigrelse;
using check_harness::next_sigset;

extern "C" VORN_NOT_INSTRUMENTED int sigaction(int signal, const struct sigaction* action,
                                               struct sigaction* previous) noexcept {
  if (action != nullptr &&
      ((action->sa_flags & SA_SIGINFO) != 0 || check_harness::is_handler(action->sa_handler)))
    check_harness::note_program_handler();
  return check_harness::set_own_signal_action(signal, action, previous);
}

extern "C" VORN_NOT_INSTRUMENTED __sighandler_t signal(int signal, __sighandler_t handler) noexcept {
  if (check_harness::is_handler(handler))
    check_harness::note_program_handler();
  return check_harness::forward_disposition(next_signal.get(), signal, handler);
}

// Blocks the signal (SIG_HOLD) or unblocks it, whatever else it does.
extern "C" VORN_NOT_INSTRUMENTED __sighandler_t sigset(int signal, __sighandler_t handler) noexcept {
  check_harness::thread_changed = true;
  if (check_harness::is_handler(handler))
    check_harness::note_program_handler();
  return check_harness::forward_disposition(next_sigset.get(), signal, handler);
}

extern "C" VORN_NOT_INSTRUMENTED int pthread_sigmask(int how, const sigset_t* set,
                                                     sigset_t* previous) noexcept {
  if (set != nullptr)
    check_harness::thread_changed = true;
  const check_harness::MaskCall next = next_pthread_sigmask.get();
  return next != nullptr ? next(how, set, previous) : ENOSYS;
}

extern "C" VORN_NOT_INSTRUMENTED int sigprocmask(int how, const sigset_t* set, sigset_t* previous) noexcept {
  if (set != nullptr)
    check_harness::thread_changed = true;
  const check_harness::MaskCall next = next_sigprocmask.get();
  return next != nullptr ? next(how, set, previous) : check_harness::unsupported();
}

extern "C" VORN_NOT_INSTRUMENTED int sigaltstack(const stack_t* stack, stack_t* previous) noexcept {
  if (stack != nullptr)
    check_harness::thread_changed = true;
  const check_harness::Sigaltstack next = next_sigaltstack.get();
  return next != nullptr ? next(stack, previous) : check_harness::unsupported();
}

extern "C" VORN_NOT_INSTRUMENTED int sighold(int signal) noexcept {
  check_harness::thread_changed = true;
  const check_harness::SignalCall next = next_sighold.get();
  return next != nullptr ? next(signal) : check_harness::unsupported();
}

extern "C" VORN_NOT_INSTRUMENTED int sigrelse(int signal) noexcept {
  check_harness::thread_changed = true;
  const check_harness::SignalCall next = next_sigrelse.get();
  return next != nullptr ? next(signal) : check_harness::unsupported();
}
