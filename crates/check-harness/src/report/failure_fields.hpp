// One failure of a case in parts, for the reports that list a case's
// failures one by one beside its text. Plain data, filled by the run, so
// that a report needs nothing of the checks that raised them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace check_harness {

struct SourcePosition {
  std::string file;
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;
};

struct FailureFields {
  // The text the failure's report shows after its first line.
  std::string message;
  // Where the failed check stands; absent for a failure that no check
  // raised (a returned failure message, an escaped exception), which then
  // has nothing but its message.
  std::optional<SourcePosition> position{};
  std::vector<std::string> context{};      // innermost last
  std::vector<std::string> expressions{};  // the check's operands as written
};

}  // namespace check_harness
