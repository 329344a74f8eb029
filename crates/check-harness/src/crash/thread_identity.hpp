// The names the harness gives threads in its abort reports. The kernel keeps
// at most 15 bytes of a thread name, and renaming the main thread would rename
// the process, so the full name lives here.
#pragma once

#include <string_view>

namespace check_harness {

// "main" for the thread that started the runtime, the case name on a case
// thread and on every thread started from it, "<unnamed>" elsewhere.
std::string_view current_thread_name();

void name_current_thread_main();

// The case the current thread runs, or the case that started it (a helper
// thread takes its case's name): null on the main thread outside a case and
// on threads no case started. Async-signal-safe.
const char* current_case_name();

// Names the current thread for the lifetime of the scope; `name` must outlive
// it (case names are static text).
class ThreadNameScope {
 public:
  explicit ThreadNameScope(const char* name);
  ~ThreadNameScope();
  ThreadNameScope(const ThreadNameScope&) = delete;
  ThreadNameScope& operator=(const ThreadNameScope&) = delete;

 private:
  const char* previous_;
};

}  // namespace check_harness
