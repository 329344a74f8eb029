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
#include <typeinfo>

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

// The body of a case whose rows are added from elsewhere.
struct RowBodyEntry {
  std::string table;
  const std::type_info* type;
  detail::RowBody body;
  SourceLocation location;
};

struct AddedRows {
  std::string table;
  const std::type_info* type;
  std::function<std::vector<detail::AddedRow>()> rows;
  SourceLocation location;
};

// A row of added rows, and the body it runs with.
struct BoundRow {
  std::shared_ptr<const void> value;
  detail::RowBody body;
};

void run_bound_row(const void* context, Bench& /*bench*/) {
  const BoundRow& row = *static_cast<const BoundRow*>(context);
  row.body(row.value.get());
}

void run_function(const void* context, Bench& /*bench*/) {
  (*static_cast<const std::function<void()>*>(context))();
}

struct Registry {
  std::mutex lock;
  std::vector<CheckCase> cases;  // in registration order
  std::vector<Table> tables;     // expanded into `cases` on the first request
  std::vector<RowBodyEntry> row_bodies;
  std::vector<AddedRows> added_rows;  // expanded with the tables
  // What the descriptors point at beyond static text: composed names, traits
  // and row values. Deques keep every address while more are added.
  std::deque<std::string> names;
  std::deque<CaseTraits> traits;
  std::deque<std::shared_ptr<const void>> contexts;
  std::deque<std::function<void()>> bodies;  // of cases registered with a CaseDescription
  std::deque<BoundRow> bound_rows;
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

  for (AddedRows& added : shared.added_rows) {
    const auto body = std::find_if(shared.row_bodies.begin(), shared.row_bodies.end(),
                                   [&](const RowBodyEntry& entry) { return entry.table == added.table; });
    // A row with no body of its type runs nothing: the case reports that it
    // has no runner, so that the mistake fails the run instead of hiding.
    const bool runnable = body != shared.row_bodies.end() && *body->type == *added.type;
    for (detail::AddedRow& row : added.rows()) {
      const std::string& name = shared.names.emplace_back(added.table + "::" + row.label);
      CheckCase check = described_case(name.c_str(), runnable ? body->location : added.location);
      if (runnable) {
        check.end_col = body->location.column() + bare_name_length(added.table);
        CaseTraits& traits = shared.traits.emplace_back();
        traits.context = &shared.bound_rows.emplace_back(BoundRow{std::move(row.value), body->body});
        traits.body = &run_bound_row;
        check.traits = &traits;
      }
      shared.cases.push_back(check);
    }
  }
  shared.added_rows.clear();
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
  check.exclusive = options.exclusive;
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

bool register_case(const CaseDescription& description, std::function<void()> body) {
  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  const std::string& name = shared.names.emplace_back(description.name);
  const std::string& file = shared.names.emplace_back(description.location.file_name());
  CheckCase check = described_case(
      name.c_str(), SourceLocation(file.c_str(), description.location.line(), description.location.column()));
  check.ignore = description.ignore;
  if (!description.ignore_message.empty())
    check.ignore_message = shared.names.emplace_back(description.ignore_message).c_str();
  check.expected_abort.mode = description.expected_abort;
  if (description.expected_abort == ExpectedAbort::Mode::WithMessage)
    check.expected_abort.message = shared.names.emplace_back(description.abort_message).c_str();
  check.kind = description.kind;
  check.exclusive = description.exclusive;
  CaseTraits& traits = shared.traits.emplace_back();
  if (!description.tags.empty())
    traits.tags = shared.names.emplace_back(description.tags).c_str();
  traits.context = &shared.bodies.emplace_back(std::move(body));
  traits.body = &run_function;
  check.traits = &traits;
  shared.cases.push_back(check);
  return true;
}

namespace detail {

bool register_row_body(std::string table, const std::type_info& type, RowBody body, SourceLocation location) {
  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  shared.row_bodies.push_back({std::move(table), &type, body, location});
  return true;
}

bool register_added_rows(std::string table, const std::type_info& type,
                         std::function<std::vector<AddedRow>()> rows, SourceLocation location) {
  Registry& shared = registry();
  std::lock_guard guard(shared.lock);
  shared.added_rows.push_back({std::move(table), &type, std::move(rows), location});
  return true;
}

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
