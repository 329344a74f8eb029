// For builds with AddressSanitizer only. A thread started past the
// sanitizer's pthread_create interceptor is unknown to it, and its
// allocations are booked to the main thread, id 0: asking who allocated a
// fresh block tells whether the current thread was started the known way.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstdlib>

namespace test_support {

// The sanitizer's id of the thread that allocated a fresh block here.
inline int allocating_thread_id() {
  void* block = std::malloc(16);
  void* trace[1];
  int thread_id = -1;
  __asan_get_alloc_stack(block, trace, 1, &thread_id);
  std::free(block);
  return thread_id;
}

}  // namespace test_support
