// How a value shows in a failed check's expansion: a user's
// Catch::StringMaker<T> first, then operator<<, then the shapes suites expect
// ("text" quoted, 'c', 1.5f, { 1, 2, 3 }), then the harness's own debug text.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <check_harness/debug_text.hpp>

namespace Catch {

// Turns a value into text through one entry point, stringify, which strips const and references
// and calls StringMaker. Unless that is specialised for the type, default_text picks a form at
// compile time, and the order of its branches is the rule: built-in types and text first, then
// operator<<, then ranges, then debug_text. Ranges call stringify again for each element, so a
// specialisation also applies inside them.
template <class T, class = void>
struct StringMaker;

namespace Detail {

std::string quoted_text(std::string_view text);
std::string double_text(double value);
std::string float_text(float value);
// Takes a function pointer and an untyped address, so it need not be a template; the caller's
// lambda restores the type.
std::string streamed(void (*write)(std::ostream&, const void*), const void* value);

template <class T>
using StreamedInto = decltype(std::declval<std::ostream&>() << std::declval<const T&>());
// The result must convert to std::ostream&, so a << that returns something else does not count.
template <class T>
inline constexpr bool is_streamable =
    std::is_convertible_v<check_harness::detail::Detected<StreamedInto, T>, std::ostream&>;

template <class T>
using BeginOf = decltype(std::begin(std::declval<const T&>()));
template <class T>
inline constexpr bool is_range = check_harness::detail::is_detected<BeginOf, T>;

template <class T>
std::string stringify(const T& value) {
  return StringMaker<std::remove_cv_t<std::remove_reference_t<T>>>::convert(value);
}

// An empty range gives "{ }", and 1, 2 gives "{ 1, 2 }".
template <class Range>
std::string range_text(const Range& range) {
  std::string text = "{ ";
  bool first = true;
  for (const auto& element : range) {
    if (!first)
      text += ", ";
    first = false;
    text += stringify(element);
  }
  return text + (first ? "}" : " }");
}

template <class T>
std::string default_text(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                       std::is_same_v<T, unsigned char>) {
    return check_harness::debug_text(value);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, long double>) {
    // A long double is narrowed to double, so extra digits are lost.
    return double_text(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, float>) {
    return float_text(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T> &&
                       !std::is_array_v<T>) {
    // Pointers and arrays are kept out so that the branches below can check for null and stay
    // within the array.
    return quoted_text(std::string_view(value));
  } else if constexpr (std::is_array_v<T> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
    std::size_t length = 0;
    // Stops at the array's end even without a terminator; characters after a '\0' are not shown.
    while (length < std::extent_v<T> && value[length] != '\0')
      ++length;
    return quoted_text(std::string_view(value, length));
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return value == nullptr ? std::string("{null string}") : quoted_text(value);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_pointer_v<T>) {
    return check_harness::debug_text(value);
  } else if constexpr (is_streamable<T> && !std::is_enum_v<T>) {
    // Enums are excluded, since an unscoped one would stream as its integer.
    return streamed([](std::ostream& out, const void* object) { out << *static_cast<const T*>(object); },
                    &value);
  } else if constexpr (is_range<T>) {
    return range_text(value);
  } else {
    return check_harness::debug_text(value);
  }
}

}  // namespace Detail

// Specialise for a type of your own: static std::string convert(const T&).
template <class T, class>
struct StringMaker {
  static std::string convert(const T& value) { return Detail::default_text(value); }
};

}  // namespace Catch
