// The process-wide registry behind VORN_CHECK_CASE.
#include "check_harness/registration.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "crash/process_exit.hpp"

namespace check_harness {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<CheckCase> cases;  // in registration order
};

// Built on first use, so a registration from any translation unit's static
// initialisation finds it ready whatever the initialisation order.
Registry& registry() {
  static Registry instance;
  return instance;
}

// The last "::"-separated piece: the function name that end_col measures.
std::size_t bare_name_length(std::string_view name) {
  const std::size_t separator = name.rfind("::");
  return separator == std::string_view::npos ? name.size() : name.size() - separator - 2;
}

std::string position_text(const CheckCase& check) {
  return std::string(check.source_path) + ":" + std::to_string(check.start_line);
}

}  // namespace

bool register_case(const char* name, Runner runner, const CaseOptions& options,
                   std::source_location location) {
  CheckCase check;
  check.name = name;
  check.ignore = options.ignore;
  check.ignore_message = options.ignore_message;
  check.source_path = location.file_name();
  check.start_line = location.line();
  check.start_col = location.column();
  check.end_line = location.line();
  check.end_col = location.column() + bare_name_length(name);
  check.expected_abort = options.expected_abort;
  check.kind = options.kind;
  check.runner = runner;

  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  shared.cases.push_back(check);
  return true;
}

std::vector<CheckCase> registered_cases() {
  Registry& shared = registry();
  std::vector<CheckCase> cases;
  {
    std::lock_guard guard(shared.lock);
    cases = shared.cases;
  }
  // Stable, so that a duplicate name keeps its registrations in a fixed order
  // for the error that reports it.
  std::stable_sort(cases.begin(), cases.end(), [](const CheckCase& left, const CheckCase& right) {
    return std::strcmp(left.name, right.name) < 0;
  });
  return cases;
}

void run_registered_cases() {
  const std::vector<CheckCase> cases = registered_cases();
  for (std::size_t index = 1; index < cases.size(); ++index) {
    if (std::strcmp(cases[index - 1].name, cases[index].name) == 0) {
      exit_with_error(std::string("check case `") + cases[index].name + "` is registered twice (" +
                      position_text(cases[index - 1]) + " and " + position_text(cases[index]) + ")");
    }
  }
  std::vector<const CheckCase*> references;
  references.reserve(cases.size());
  for (const CheckCase& check : cases)
    references.push_back(&check);
  run_check_harness(references.data(), references.size());
}

}  // namespace check_harness
