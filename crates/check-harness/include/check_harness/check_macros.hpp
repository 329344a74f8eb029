// The check macros. VORN_CHECK_* fail the case at once; VORN_EXPECT_* record
// the failure and let the case go on, failing it at its end. Every form but
// VORN_CHECK_OK takes a streamed message: VORN_EXPECT_EQ(a, b) << "row " << i;
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "check_harness/addresses.hpp"
#include "check_harness/check_context.hpp"
#include "check_harness/check_result.hpp"
#include "check_harness/comparisons.hpp"
#include "check_harness/exception_checks.hpp"

namespace check_harness::detail {

// The fixed message of a step that had to succeed but returned an error.
inline constexpr std::string_view kErrorAbortMessage = "a step that had to succeed returned an error";

// Fails the case with the fixed message and the error's debug text. The text
// shows no context, but the failure's parts still list it.
[[noreturn]] void fail_step(std::string error_text, const char* expression, SourceLocation location);

// Unwraps a std::expected-like result, or aborts with the error's debug text.
template <class E>
decltype(auto) check_ok(E&& result, const char* expression, SourceLocation location) {
  // The error is read only after has_value() has said there is no value, since error() on a
  // std::expected that holds a value is undefined. The result type has to offer has_value(),
  // error(), value_type and, unless that is void, operator*.
  if (!result.has_value()) {
    // fail_step is [[noreturn]], so control cannot fall through to the dereference below with an
    // empty result. The debug text is built only on this path; a successful result costs one test.
    fail_step(debug_text(result.error()), expression, location);
  }
  // For an lvalue argument E is itself a reference, which has no nested value_type, so the
  // reference is stripped first and then any const. A void value_type takes its own branch, so a
  // result type without a usable operator* still works as a bare success check.
  if constexpr (std::is_void_v<typename std::remove_cv_t<std::remove_reference_t<E>>::value_type>) {
    return;
  } else {
    // With decltype(auto) the forward decides what comes back: a std::expected lvalue gives a
    // reference to its stored value, a temporary gives an rvalue reference into that temporary.
    // The temporary dies at the end of the full expression, so the value has to be taken by value,
    // as in auto v = VORN_CHECK_OK(parse()), and not bound to a reference.
    return *std::forward<E>(result);
  }
}

}  // namespace check_harness::detail

// Rel is pasted after Relation:: and has to be one of its enumerators. The texts arrive already
// stringised from the outer macro, because by this level the operands have had their own macros
// expanded. The parentheses keep each operand a single argument to compare.
#define VORN_RELATION_(Rel, left, right, left_text, right_text)                                        \
  ::check_harness::detail::compare<::check_harness::detail::Relation::Rel>((left), (right), left_text, \
                                                                           right_text)

// Fatal forms. VORN_CHECK, VORN_CHECK_EQ and VORN_CHECK_NE keep their fixed
// texts, which name no expressions; every other form names them in a line
// "  where: left is ..., right is ...".

// A condition that must hold; the message is "assertion failed: " and the
// text. `written` is the condition as the case wrote it: VORN_CHECK passes it
// on stringised here, since a stringising one level down would see its
// macros expanded.
#define VORN_CONDITION_SITE_(condition, text, written, Site)                      \
  VORN_CHECK_SITE_((condition) ? ::check_harness::detail::CheckResult{}           \
                               : ::check_harness::detail::condition_failed(text), \
                   Site, ::check_harness::detail::Operands(written))
