// A generic, multi-threaded check harness: case descriptors, the entry that
// runs them, process start-up, and the check macros that cases use.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace check_harness {

enum class CaseKind : std::uint8_t { Unit, Integration, DocExample, Unknown };

// What outcome of a case's run counts as a pass.
struct ExpectedAbort {
  enum class Mode : std::uint8_t { None, Any, WithMessage };
  Mode mode = Mode::None;
  const char* message = nullptr;  // the text the abort message must contain, for WithMessage
};

// A runner returns success, or a failure message; a failed check inside it
// aborts the case instead (see fail_check below).
using RunnerResult = std::expected<void, std::string>;
using Runner = RunnerResult (*)();

struct CaseTraits;  // tags, benchmark mark and row context: check_harness/case_traits.hpp

struct CheckCase {
  const char* name = "";  // module path and function name, e.g. "tests::applies_ostrel_fields"
  bool ignore = false;
  const char* ignore_message = nullptr;  // nullptr: no message
  const char* source_path = "";          // relative to the repository root
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;  // one past the last character of the bare function name
  ExpectedAbort expected_abort{};
  bool compile_fail = false;  // documentation example expected not to build
  bool no_run = false;        // documentation example built but not run
  CaseKind kind = CaseKind::Unit;
  Runner runner = nullptr;
  // Null for a plain case; set for tagged, parameterised and benchmark cases.
  const CaseTraits* traits = nullptr;
};

// Reads the recorded command line, then prints help, lists, or runs the cases.
// Returns when help was printed, a listing succeeded, or no case failed; in every
// other outcome it ends the process with status 101 and does not return.
void run_check_harness(const CheckCase* const* cases, std::size_t count);

enum class SigpipePolicy : std::uint8_t { Ignore, Inherit };

// Process start-up: reopens closed descriptors 0-2 on the null device, applies
// the broken-pipe policy, records the arguments (a non-UTF-8 argument is fatal)
// and calls `entry` inside a boundary that turns an escaped check failure into
// an abort report on standard error and status 101. Returns the process status.
int start_runtime(int argc, char** argv, void (*entry)(), SigpipePolicy policy = SigpipePolicy::Ignore);

// The arguments recorded by start_runtime, the program path first.
std::span<const std::string> recorded_arguments();

// ---------------------------------------------------------------------------
// Check failures.

// Thrown by a failed check; the harness catches it per case and reports the
// position and message. Deliberately not a std::exception, so that a case's
// own catch (const std::exception&) cannot swallow a failed check.
struct CheckFailure {
  std::string message;
  std::source_location location;
};

[[noreturn]] void fail_check(std::string message, std::source_location location);

// Starts a thread whose printing is captured into the same buffer as the
// calling case's, so that helpers a case starts report with it.
std::thread start_thread(std::function<void()> body);

// ---------------------------------------------------------------------------
// Debug texts used in check messages: integers in decimal, byte sequences as
// "[1, 2, 3]", strings quoted, and anything with a debug() member through it.

namespace detail {
std::string quote(std::string_view text);
std::string error_code_debug(int value, std::string_view description);

// Adapts a case body (no result; a failed check aborts it) to a Runner.
template <void (*Body)()>
RunnerResult run_case_body() {
  Body();
  return {};
}

template <class T>
concept HasDebugMember = requires(const T& value) {
  { value.debug() } -> std::convertible_to<std::string>;
};
// clang-format 14 splits the conjunction after a requires-expression apart.
// clang-format off
template <class T>
concept ByteRange = requires(const T& value) {
  std::begin(value);
  std::end(value);
} && std::is_same_v<std::remove_cvref_t<decltype(*std::begin(std::declval<const T&>()))>, std::uint8_t>;
// clang-format on
}  // namespace detail

