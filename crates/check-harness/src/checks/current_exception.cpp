// Naming the exception being handled: its demangled type and its what().
#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "check_harness/exception_checks.hpp"
#include "crash/exception_names.hpp"

namespace check_harness {

std::string demangled_type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so std::free must release it. When demangling
  // fails, the mangled name is returned instead.
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name != nullptr ? std::string(name.get()) : std::string(type.name());
}

std::string current_exception_type_name() {
  // Null when no exception is being handled, or when a foreign one carries no C++ type.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr ? demangled_type_name(*type) : std::string("an unknown type");
}

namespace detail {

std::string current_exception_text() {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type. Outside
    // a catch block a bare throw calls std::terminate, so call this only while handling one.
    throw;
  } catch (const std::exception& exception) {
    // The dynamic type: a std::runtime_error caught as std::exception shows as such.
    return demangled_type_name(typeid(exception)) + ": " + quote(exception.what());
  } catch (...) {
    return current_exception_type_name();
  }
}

bool current_exception_what_contains(std::string_view text) {
  try {
    throw;
  } catch (const std::exception& exception) {
    // Case-sensitive; an empty text matches every std::exception, but still nothing caught below.
    return std::string_view(exception.what()).find(text) != std::string_view::npos;
  } catch (...) {
    return false;
  }
}

}  // namespace detail
}  // namespace check_harness
