// The exception checks: an expression throws, throws a given type, throws
// with a given text in what(), or throws nothing. A failed check inside the
// expression is never taken for the exception it is about.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "check_harness/check_result.hpp"

namespace check_harness {

namespace detail {

// The exception being handled, as "{type}: {what() quoted}" or, when it is
// not a std::exception, its type alone. Call inside a catch clause only.
std::string current_exception_text();
// The what() of the exception being handled, when it is a std::exception.
bool current_exception_what_contains(std::string_view text);

// "assertion failed: `{expression}` {expected}\n threw: {what it threw}"
CheckResult throw_failure(const char* expression, std::string_view expected, std::string_view thrown);

template <class Body>
CheckResult check_throws(Body&& body, const char* expression) {
  try {
    body();
  } catch (const CheckFailure&) {
    throw;
  } catch (...) {
    return {};
  }
  return throw_failure(expression, "throws", "nothing");
}

template <class Exception, class Body>
CheckResult check_throws_as(Body&& body, const char* expression, const char* type) {
  try {
    body();
  } catch (const CheckFailure&) {
    throw;
  } catch (const Exception&) {
    return {};
  } catch (...) {
    return throw_failure(expression, std::string("throws ") + type, current_exception_text());
  }
  return throw_failure(expression, std::string("throws ") + type, "nothing");
}

template <class Body>
CheckResult check_throws_with(Body&& body, const char* expression, std::string_view text) {
  try {
    body();
  } catch (const CheckFailure&) {
    throw;
  } catch (...) {
    if (current_exception_what_contains(text))
      return {};
    return throw_failure(expression, "throws with " + quote(text), current_exception_text());
  }
  return throw_failure(expression, "throws with " + quote(text), "nothing");
}

template <class Body>
CheckResult check_nothrow(Body&& body, const char* expression) {
  try {
    body();
  } catch (const CheckFailure&) {
    throw;
  } catch (...) {
    return throw_failure(expression, "throws nothing", current_exception_text());
  }
  return {};
}

}  // namespace detail
}  // namespace check_harness
