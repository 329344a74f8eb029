// Failures decided outside the check macros, reported as the macros report
// theirs.
#include "check_harness/report_failure.hpp"

#include <string>
#include <utility>
#include <vector>

#include "check_harness/check_context.hpp"
#include "check_harness/comparisons.hpp"

namespace check_harness {

void report_failure(std::string text, Severity severity, SourceLocation location, std::string message,
                    std::vector<std::string> expressions) {
  // Must run on the failing thread, because the list of open scopes is thread-local. The same
  // lines go into the text and, separately, into the parts.
  FailureParts parts{detail::ContextScope::open_lines(), std::move(expressions)};
  std::string whole = detail::failure_text(std::move(text), std::move(message), parts.context);
  // Both branches move from `whole` and `parts`, so this relies on fail_check() not returning.
  if (severity == Severity::Fatal)
    fail_check(std::move(whole), location, std::move(parts));
  record_check_failure(std::move(whole), location, std::move(parts));
}

void report_comparison(const Comparison& compared, Severity severity, SourceLocation location,
                       std::string message) {
  // One expression is enough to count as named: left "a" with an empty right records both, the
  // second as "". With neither, a null left expression is passed on and no expressions are
  // recorded.
  const bool named = !compared.left_expression.empty() || !compared.right_expression.empty();
  std::string text = detail::relation_failure(
      compared.operation.c_str(), compared.left_value, compared.right_value,
      named ? compared.left_expression.c_str() : nullptr, compared.right_expression.c_str());
  std::vector<std::string> expressions;
  if (named)
    expressions = {compared.left_expression, compared.right_expression};
  report_failure(std::move(text), severity, location, std::move(message), std::move(expressions));
}

}  // namespace check_harness