template <class T>
std::string debug_text(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return detail::quote(std::string_view(value));
  } else if constexpr (detail::HasDebugMember<T>) {
    return value.debug();
  } else if constexpr (std::is_same_v<T, std::error_code>) {
    return detail::error_code_debug(value.value(), value.message());
  } else if constexpr (detail::ByteRange<T>) {
    std::string text = "[";
    bool first = true;
    for (std::uint8_t byte : value) {
      if (!first)
        text += ", ";
      first = false;
      text += std::to_string(byte);
    }
    return text + "]";
  } else {
    static_assert(sizeof(T) == 0, "no debug text for this type");
  }
}

namespace detail {

// The fixed message of a step that had to succeed but returned an error.
inline constexpr std::string_view kErrorAbortMessage = "a step that had to succeed returned an error";

template <class L, class R>
void check_equal(const L& left, const R& right, bool want_equal, std::source_location location) {
  if ((left == right) == want_equal)
    return;
  fail_check(
      std::string(want_equal ? "assertion `left == right` failed" : "assertion `left != right` failed") +
          "\n  left: " + debug_text(left) + "\n right: " + debug_text(right),
      location);
}

enum class Ordering : std::uint8_t { Less, LessEqual, Greater, GreaterEqual };

// Only the operator of the requested ordering is used, so a type that defines
// `<` alone can be checked with VORN_CHECK_LT.
template <Ordering Order, class L, class R>
void check_order(const L& left, const R& right, std::source_location location) {
  std::string_view operation;
  bool holds = false;
  if constexpr (Order == Ordering::Less) {
    operation = "<";
    holds = left < right;
  } else if constexpr (Order == Ordering::LessEqual) {
    operation = "<=";
    holds = left <= right;
  } else if constexpr (Order == Ordering::Greater) {
    operation = ">";
    holds = left > right;
  } else {
    operation = ">=";
    holds = left >= right;
  }
  if (holds)
    return;
  fail_check("assertion `left " + std::string(operation) + " right` failed\n  left: " + debug_text(left) +
                 "\n right: " + debug_text(right),
             location);
}

// Unwraps a std::expected-like result, or aborts with the error's debug text.
template <class E>
decltype(auto) check_ok(E&& result, std::source_location location) {
  if (!result.has_value()) {
    fail_check(std::string(kErrorAbortMessage) + ": " + debug_text(result.error()), location);
  }
  if constexpr (std::is_void_v<typename std::remove_cvref_t<E>::value_type>) {
    return;
  } else {
    return *std::forward<E>(result);
  }
}

}  // namespace detail
}  // namespace check_harness

// A condition that must hold; the message is "assertion failed: " and the text.
#define VORN_CHECK_MSG(condition, text)                                       \
  do {                                                                        \
    if (!(condition))                                                         \
      ::check_harness::fail_check(std::string("assertion failed: ") + (text), \
                                  std::source_location::current());           \
  } while (false)
#define VORN_CHECK(condition) VORN_CHECK_MSG(condition, #condition)
#define VORN_CHECK_EQ(left, right) \
  ::check_harness::detail::check_equal((left), (right), true, std::source_location::current())
#define VORN_CHECK_NE(left, right) \
  ::check_harness::detail::check_equal((left), (right), false, std::source_location::current())
#define VORN_CHECK_LT(left, right)                                               \
  ::check_harness::detail::check_order<::check_harness::detail::Ordering::Less>( \
      (left), (right), std::source_location::current())
#define VORN_CHECK_LE(left, right)                                                    \
  ::check_harness::detail::check_order<::check_harness::detail::Ordering::LessEqual>( \
      (left), (right), std::source_location::current())
#define VORN_CHECK_GT(left, right)                                                  \
  ::check_harness::detail::check_order<::check_harness::detail::Ordering::Greater>( \
      (left), (right), std::source_location::current())
#define VORN_CHECK_GE(left, right)                                                       \
  ::check_harness::detail::check_order<::check_harness::detail::Ordering::GreaterEqual>( \
      (left), (right), std::source_location::current())
// Evaluates to the success value; aborts with the error's debug text otherwise.
#define VORN_CHECK_OK(result) ::check_harness::detail::check_ok((result), std::source_location::current())
