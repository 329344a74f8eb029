// The case-facing half of the harness: failing a check, and the debug texts
// in check messages.
#include <string>
#include <utility>

#include "check_harness/check_harness.hpp"
#include "checks/section_run.hpp"

namespace check_harness {

void fail_check(std::string message, SourceLocation location, FailureParts parts) {
  append_section_line(message);
  throw CheckFailure{std::move(message), location, std::move(parts)};
}

void skip_case(std::string reason) {
  throw CaseSkipped{std::move(reason)};
}

namespace detail {

std::string error_code_debug(int value, std::string_view description) {
  return "OsError { code: " + std::to_string(value) + ", message: " + quote(description) + " }";
}

}  // namespace detail
}  // namespace check_harness