// `text` sits in the failing arm of the conditional, so it is evaluated only when the condition is
// false. A condition with a comma outside parentheses, such as std::is_same_v<A, B>, needs an
// extra pair around it, or the preprocessor splits it into two arguments.
#define VORN_CHECK_MSG(condition, text) VORN_CONDITION_SITE_(condition, text, #condition, FatalSite)
// The spelling of the condition doubles as the message: VORN_CHECK(size > 0) fails with "assertion
// failed: size > 0".
#define VORN_CHECK(condition) VORN_CONDITION_SITE_(condition, #condition, #condition, FatalSite)
// The two null texts are what keep the "where:" line out of the message. The expressions still
// reach the failure through Operands, so they are recorded even though the text does not show
// them.
#define VORN_CHECK_EQ(left, right)                                                  \
  VORN_CHECK_SITE_(VORN_RELATION_(Equal, left, right, nullptr, nullptr), FatalSite, \
                   ::check_harness::detail::Operands(#left, #right))
// Null texts for the same reason as in VORN_CHECK_EQ; passing #left and #right here would change
// the fixed text.
#define VORN_CHECK_NE(left, right)                                                     \
  VORN_CHECK_SITE_(VORN_RELATION_(NotEqual, left, right, nullptr, nullptr), FatalSite, \
                   ::check_harness::detail::Operands(#left, #right))
// Reads in the written order, left < right: 2 and 3 pass, 3 and 3 fail.
#define VORN_CHECK_LT(left, right)                                              \
  VORN_CHECK_SITE_(VORN_RELATION_(Less, left, right, #left, #right), FatalSite, \
                   ::check_harness::detail::Operands(#left, #right))
// Includes the boundary, so 3 and 3 pass here.
#define VORN_CHECK_LE(left, right)                                                   \
  VORN_CHECK_SITE_(VORN_RELATION_(LessEqual, left, right, #left, #right), FatalSite, \
                   ::check_harness::detail::Operands(#left, #right))
// Has its own relation instead of swapping the operands into Less, so left and right in the report
// match the order in the source.
#define VORN_CHECK_GT(left, right)                                                 \
  VORN_CHECK_SITE_(VORN_RELATION_(Greater, left, right, #left, #right), FatalSite, \
                   ::check_harness::detail::Operands(#left, #right))
#define VORN_CHECK_GE(left, right)                                                      \
  VORN_CHECK_SITE_(VORN_RELATION_(GreaterEqual, left, right, #left, #right), FatalSite, \
                   ::check_harness::detail::Operands(#left, #right))
// |left - right| <= tolerance.
#define VORN_CHECK_NEAR(left, right, tolerance)                                                              \
  VORN_CHECK_SITE_(                                                                                          \
      ::check_harness::detail::compare_near((left), (right), (tolerance), false, #left, #right, #tolerance), \
      FatalSite, ::check_harness::detail::Operands(#left, #right, #tolerance))
// |left - right| <= fraction * max(|left|, |right|).
#define VORN_CHECK_NEAR_RELATIVE(left, right, fraction)                                                   \
  VORN_CHECK_SITE_(                                                                                       \
      ::check_harness::detail::compare_near((left), (right), (fraction), true, #left, #right, #fraction), \
      FatalSite, ::check_harness::detail::Operands(#left, #right, #fraction))
// Variadic so that an expression with bare commas, such as make<int, 4>(x), needs no extra
// parentheses. The lambda delays evaluation until check_throws calls it, and captures by reference
// so that the expression works on the case's own locals. The cast to void discards the result,
// including a [[nodiscard]] one.
#define VORN_CHECK_THROWS(...)                                                                        \
  VORN_CHECK_SITE_(::check_harness::detail::check_throws([&] { (void)(__VA_ARGS__); }, #__VA_ARGS__), \
                   FatalSite, ::check_harness::detail::Operands(#__VA_ARGS__))
// The type comes second, so this form cannot be variadic: an expression with a bare comma needs
// parentheses. Those do not help a type such as std::pair<A, B>, which needs an alias.
#define VORN_CHECK_THROWS_AS(expression, Type)                                                         \
  VORN_CHECK_SITE_(                                                                                    \
      ::check_harness::detail::check_throws_as<Type>([&] { (void)(expression); }, #expression, #Type), \
      FatalSite, ::check_harness::detail::Operands(#expression))
// The exception's what() contains `text`.
#define VORN_CHECK_THROWS_WITH(expression, text)                                                    \
  VORN_CHECK_SITE_(                                                                                 \
      ::check_harness::detail::check_throws_with([&] { (void)(expression); }, #expression, (text)), \
      FatalSite, ::check_harness::detail::Operands(#expression, #text))
// Takes an expression, not a statement: it is placed inside (void)(...), so a declaration or a
// loop does not compile here.
#define VORN_CHECK_NOTHROW(...)                                                                        \
  VORN_CHECK_SITE_(::check_harness::detail::check_nothrow([&] { (void)(__VA_ARGS__); }, #__VA_ARGS__), \
                   FatalSite, ::check_harness::detail::Operands(#__VA_ARGS__))
// Both operands point at the same place (pointers or arrays, compared as
// addresses and shown as such), or do not.
#define VORN_CHECK_SAME(left, right)                                                  \
  VORN_CHECK_SITE_(VORN_RELATION_(Equal, ::check_harness::address_of(left),           \
                                  ::check_harness::address_of(right), #left, #right), \
                   FatalSite, ::check_harness::detail::Operands(#left, #right))
// A null pointer converts to a null Address, so VORN_CHECK_NOT_SAME(p, nullptr) demands a non-null
// p. The texts name the operands as written, without the address_of wrapper.
#define VORN_CHECK_NOT_SAME(left, right)                                              \
  VORN_CHECK_SITE_(VORN_RELATION_(NotEqual, ::check_harness::address_of(left),        \
                                  ::check_harness::address_of(right), #left, #right), \
                   FatalSite, ::check_harness::detail::Operands(#left, #right))
// Evaluates to the success value; aborts with the error's debug text otherwise.
#define VORN_CHECK_OK(result) ::check_harness::detail::check_ok((result), #result, VORN_SOURCE_LOCATION_())

// Non-fatal forms: the same checks, recorded.
#define VORN_EXPECT_MSG(condition, text) VORN_CONDITION_SITE_(condition, text, #condition, RecordedSite)
// The case goes on after a failure, so later lines must not depend on the condition. Before
// dereferencing p, use VORN_CHECK(p != nullptr) instead.
#define VORN_EXPECT(condition) VORN_CONDITION_SITE_(condition, #condition, #condition, RecordedSite)
// Unlike VORN_CHECK_EQ, this passes the expression texts to compare, so the failure says which
// expressions differed. That helps when one case records several failures.
#define VORN_EXPECT_EQ(left, right)                                                 \
  VORN_CHECK_SITE_(VORN_RELATION_(Equal, left, right, #left, #right), RecordedSite, \
                   ::check_harness::detail::Operands(#left, #right))
// Names its operands too, so its message differs from that of VORN_CHECK_NE for the same values.
#define VORN_EXPECT_NE(left, right)                                                    \
  VORN_CHECK_SITE_(VORN_RELATION_(NotEqual, left, right, #left, #right), RecordedSite, \
                   ::check_harness::detail::Operands(#left, #right))
#define VORN_EXPECT_LT(left, right)                                                \
  VORN_CHECK_SITE_(VORN_RELATION_(Less, left, right, #left, #right), RecordedSite, \
                   ::check_harness::detail::Operands(#left, #right))
#define VORN_EXPECT_LE(left, right)                                                     \
  VORN_CHECK_SITE_(VORN_RELATION_(LessEqual, left, right, #left, #right), RecordedSite, \
                   ::check_harness::detail::Operands(#left, #right))
#define VORN_EXPECT_GT(left, right)                                                   \
  VORN_CHECK_SITE_(VORN_RELATION_(Greater, left, right, #left, #right), RecordedSite, \
                   ::check_harness::detail::Operands(#left, #right))
#define VORN_EXPECT_GE(left, right)                                                        \
  VORN_CHECK_SITE_(VORN_RELATION_(GreaterEqual, left, right, #left, #right), RecordedSite, \
                   ::check_harness::detail::Operands(#left, #right))
// The false argument selects an absolute tolerance: 100 and 103 pass with 5, since 3 <= 5, and
// fail with 2.
#define VORN_EXPECT_NEAR(left, right, tolerance)                                                             \
  VORN_CHECK_SITE_(                                                                                          \
      ::check_harness::detail::compare_near((left), (right), (tolerance), false, #left, #right, #tolerance), \
      RecordedSite, ::check_harness::detail::Operands(#left, #right, #tolerance))
#define VORN_EXPECT_NEAR_RELATIVE(left, right, fraction)                                                  \
  VORN_CHECK_SITE_(                                                                                       \
      ::check_harness::detail::compare_near((left), (right), (fraction), true, #left, #right, #fraction), \
      RecordedSite, ::check_harness::detail::Operands(#left, #right, #fraction))
// When nothing is thrown, the expression has run to its end and its side effects stay in place for
// the rest of the case.
#define VORN_EXPECT_THROWS(...)                                                                       \
  VORN_CHECK_SITE_(::check_harness::detail::check_throws([&] { (void)(__VA_ARGS__); }, #__VA_ARGS__), \
                   RecordedSite, ::check_harness::detail::Operands(#__VA_ARGS__))
#define VORN_EXPECT_THROWS_AS(expression, Type)                                                        \
  VORN_CHECK_SITE_(                                                                                    \
      ::check_harness::detail::check_throws_as<Type>([&] { (void)(expression); }, #expression, #Type), \
      RecordedSite, ::check_harness::detail::Operands(#expression))
// `text` is an ordinary argument, evaluated before check_throws_with runs the lambda. It therefore
// cannot depend on what the expression does, and an exception from `text` itself is raised outside
// the check.
#define VORN_EXPECT_THROWS_WITH(expression, text)                                                   \
  VORN_CHECK_SITE_(                                                                                 \
      ::check_harness::detail::check_throws_with([&] { (void)(expression); }, #expression, (text)), \
      RecordedSite, ::check_harness::detail::Operands(#expression, #text))
// After a recorded failure the expression may have stopped halfway, and the following lines see
// whatever state it left.
#define VORN_EXPECT_NOTHROW(...)                                                                       \
  VORN_CHECK_SITE_(::check_harness::detail::check_nothrow([&] { (void)(__VA_ARGS__); }, #__VA_ARGS__), \
                   RecordedSite, ::check_harness::detail::Operands(#__VA_ARGS__))
// address_of takes its operand by reference, so an array keeps its type and stands for its first
// element: for int a[4], a and &a[0] are the same. Both sides become untyped addresses, so pointee
// types may differ, but no base-class adjustment is made: a derived pointer and a pointer to its
// second base can count as different places.
#define VORN_EXPECT_SAME(left, right)                                                 \
  VORN_CHECK_SITE_(VORN_RELATION_(Equal, ::check_harness::address_of(left),           \
                                  ::check_harness::address_of(right), #left, #right), \
                   RecordedSite, ::check_harness::detail::Operands(#left, #right))
// Two separate char arrays holding equal text pass, because their contents are not read.
#define VORN_EXPECT_NOT_SAME(left, right)                                             \
  VORN_CHECK_SITE_(VORN_RELATION_(NotEqual, ::check_harness::address_of(left),        \
                                  ::check_harness::address_of(right), #left, #right), \
                   RecordedSite, ::check_harness::detail::Operands(#left, #right))
