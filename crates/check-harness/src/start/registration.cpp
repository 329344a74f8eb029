// The process-wide registry behind VORN_CHECK_CASE.
#include "check_harness/registration.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "check_harness/bench.hpp"
#include "check_harness/case_traits.hpp"
#include "check_harness/parameterised.hpp"

#include "crash/process_exit.hpp"

namespace check_harness {
namespace {

struct Table {
  std::string name;  // "module::name"; each row adds "::label"
  std::function<std::vector<detail::RowEntry>()> expand;
  SourceLocation location;
};

struct Registry {
  std::mutex lock;
  std::vector<CheckCase> cases;  // in registration order
  std::vector<Table> tables;     // expanded into `cases` on the first request
  // What the descriptors point at beyond static text: composed names, traits
  // and row values. Deques keep every address while more are added.
  std::deque<std::string> names;
  std::deque<CaseTraits> traits;
  std::deque<std::shared_ptr<const void>> contexts;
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

CheckCase described_case(const char* name, SourceLocation location) {
  CheckCase check;
  check.name = name;
  check.source_path = location.file_name();
  check.start_line = location.line();
  check.start_col = location.column();
  check.end_line = location.line();
  check.end_col = location.column() + bare_name_length(name);
  return check;
}

// Called with the lock held.
void expand_tables(Registry& shared) {
  for (Table& table : shared.tables) {
    for (detail::RowEntry& row : table.expand()) {
      const std::string& name = shared.names.emplace_back(table.name + "::" + row.label);
      CheckCase check = described_case(name.c_str(), table.location);
      // The position names the table's function, not the row.
      check.end_col = table.location.column() + bare_name_length(table.name);
      CaseTraits& traits = shared.traits.emplace_back();
      traits.context = shared.contexts.emplace_back(std::move(row.context)).get();
      traits.body = row.body;
      check.traits = &traits;
      shared.cases.push_back(check);
    }
  }
  shared.tables.clear();
}

}  // namespace

bool register_case(const char* name, Runner runner, const CaseOptions& options, SourceLocation location) {
  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  CheckCase check = described_case(name, location);
  check.ignore = options.ignore;
  check.ignore_message = options.ignore_message;
  check.expected_abort = options.expected_abort;
  check.kind = options.kind;
  check.runner = runner;
  if (options.display_name != nullptr) {
    const std::string_view identifier = name;
    const std::size_t module_end = identifier.size() - bare_name_length(identifier);
    check.name =
        shared.names.emplace_back(std::string(identifier.substr(0, module_end)) + options.display_name)
            .c_str();
  }
  if (options.tags != nullptr) {
    CaseTraits& traits = shared.traits.emplace_back();
    traits.tags = options.tags;
    check.traits = &traits;
  }
  shared.cases.push_back(check);
  return true;
}

namespace detail {

bool register_benchmark(const char* name, void (*body)(const void*, Bench&), SourceLocation location) {
  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  CheckCase check = described_case(name, location);
  CaseTraits& traits = shared.traits.emplace_back();
  traits.benchmark = true;
  traits.body = body;
  check.traits = &traits;
  shared.cases.push_back(check);
  return true;
}

bool register_table(const char* name, std::function<std::vector<RowEntry>()> expand,
                    SourceLocation location) {
  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  shared.tables.push_back({name, std::move(expand), location});
  return true;
}

}  // namespace detail

std::vector<CheckCase> registered_cases() {
  Registry& shared = registry();
  std::vector<CheckCase> cases;
  {
    std::lock_guard guard(shared.lock);
    expand_tables(shared);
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
