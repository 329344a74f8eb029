// Self-registering check cases for programs that adopt the harness.
//
//   #include <check_harness/registration.hpp>
//
//   VORN_CHECK_CASE(parser, accepts_empty_input) {
//     VORN_CHECK_EQ(parse("").size(), 0u);
//   }
//
//   int main(int argc, char** argv) {
//     return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
//   }
//
// Each case records its own name ("parser::accepts_empty_input") and source
// position where it is written, so there is no hand-kept table to drift from
// the code. Registration happens during static initialisation into a
// process-wide registry that does not depend on the order in which
// translation units initialise; the run sorts the cases by name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace check_harness {

// Per-case settings beyond the name, for VORN_CHECK_CASE_WITH.
struct CaseOptions {
  bool ignore = false;                   // run only with --ignored or --include-ignored
  const char* ignore_message = nullptr;  // shown beside a skipped case; static text
  ExpectedAbort expected_abort{};        // passes only when it aborts (optionally with a message)
  CaseKind kind = CaseKind::Unit;        // selects the --report-time thresholds
  // Shown, filtered and sorted instead of the function name, after "module::";
  // may hold spaces and punctuation. Static text.
  const char* display_name = nullptr;
  // Words separated by spaces, e.g. "slow io"; the filter "@slow" selects the
  // case by them. Static text.
  const char* tags = nullptr;
  // Runs with no other case beside it: the cases before it finish first, and
  // the cases after it start once it has finished. For a case that changes
  // process-wide state (the working directory, the environment, a global).
  bool exclusive = false;

  // The same settings one by one, for case files compiled before C++20,
  // which has no designators: CaseOptions{}.ignored("needs a disk").tagged("io").
  // Each returns a changed copy, so that they chain on a temporary.
  constexpr CaseOptions ignored(const char* message = nullptr) const {
    CaseOptions changed = *this;
    changed.ignore = true;
    changed.ignore_message = message;
    return changed;
  }
  // Passes only when it aborts; with a message, only when the abort message contains it.
  constexpr CaseOptions aborts(const char* message = nullptr) const {
    CaseOptions changed = *this;
    changed.expected_abort = {
        message != nullptr ? ExpectedAbort::Mode::WithMessage : ExpectedAbort::Mode::Any, message};
    return changed;
  }
  constexpr CaseOptions of_kind(CaseKind case_kind) const {
    CaseOptions changed = *this;
    changed.kind = case_kind;
    return changed;
  }
  constexpr CaseOptions named(const char* name) const {
    CaseOptions changed = *this;
    changed.display_name = name;
    return changed;
  }
  constexpr CaseOptions tagged(const char* words) const {
    CaseOptions changed = *this;
    changed.tags = words;
    return changed;
  }
  constexpr CaseOptions exclusively() const {
    CaseOptions changed = *this;
    changed.exclusive = true;
    return changed;
  }
};

// A case described at run time, for names and tags that are made rather than
// written as identifiers: a front end over another framework's macros, or
// cases generated from files. The registry keeps copies of every text.
struct CaseDescription {
  std::string name{};  // any text; shown, filtered and sorted as it is
  std::string tags{};  // words separated by spaces, as CaseOptions::tags
  bool ignore = false;
  std::string ignore_message{};  // empty: none
  ExpectedAbort::Mode expected_abort = ExpectedAbort::Mode::None;
  std::string abort_message{};  // for ExpectedAbort::Mode::WithMessage
  CaseKind kind = CaseKind::Unit;
  bool exclusive = false;     // as CaseOptions::exclusive
  SourceLocation location{};  // where the case is written
};

// Adds a case to the process-wide registry. `name` and the texts in `options`
// must be static; `location` is where the case is written. Returns true so
// that it can initialise a namespace-scope constant.
bool register_case(const char* name, Runner runner, const CaseOptions& options, SourceLocation location);

// Adds a case described at run time whose body is `body`; may be called
// before the run starts, during static initialisation or from main. Returns
// true, as the other form does.
bool register_case(const CaseDescription& description, std::function<void()> body);

namespace detail {
// The description VORN_CASE makes: its name and, optionally, its tags.
inline CaseDescription free_case(SourceLocation location, std::string name, std::string tags = {}) {
  CaseDescription description;
  description.name = std::move(name);
  description.tags = std::move(tags);
  description.location = location;
  return description;
}
}  // namespace detail

// The name of the case the calling thread works for: the case it runs, or
// the case that started it (a thread a case starts works for that case).
// Null on threads that work for no case. A front end uses it to tell its
// own case's threads from those of the cases running beside it.
const char* current_case_name();

// Copies of every registered case, sorted by name in byte order; the rows of
// each table are expanded into cases of their own the first time.
std::vector<CheckCase> registered_cases();

// Entry function for start_runtime: hands every registered case, sorted by
// name, to run_check_harness. A name registered twice is refused with an
// "error: ..." line and status 101 before anything runs.
void run_registered_cases();

}  // namespace check_harness

#define VORN_CHECK_CASE_JOIN_(module, name) vorn_check_case_##module##_0_##name
#define VORN_CHECK_CASE_FLAG_(module, name) vorn_check_case_registered_##module##_0_##name

// Defines and registers the case "module::name"; the braces that follow are
// its body. Both arguments are plain identifiers. The trailing arguments
// initialise a check_harness::CaseOptions, by designator from C++20 on:
//   VORN_CHECK_CASE_WITH(io, reads_slow_disk, .ignore = true, .ignore_message = "needs a disk")
// or, at any level, with a CaseOptions made by its setters:
//   VORN_CHECK_CASE_WITH(io, reads_slow_disk, check_harness::CaseOptions{}.ignored("needs a disk"))
#define VORN_CHECK_CASE_WITH(module, name, ...)                                                            \
  static void VORN_CHECK_CASE_JOIN_(module, name)();                                                       \
  [[maybe_unused]] static const bool VORN_CHECK_CASE_FLAG_(module, name) = ::check_harness::register_case( \
      #module "::" #name, &::check_harness::detail::run_case_body<&VORN_CHECK_CASE_JOIN_(module, name)>,   \
      ::check_harness::CaseOptions{__VA_ARGS__}, VORN_SOURCE_LOCATION_());                                 \
  static void VORN_CHECK_CASE_JOIN_(module, name)()

#define VORN_CHECK_CASE(module, name) VORN_CHECK_CASE_WITH(module, name, )

#define VORN_CASE_ID_(prefix, number) prefix##number
#define VORN_CASE_NUMBERED_(number, ...)                                                 \
  static void VORN_CASE_ID_(vorn_free_case_, number)();                                  \
  [[maybe_unused]] static const bool VORN_CASE_ID_(vorn_free_case_registered_, number) = \
      ::check_harness::register_case(                                                    \
          ::check_harness::detail::free_case(VORN_SOURCE_LOCATION_(), __VA_ARGS__),      \
          &VORN_CASE_ID_(vorn_free_case_, number));                                      \
  static void VORN_CASE_ID_(vorn_free_case_, number)()

// Defines and registers a case named by free text, with tags as an optional
// second argument; both may be any expression that makes a std::string:
//   VORN_CASE("parses an empty file", "parser fast") { ... }
// The name is used as it is, with no "module::" before it.
#define VORN_CASE(...) VORN_CASE_NUMBERED_(__COUNTER__, __VA_ARGS__)
