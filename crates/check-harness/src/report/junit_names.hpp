// How both JUnit documents name a case: a class and a case name.
#pragma once

#include <string>

#include "check_harness/check_harness.hpp"

namespace check_harness {

struct JunitNames {
  std::string class_name;
  std::string case_name;
};

// A name "a::b::c" is case "c" of class "a::b". A name without a module path
// is filed under its kind, so that the class is never empty.
JunitNames junit_names(const CheckCase& desc);

}  // namespace check_harness
