// The texts that report an aborted thread: a failed check, an escaped
// exception, or a fatal condition of the harness itself.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "check_harness/check_harness.hpp"
#include "report/failure_fields.hpp"

namespace check_harness {

// "thread '{thread}' failed at {file}:{line}:{column}:\n{message}\n"
std::string check_failure_report(std::string_view thread, std::string_view message, SourceLocation location);

// "thread '{thread}' failed with an uncaught exception of type {type}:\n{what}\n"
std::string exception_report(std::string_view thread, std::string_view type, std::string_view what);

// "thread '{thread}' failed: terminate called without an active exception\n"
std::string terminate_without_exception_report(std::string_view thread);

// A failed check in parts, as the reports that list failures one by one
// show it.
FailureFields check_failure_fields(std::string_view message, SourceLocation location,
                                   const FailureParts& parts);

// What a fixture's set-up or tear-down threw, with the stage named in front
// of its text; the reports name the type of the exception it carries, as
// they do for an exception from a case's body.
class FixtureStageFailure : public std::runtime_error {
 public:
  FixtureStageFailure(std::string prefix, std::string what, std::exception_ptr thrown)
      : std::runtime_error(prefix + what), prefix_(std::move(prefix)), thrown_(std::move(thrown)) {}

  const std::string& prefix() const { return prefix_; }
  const std::exception_ptr& thrown() const { return thrown_; }

 private:
  std::string prefix_;
  std::exception_ptr thrown_;
};

// What a case's abort says: the message of a failed check, or the text of an
// exception. `error` must hold an exception.
struct AbortDescription {
  std::string message;  // the abort message, matched by expected-abort cases
  std::string report;   // the whole report for the captured output
  FailureFields failure{};
};
AbortDescription describe_abort(std::string_view thread, const std::exception_ptr& error);

}  // namespace check_harness
