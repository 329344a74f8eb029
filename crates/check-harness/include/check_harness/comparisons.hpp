// The comparisons behind the two-operand checks. Integers of mixed
// signedness compare by value (-1 < 2u holds); a C string compares as text
// only against a string (a char array only when it holds its terminator),
// and as a pointer against another pointer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "check_harness/check_result.hpp"
#include "check_harness/debug_text.hpp"

namespace check_harness {
namespace detail {

// The text behind a C string compared with a string; null stays null, so
// that it shows as such and never reaches strlen.
struct CStringText {
  const char* data = nullptr;
  std::size_t size = 0;

  bool is_null() const { return data == nullptr; }
  std::string_view view() const { return {data, size}; }
  std::string debug() const { return is_null() ? "nullptr" : quote(view()); }
};

template <class T>
inline constexpr bool CharPointer =
    std::is_pointer_v<T>&& std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;

template <class T>
inline constexpr bool StringType = CharArray<T> || (!std::is_pointer_v<T> &&
                                                    std::is_convertible_v<const T&, std::string_view>);

template <class T>
CStringText as_text(const T& value) {
  if constexpr (CharPointer<T>) {
    if (value == nullptr)
      return {};
    return {value, std::string_view(value).size()};
  } else if constexpr (CharArray<T>) {
    std::size_t length = 0;
    while (length < std::extent_v<T> && value[length] != '\0')
      ++length;
    return {value, length};
  } else {
    // An empty string_view may have no data; it is still a string, never null.
    const std::string_view view(value);
    return {view.data() != nullptr ? view.data() : "", view.size()};
  }
}

// A C string against a char array: as text only when the array holds its
// terminator; otherwise nothing says where the array's text ends, and the
// two compare (and show) as the pointers they are.
template <class L, class R>
inline constexpr bool PointerAndArray = (CharPointer<L> && CharArray<R>) || (CharArray<L> && CharPointer<R>);

template <class T>
bool holds_terminator(const T& array) {
  for (std::size_t index = 0; index < std::extent_v<T>; ++index) {
    if (array[index] == '\0')
      return true;
  }
  return false;
}

template <class L, class R>
bool compared_as_addresses(const L& left, const R& right) {
  if constexpr (CharArray<L>)
    return !holds_terminator(left);
  else
    return !holds_terminator(right);
}

// Both sides as text when either is a string type and the other a C string
// or a char array; then the comparison reads exactly what the debug text shows.
template <class L, class R>
inline constexpr bool ComparedAsText = (StringType<L> && (CharPointer<R> || CharArray<R>)) ||
                                       (StringType<R> && (CharPointer<L> || CharArray<L>)) ||
                                       (CharArray<L> && CharArray<R>);

template <class T>
inline constexpr bool PlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

enum class Relation : unsigned char { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

constexpr const char* relation_operator(Relation relation) {
  switch (relation) {
    case Relation::Equal:
      return "==";
    case Relation::NotEqual:
      return "!=";
    case Relation::Less:
      return "<";
    case Relation::LessEqual:
      return "<=";
    case Relation::Greater:
      return ">";
    case Relation::GreaterEqual:
      break;
  }
  return ">=";
}

template <class L, class R>
constexpr bool integers_equal(L left, R right) {
  if constexpr (std::is_signed_v<L> == std::is_signed_v<R>) {
    return left == right;
  } else if constexpr (std::is_signed_v<L>) {
    return left >= 0 && std::make_unsigned_t<L>(left) == right;
  } else {
    return right >= 0 && left == std::make_unsigned_t<R>(right);
  }
}

template <class L, class R>
constexpr bool integers_less(L left, R right) {
  if constexpr (std::is_signed_v<L> == std::is_signed_v<R>) {
    return left < right;
  } else if constexpr (std::is_signed_v<L>) {
    return left < 0 || std::make_unsigned_t<L>(left) < right;
  } else {
    return right >= 0 && left < std::make_unsigned_t<R>(right);
  }
}

// An integer against a floating-point number, or two floating-point types:
// compared in their common type, as the built-in operator would, but
// converted in the open, so that a case file built with -Wconversion
// compiles without a warning.
template <class L, class R>
inline constexpr bool MixedArithmetic = std::is_arithmetic_v<L>&& std::is_arithmetic_v<R> &&
                                        !std::is_same_v<L, R> && !(PlainInteger<L> && PlainInteger<R>);

// Only the operator of the requested relation is used, so a type that
// defines `<` alone can be checked with VORN_CHECK_LT.
template <Relation Rel, class L, class R>
bool holds(const L& left, const R& right) {
  if constexpr (MixedArithmetic<L, R>) {
    using Common = std::common_type_t<L, R>;
    return holds<Rel>(static_cast<Common>(left), static_cast<Common>(right));
  } else if constexpr (PlainInteger<L> && PlainInteger<R>) {
    if constexpr (Rel == Relation::Equal)
      return integers_equal(left, right);
    else if constexpr (Rel == Relation::NotEqual)
      return !integers_equal(left, right);
    else if constexpr (Rel == Relation::Less)
      return integers_less(left, right);
    else if constexpr (Rel == Relation::LessEqual)
      return !integers_less(right, left);
    else if constexpr (Rel == Relation::Greater)
      return integers_less(right, left);
    else
      return !integers_less(left, right);
  } else if constexpr (Rel == Relation::Equal) {
    return left == right;
  } else if constexpr (Rel == Relation::NotEqual) {
    return left != right;
  } else if constexpr (Rel == Relation::Less) {
    return left < right;
  } else if constexpr (Rel == Relation::LessEqual) {
    return left <= right;
  } else if constexpr (Rel == Relation::Greater) {
    return left > right;
  } else {
    return left >= right;
  }
}

template <Relation Rel>
bool texts_hold(const CStringText& left, const CStringText& right) {
  // A null C string equals only another null one and is ordered with nothing.
  if (left.is_null() || right.is_null()) {
    const bool both = left.is_null() && right.is_null();
    if constexpr (Rel == Relation::Equal)
      return both;
    else if constexpr (Rel == Relation::NotEqual)
      return !both;
    else
      return false;
  }
  return holds<Rel>(left.view(), right.view());
}

// "assertion `left == right` failed", the two values and, when the
// expressions are given, the line that names them.
std::string relation_failure(const char* operation, const std::string& left, const std::string& right,
                             const char* left_expression, const char* right_expression);

// Out of the check site's way: the site compiles to its comparison and a
// call, and only one copy of the failure's text building exists per type.
template <Relation Rel, class L, class R>
[[gnu::noinline, gnu::cold]] CheckResult relation_failed(const L& left, const R& right,
                                                         const char* left_expression,
                                                         const char* right_expression) {
  if constexpr (ComparedAsText<L, R>) {
    return check_failed(relation_failure(relation_operator(Rel), as_text(left).debug(),
                                         as_text(right).debug(), left_expression, right_expression));
  } else {
    return check_failed(relation_failure(relation_operator(Rel), debug_text(left), debug_text(right),
                                         left_expression, right_expression));
  }
}

// The expressions are null for the forms whose texts carry none.
template <Relation Rel, class L, class R>
[[gnu::noinline]] CheckResult compare(const L& left, const R& right, const char* left_expression,
                                      const char* right_expression) {
  bool held = false;
  if constexpr (PointerAndArray<L, R>) {
    if (compared_as_addresses(left, right)) {
      const char* const left_address = left;
      const char* const right_address = right;
      if (holds<Rel>(left_address, right_address))
        return {};
      return relation_failed<Rel>(left_address, right_address, left_expression, right_expression);
    }
  }
  if constexpr (ComparedAsText<L, R>) {
    held = texts_hold<Rel>(as_text(left), as_text(right));
  } else {
    held = holds<Rel>(left, right);
  }
  if (held)
    return {};
  return relation_failed<Rel>(left, right, left_expression, right_expression);
}

// |left - right| <= tolerance: absolute, or relative to the larger magnitude
// of the two. A NaN on either side is never near anything.
std::string near_failure(const std::string& left, const std::string& right, const std::string& tolerance,
                         bool relative, const char* left_expression, const char* right_expression,
                         const char* tolerance_expression);

template <class L, class R, class T>
CheckResult compare_near(const L& left, const R& right, const T& tolerance, bool relative,
                         const char* left_expression, const char* right_expression,
                         const char* tolerance_expression) {
  // Without <cmath>, which would weigh on every case file's build.
  const auto magnitude = [](long double x) { return x < 0 ? -x : x; };
  const long double a = static_cast<long double>(left);
  const long double b = static_cast<long double>(right);
  long double allowed = static_cast<long double>(tolerance);
  if (relative)
    allowed *= magnitude(a) > magnitude(b) ? magnitude(a) : magnitude(b);
  // Written so that a NaN anywhere fails.
  if (magnitude(a - b) <= allowed)
    return {};
  return check_failed(near_failure(debug_text(left), debug_text(right), debug_text(tolerance), relative,
                                   left_expression, right_expression, tolerance_expression));
}

}  // namespace detail
}  // namespace check_harness
