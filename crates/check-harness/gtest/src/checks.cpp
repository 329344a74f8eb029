// The checks' comparisons that need no template, and the reporting of a
// failed check through the harness.
#include <cxxabi.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "gtest/gtest.h"
#include "test_state.hpp"

namespace testing {

AssertionResult AssertionSuccess() {
  return AssertionResult(true);
}

AssertionResult AssertionFailure() {
  return AssertionResult(false);
}

AssertionResult AssertionFailure(const Message& message) {
  return AssertionFailure() << message;
}

namespace internal {

// Each thread has its own state, made on first use, so fatal_failure_in_current_test sees only the
// failures reported on the thread that asks.
TestState& test_state() {
  thread_local TestState state;
  return state;
}

// A default outcome has neither compared nor text set, and Reporter takes it as a check that held.
CheckOutcome success() {
  return {};
}

CheckOutcome failure_text(std::string text) {
  CheckOutcome outcome;
  outcome.text = std::make_unique<std::string>(std::move(text));
  return outcome;
}

CheckOutcome from_assertion(const AssertionResult& result) {
  if (result)
    return success();
  return failure_text(result.message());
}

namespace {

// The failure as GoogleTest's checks word it, for the checks that look into
// failures' messages.
std::string failure_message(const CheckOutcome& outcome, const std::string& streamed) {
  // Only a failed outcome may come here: without compared, text is dereferenced. Reporter returns
  // early on a check that held, which keeps this true.
  std::string text;
  if (outcome.compared != nullptr) {
    const check_harness::Comparison& compared = *outcome.compared;
    // Shows the value only where it adds something: expression x with value 3 gives "x" and a line
    // "Which is: 3", while the literal 3, whose value reads the same, gives a single line.
    const auto operand = [](const std::string& expression, const std::string& value) {
      return "  " + expression + (value != expression ? "\n    Which is: " + value : std::string()) + "\n";
    };
    // Only the bare operation takes this wording. The longer ones, such as "== (ignoring case)"
    // from string_outcome, fall to the other branch and read "Expected: (a) == (ignoring case)
    // (b), actual: ...".
    if (compared.operation == "==")
      text = "Expected equality of these values:\n" + operand(compared.left_expression, compared.left_value) +
             operand(compared.right_expression, compared.right_value);
    else
      text = "Expected: (" + compared.left_expression + ") " + compared.operation + " (" +
             compared.right_expression + "), actual: " + compared.left_value + " vs " + compared.right_value +
             "\n";
    // Both wordings end in a newline. It is dropped so that a streamed message is joined by
    // exactly one and a text without one ends cleanly.
    text.pop_back();
  } else {
    text = *outcome.text;
  }
  return streamed.empty() ? text : text + "\n" + streamed;
}

}  // namespace

// Assigning the streamed message is what reports the check. A failure goes first to the
// interceptors, and only if none keeps it does it mark the thread's state and reach the harness.
void Reporter::operator=(const Message& message) const {
  if (outcome_)
    return;  // SUCCEED()
  // This must come before the state is touched: a failure that an interceptor keeps is an expected
  // one and must not mark the test as failed.
  if (FailureInterceptor::keep(fatal_, file_, line_, failure_message(outcome_, message.GetString())))
    return;
  TestState& state = test_state();
  (fatal_ ? state.fatal_failure : state.nonfatal_failure) = true;
  const check_harness::SourceLocation location(file_, static_cast<std::uint_least32_t>(line_), 0);
  // Recorded either way: a fatal check returns from its function, as it
  // does under GoogleTest, and the test goes on from its caller.
  if (outcome_.compared != nullptr) {
    // The harness gets the comparison's separate fields here; the wording from failure_message
    // serves only the interceptors.
    check_harness::report_comparison(*outcome_.compared, check_harness::Severity::Recorded, location,
                                     message.GetString());
  } else {
    check_harness::report_failure(*outcome_.text, check_harness::Severity::Recorded, location,
                                  message.GetString());
  }
}

// Only records the skip in the calling thread's state. A second skip on the same thread replaces
// the message of the first.
void Skipper::operator=(const Message& message) const {
  TestState& state = test_state();
  state.skipped = true;
  state.skip_message = message.GetString();
  (void)file_;
  (void)line_;
}

bool fatal_failure_in_current_test() {
  return test_state().fatal_failure;
}

std::string trace_text(const Message& message) {
  return message.GetString();
}

namespace {

// The null test has to come first, since a string_view cannot be built from a null pointer.
std::string c_string_text(const char* text) {
  return text == nullptr ? "NULL" : check_harness::debug_text(std::string_view(text));
}

std::string wide_text(const wchar_t* text) {
  if (text == nullptr)
    return "NULL";
  std::string out = "L\"";
  for (; *text != L'\0'; ++text) {
    const auto code = static_cast<std::uint32_t>(*text);
    // Printable ASCII is copied as it is. The quote and the backslash are escaped with the rest,
    // so they cannot be taken for the closing quote or for the start of an escape: a quote becomes
    // \x22.
    if (code >= 0x20 && code < 0x7f && code != '"' && code != '\\') {
      out += static_cast<char>(code);
    } else {
      // The longest escape is a backslash, an x and eight hex digits, 11 bytes with the
      // terminator, so 16 are enough.
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\x%X", code);
      out += escaped;
    }
  }
  return out + "\"";
}

// Both pointers must be non-null; strings_equal sees to that before it calls either overload.
bool case_insensitive_equal(const char* left, const char* right) {
  for (; *left != '\0' && *right != '\0'; ++left, ++right) {
    // std::tolower is defined only for EOF and values an unsigned char can hold, so a negative
    // char has to be cast first.
    if (std::tolower(static_cast<unsigned char>(*left)) != std::tolower(static_cast<unsigned char>(*right)))
      return false;
  }
  // The loop stops at the end of the shorter string, so equality here means both ended together:
  // "abc" against "ABCD" compares the terminator with 'D' and fails.
  return *left == *right;
}

bool case_insensitive_equal(const wchar_t* left, const wchar_t* right) {
  for (; *left != L'\0' && *right != L'\0'; ++left, ++right) {
    if (std::towlower(static_cast<wint_t>(*left)) != std::towlower(static_cast<wint_t>(*right)))
      return false;
  }
  return *left == *right;
}

template <class Char>
bool strings_equal(const Char* left, const Char* right, bool ignore_case) {
  // Null equals only null.
  if (left == nullptr || right == nullptr)
    return left == right;
  if (ignore_case)
    return case_insensitive_equal(left, right);
  // The lengths are compared first, so that compare never reads past the end of the shorter
  // string.
  return std::char_traits<Char>::length(left) == std::char_traits<Char>::length(right) &&
         std::char_traits<Char>::compare(left, right, std::char_traits<Char>::length(left)) == 0;
}

// Builds the failure for all four string checks. held tells whether the check passed, while equal
// tells which relation was asked for and so only picks the operator shown.
CheckOutcome string_outcome(bool held, bool equal, bool ignore_case, std::string left, std::string right,
                            const char* lt, const char* rt) {
  if (held)
    return success();
  CheckOutcome outcome;
  outcome.compared = std::make_unique<check_harness::Comparison>();
  outcome.compared->operation = std::string(equal ? "==" : "!=") + (ignore_case ? " (ignoring case)" : "");
  outcome.compared->left_value = std::move(left);
  outcome.compared->right_value = std::move(right);
  outcome.compared->left_expression = lt;
  outcome.compared->right_expression = rt;
  return outcome;
}

// Floating-point values within 4 units in the last place, as GoogleTest's
// FLOAT_EQ and DOUBLE_EQ.
template <class Float, class Bits>
bool almost_equal(Float left, Float right) {
  // A NaN equals nothing, itself included. The bit distance below would call two identical NaNs
  // equal, so they are turned away here.
  if (std::isnan(left) || std::isnan(right))
    return false;
  // Maps the sign-and-magnitude bits to unsigned integers that rise with the value, so that
  // neighbouring floats differ by 1. For float, +0.0 and -0.0 both become 0x80000000, and the
  // smallest negative value becomes 0x7FFFFFFF.
  const auto biased = [](Float value) {
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
    return (bits & sign) != 0 ? ~bits + 1 : sign | bits;
  };
  const Bits a = biased(left);
  const Bits b = biased(right);
  // The smaller is taken from the larger because the subtraction is unsigned and would wrap the
  // other way. From 1.0f (0x3F800000), 0x3F800004 still passes and 0x3F800005 does not.
  return (a >= b ? a - b : b - a) <= 4;
}

template <class Float>
std::string float_text(Float value) {
  return check_harness::debug_text(value);
}

}  // namespace

CheckOutcome check_streq(const char* left, const char* right, const char* lt, const char* rt, bool equal,
                         bool ignore_case) {
  const bool same = strings_equal(left, right, ignore_case);
  // Comparing same with equal serves both directions: with equal false, two different strings give
  // false == false, and the check holds.
  return string_outcome(same == equal, equal, ignore_case, c_string_text(left), c_string_text(right), lt, rt);
}

CheckOutcome check_streq(const wchar_t* left, const wchar_t* right, const char* lt, const char* rt,
                         bool equal, bool ignore_case) {
  const bool same = strings_equal(left, right, ignore_case);
  return string_outcome(same == equal, equal, ignore_case, wide_text(left), wide_text(right), lt, rt);
}

CheckOutcome check_float_eq(float left, float right, const char* lt, const char* rt) {
  if (almost_equal<float, std::uint32_t>(left, right))
    return success();
  // The comparison was already decided above, so relation is given a fixed false and only has to
  // describe the operands.
  return relation(false, "== (within 4 ULPs)", left, right, lt, rt);
}

CheckOutcome check_double_eq(double left, double right, const char* lt, const char* rt) {
  if (almost_equal<double, std::uint64_t>(left, right))
    return success();
  return relation(false, "== (within 4 ULPs)", left, right, lt, rt);
}

CheckOutcome check_near(double left, double right, double error, const char* lt, const char* rt,
                        const char* et) {
  // If either value is NaN, or both are the same infinity, the difference is NaN; the test below
  // is then false and the check fails.
  const double difference = std::fabs(left - right);
  if (difference <= error)
    return success();
  return failure_text(std::string("The difference between ") + lt + " and " + rt + " is " +
                      float_text(difference) + ", which exceeds " + et + ", where\n" + lt + " evaluates to " +
                      float_text(left) + ",\n" + rt + " evaluates to " + float_text(right) + ", and\n" + et +
                      " evaluates to " + float_text(error) + ".");
}

// Call this only while an exception is being handled: the bare throw rethrows the current one to
// find its type, and with none active it ends the program through std::terminate.
std::string exception_description() {
  try {
    throw;
  } catch (const std::exception& error) {
    return std::string("std::exception-derived exception with description \"") + error.what() + "\"";
  } catch (...) {
    return "an unknown exception";
  }
}

std::string demangled(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so the pointer must release it with std::free and
  // not with delete. A name it cannot demangle is returned unchanged.
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && name != nullptr ? std::string(name.get()) : std::string(mangled);
}

// Prefix "P" and suite "S" give "P/S"; is_disabled relies on this slash to find a disabled suite
// behind a prefix.
std::string join_param_name(const std::string& prefix, const std::string& suite) {
  return prefix.empty() ? suite : prefix + "/" + suite;
}

// Splits at each comma and trims blanks, tabs and newlines around the names. Empty places are kept
// so that positions still count: "a, b,,c" gives "a", "b", "" and "c".
std::vector<std::string> split_names(const char* names) {
  std::vector<std::string> out;
  std::string current;
  for (const char* at = names;; ++at) {
    // The terminator closes a name just as a comma does, so the last one is stored before the loop
    // ends.
    if (*at == ',' || *at == '\0') {
      const std::size_t first = current.find_first_not_of(" \t\n");
      const std::size_t last = current.find_last_not_of(" \t\n");
      out.push_back(first == std::string::npos ? std::string() : current.substr(first, last - first + 1));
      current.clear();
      if (*at == '\0')
        break;
    } else {
      current += *at;
    }
  }
  return out;
}

}  // namespace internal

namespace {

template <class Float>
AssertionResult float_le(const char* left_text, const char* right_text, Float left, Float right) {
  // The second test lets left exceed right by up to 4 units in the last place. With a NaN on
  // either side both tests are false, so the result is a failure.
  if (left < right ||
      internal::almost_equal<Float, std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>>(
          left, right))
    return AssertionSuccess();
  return AssertionFailure() << "Expected: (" << left_text << ") <= (" << right_text
                            << ")\n  Actual: " << check_harness::debug_text(left) << " vs "
                            << check_harness::debug_text(right);
}

}  // namespace

AssertionResult FloatLE(const char* left_text, const char* right_text, float left, float right) {
  return float_le(left_text, right_text, left, right);
}

AssertionResult DoubleLE(const char* left_text, const char* right_text, double left, double right) {
  return float_le(left_text, right_text, left, right);
}

}  // namespace testing
