// Whether an expression is valid for a type, in the form C++17 offers: the
// checks and their debug texts choose a branch by what a type can do, and a
// case file may be compiled without concepts.
#pragma once

#include <type_traits>

namespace check_harness::detail {

// What Detected names when the expression is not valid: convertible to
// nothing, so that a test of the expression's type fails as well.
struct Undetected {
  Undetected() = delete;
  ~Undetected() = delete;
  Undetected(const Undetected&) = delete;
  Undetected& operator=(const Undetected&) = delete;
};

template <class AlwaysVoid, template <class...> class Expression, class... Types>
struct Detect {
  using type = Undetected;
};

template <template <class...> class Expression, class... Types>
struct Detect<std::void_t<Expression<Types...>>, Expression, Types...> {
  using type = Expression<Types...>;
};

// The type of Expression<Types...>, or Undetected when it is not valid.
template <template <class...> class Expression, class... Types>
using Detected = typename Detect<void, Expression, Types...>::type;

template <template <class...> class Expression, class... Types>
inline constexpr bool is_detected = !std::is_same_v<Detected<Expression, Types...>, Undetected>;

}  // namespace check_harness::detail
