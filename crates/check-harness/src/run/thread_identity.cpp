/*
 * Keeps one name pointer per thread, which ThreadNameScope replaces and puts back, so scopes can
 * nest.
 */
#include "run/thread_identity.hpp"

namespace check_harness {
namespace {

thread_local const char* thread_name = nullptr;

}  // namespace

std::string_view current_thread_name() {
  return thread_name != nullptr ? thread_name : "<unnamed>";
}

void name_current_thread_main() {
  thread_name = "main";
}

ThreadNameScope::ThreadNameScope(const char* name) : previous_(thread_name) {
  // Only the pointer is kept, so the text must outlive the scope.
  thread_name = name;
}

ThreadNameScope::~ThreadNameScope() {
  thread_name = previous_;
}

}  // namespace check_harness
