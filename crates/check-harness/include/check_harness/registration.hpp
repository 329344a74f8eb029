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
};

// Adds a case to the process-wide registry. `name` and the texts in `options`
// must be static; `location` is where the case is written. Returns true so
// that it can initialise a namespace-scope constant.
bool register_case(const char* name, Runner runner, const CaseOptions& options, SourceLocation location);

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
