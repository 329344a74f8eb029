/*
 * Splits a case name at its last "::" into class and case, or else takes the class from the case's
 * kind.
 */
#include "report/junit_names.hpp"

#include <string_view>

namespace check_harness {

JunitNames junit_names(const CheckCase& desc) {
  const std::string_view name = desc.name;
  const std::size_t last = name.rfind("::");
  if (last != std::string_view::npos) {
    // For "a::b::c", last is 4, so the case name starts at 6.
    return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
  }
  switch (desc.kind) {
    case CaseKind::Unit:
      return {"unit", std::string(name)};
    case CaseKind::Integration:
      return {"integration", std::string(name)};
    case CaseKind::DocExample:
      return {"example", std::string(name)};
    case CaseKind::Unknown:
      break;
  }
  return {"unknown", std::string(name)};
}

}  // namespace check_harness
