/*
 * Keeps one name pointer per thread, which nested scopes replace and put back in reverse order.
 */
#include "crash/thread_identity.hpp"

namespace check_harness {
namespace {

constexpr const char* kMainThreadName = "main";

constinit thread_local const char* thread_name = nullptr;

}  // namespace

std::string_view current_thread_name() {
  return thread_name != nullptr ? thread_name : "<unnamed>";
}

void name_current_thread_main() {
  thread_name = kMainThreadName;
}

const char* current_case_name() {
  // Compares pointers, not text, so a signal handler needs no library call; an unnamed thread
  // returns its own null.
  return thread_name != kMainThreadName ? thread_name : nullptr;
}

ThreadNameScope::ThreadNameScope(const char* name) : previous_(thread_name) {
  thread_name = name;
}

ThreadNameScope::~ThreadNameScope() {
  thread_name = previous_;
}

}  // namespace check_harness
