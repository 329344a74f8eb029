// The tests as written, the parameterised suites expanded, and the parts of
// Test and Environment that run outside the templates.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "front_end.hpp"
#include "test_state.hpp"

namespace testing {

Test::Test() = default;
Test::~Test() = default;

bool Test::HasFatalFailure() {
  return internal::test_state().fatal_failure;
}

bool Test::HasNonfatalFailure() {
  return internal::test_state().nonfatal_failure;
}

bool Test::IsSkipped() {
  return internal::test_state().skipped;
}

void Test::RecordProperty(const std::string& /*key*/, const std::string& /*value*/) {
  // Properties are not written to the result files.
}

namespace internal {
namespace {

struct Expansions {
  std::mutex lock;
  std::vector<std::function<void()>> pending;
};

Expansions& expansions() {
  static Expansions instance;
  return instance;
}

}  // namespace

std::vector<TestRegistration>& registered_tests() {
  static std::vector<TestRegistration> tests;
  return tests;
}

bool register_test(TestRegistration registration) {
  registered_tests().push_back(std::move(registration));
  return true;
}

bool register_expansion(std::function<void()> expand) {
  Expansions& shared = expansions();
  const std::lock_guard guard(shared.lock);
  shared.pending.push_back(std::move(expand));
  return true;
}

void expand_parameterised() {
  std::vector<std::function<void()>> pending;
  {
    Expansions& shared = expansions();
    const std::lock_guard guard(shared.lock);
    pending.swap(shared.pending);
  }
  for (const std::function<void()>& expand : pending)
    expand();
}

const void*& current_param() {
  thread_local const void* param = nullptr;
  return param;
}

}  // namespace internal
}  // namespace testing
