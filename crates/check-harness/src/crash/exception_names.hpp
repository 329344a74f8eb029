// The names of exception types, demangled, for the reports of failed
// exception checks and of exceptions that escape a case.
#pragma once

#include <string>
#include <typeinfo>

namespace check_harness {

std::string demangled_type_name(const std::type_info& type);

// The type of the exception being handled; call inside a catch clause only.
std::string current_exception_type_name();

}  // namespace check_harness
