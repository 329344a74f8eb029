#include "crash/stack_guard.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace check_harness {
namespace {

// Plain values read by the signal handler: no constructor, no lazy TLS set-up.
constinit thread_local std::uintptr_t guard_low = 0;
constinit thread_local std::uintptr_t guard_high = 0;

}  // namespace

StackGuardScope::StackGuardScope() : previous_low_(guard_low), previous_high_(guard_high) {
  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) != 0)
    return;
  void* stack_low = nullptr;
  std::size_t stack_size = 0;
  std::size_t guard_size = 0;
  if (::pthread_attr_getstack(&attributes, &stack_low, &stack_size) == 0 &&
      ::pthread_attr_getguardsize(&attributes, &guard_size) == 0) {
    // The main thread reports no guard size: the kernel keeps a gap below its
    // stack instead, and an overflow faults in its first page all the same.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    guard_high = reinterpret_cast<std::uintptr_t>(stack_low);
    guard_low = guard_high - std::min<std::uintptr_t>(guard_high, std::max(guard_size, page));
  }
  ::pthread_attr_destroy(&attributes);
}

StackGuardScope::StackGuardScope(std::uintptr_t low, std::uintptr_t high)
    : previous_low_(guard_low), previous_high_(guard_high) {
  guard_low = low;
  guard_high = high;
}

StackGuardScope::~StackGuardScope() {
  guard_low = previous_low_;
  guard_high = previous_high_;
}

bool in_stack_guard(std::uintptr_t address) {
  return guard_low < guard_high && address >= guard_low && address < guard_high;
}

}  // namespace check_harness
