// Where the current thread's stack ends. A fault just below the lowest usable
// stack address, in the guard region, is a stack overflow rather than a stray
// pointer; the crash handler tells the two apart with this.
#pragma once

#include <cstdint>

namespace check_harness {

// Records the current thread's guard region for its lifetime, and puts back
// what was recorded before on destruction: nothing on a thread's outermost
// scope (its stack is about to be released), the same region when a helper's
// own set-up runs inside the one its thread start gave it.
class StackGuardScope {
 public:
  StackGuardScope();
  // The same for a stack whose guard region the caller made: [low, high).
  StackGuardScope(std::uintptr_t low, std::uintptr_t high);
  ~StackGuardScope();
  StackGuardScope(const StackGuardScope&) = delete;
  StackGuardScope& operator=(const StackGuardScope&) = delete;

 private:
  std::uintptr_t previous_low_;
  std::uintptr_t previous_high_;
};

// Async-signal-safe: whether `address` lies in the guard region recorded for
// the current thread. False on a thread that recorded none.
bool in_stack_guard(std::uintptr_t address);

}  // namespace check_harness
