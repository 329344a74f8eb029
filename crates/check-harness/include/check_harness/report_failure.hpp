// Reporting a failure that was decided outside the check macros: a front end
// with checks of its own, or a helper that compares in its own way, hands the
// parts over and the harness reports them as its own checks do, with the
// context lines of the scopes open on the calling thread.
//
//   check_harness::Comparison compared;
//   compared.operation = "==";
//   compared.left_value = "3";
//   compared.right_value = "4";
//   compared.left_expression = "rows.size()";
//   compared.right_expression = "expected";
//   check_harness::report_comparison(compared, check_harness::Severity::Recorded, location);
//
// reports
//
//   assertion `left == right` failed
//     left: 3
//    right: 4
//     where: left is rows.size(), right is expected
#pragma once

#include <string>
#include <vector>

#include "check_harness/check_result.hpp"
#include "check_harness/source_location.hpp"

namespace check_harness {

// Fatal fails the case at once (the call does not return); Recorded lets it
// go on and fails it at its end, as VORN_CHECK_* and VORN_EXPECT_* do.
enum class Severity : unsigned char { Fatal, Recorded };

// A comparison that did not hold, as texts.
struct Comparison {
  std::string operation;  // "==", "<", or any relation written between `left` and `right`
  std::string left_value;
  std::string right_value;
  // The operands as written; when both are empty, no "where:" line is shown.
  std::string left_expression{};
  std::string right_expression{};
};

// Reports `compared` at `location`, with `message` (when not empty) as the
// streamed message of a check.
void report_comparison(const Comparison& compared, Severity severity, SourceLocation location,
                       std::string message = {});

// Reports a failure with a text of the caller's own, e.g. "assertion failed:
// ready()"; `expressions` are the operands as written, for the failure list.
void report_failure(std::string text, Severity severity, SourceLocation location, std::string message = {},
                    std::vector<std::string> expressions = {});

}  // namespace check_harness
