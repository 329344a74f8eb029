// Alternate signal stacks. A thread that overflows its own stack can only run
// a fault handler on memory set aside beforehand, and sigaltstack is per
// thread: each thread that should report its crash needs one of its own.
#pragma once

#include <signal.h>

#include <cstddef>

namespace check_harness {

// Smallest alternate stack the crash handler is trusted with. A stack already
// in place that is at least this large (a sanitizer runtime sets one on every
// thread) is kept rather than replaced.
inline constexpr std::size_t kMinimumSignalStack = std::size_t{32} << 10;

// The size of the stacks the harness sets up itself.
inline constexpr std::size_t kOwnSignalStack = std::size_t{64} << 10;

// Gives the current thread an alternate signal stack for its lifetime, unless
// it has a large enough one already; on destruction the previous stack comes
// back before the memory is released, so a signal can never land on freed
// memory. When no memory can be had the thread simply runs without one.
class AlternateSignalStack {
 public:
  AlternateSignalStack();
  // The same on memory prepared by the caller, which must outlive the scope
  // and lie above an inaccessible page.
  AlternateSignalStack(void* memory, std::size_t size);
  ~AlternateSignalStack();
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  void* mapping_ = nullptr;  // guard page and stack, or null when none is owned
  std::size_t mapping_size_ = 0;
  bool installed_ = false;  // ours is the thread's stack until destruction
  stack_t previous_{};
};

}  // namespace check_harness
