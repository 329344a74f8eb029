// The checks: REQUIRE and CHECK with their variants, the exception checks,
// and the messages (INFO, CAPTURE, WARN, FAIL, SUCCEED, SKIP). A failure is
// reported through the harness: a REQUIRE ends the run of the case, a CHECK
// is recorded and the case goes on.
#pragma once

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <check_harness/check_context.hpp>
#include <check_harness/check_result.hpp>
#include <check_harness/source_location.hpp>

#include "catch2/compat/decomposer.hpp"

#if defined(__GLIBCXX__)
#include <cxxabi.h>
// Thread cancellation unwinds as abi::__forced_unwind, which must go on.
#define INTERNAL_VC_FORCED_UNWIND_  \
  catch (::abi::__forced_unwind&) { \
    throw;                          \
  }
#else
#define INTERNAL_VC_FORCED_UNWIND_
#endif

namespace Catch {

struct SourceLineInfo {
  constexpr SourceLineInfo(const char* file_, std::size_t line_) noexcept : file(file_), line(line_) {}
  const char* file;
  std::size_t line;
};

namespace ResultDisposition {
enum Flags : unsigned {
  Normal = 0x01,
  ContinueOnFailure = 0x02,  // CHECK: the case goes on
  FalseTest = 0x04,          // _FALSE: the expression must not hold
  SuppressFail = 0x08        // CHECK_NOFAIL: a failure is only shown
};
}

namespace Detail {

// Where a check stands and what it wrote.
struct AssertionSite {
  const char* macro;
  const char* expression;
  check_harness::SourceLocation location;
  unsigned flags;
};

// The text of a failure as the site wrote it: "REQUIRE( a == b )".
std::string written(const AssertionSite& site);

// Reports a failure: fatal for REQUIRE (does not return then), recorded for
// CHECK, only shown for CHECK_NOFAIL. `detail` follows the written check.
void report_failure(const AssertionSite& site, const std::string& detail);
// A check that held: counted, and the end of the UNSCOPED_INFO messages, which
// a failed check takes into its report instead.
void assertion_passed();
// An exception the check did not expect: "due to unexpected exception ...".
void report_unexpected_exception(const AssertionSite& site);
// The message of the exception being handled, as suites see it.
std::string current_exception_text();
// Whether the exception checks are skipped (-e, --nothrow).
bool skip_throw_checks();

template <class Decomposed>
void handle_expression(const AssertionSite& site, const Decomposed& decomposed) {
  const auto& expression = as_expression(decomposed);
  const bool held = expression.getResult() != ((site.flags & ResultDisposition::FalseTest) != 0);
  if (held) {
    assertion_passed();
    return;
  }
  std::string expansion = expression.expansion();
  if ((site.flags & ResultDisposition::FalseTest) != 0)
    expansion = "!(" + expansion + ")";
  report_failure(site, "with expansion:\n  " + expansion);
}

template <class Arg, class Matcher>
void handle_match(const AssertionSite& site, const Arg& arg, const Matcher& matcher) {
  if (matcher.match(arg))
    assertion_passed();
  else
    report_failure(site, "with expansion:\n  " + Detail::stringify(arg) + " " + matcher.toString());
}

void handle_no_exception(const AssertionSite& site);
void handle_exception_message(const AssertionSite& site, const std::string& expected);

template <class Matcher>
void handle_exception_match(const AssertionSite& site, const std::string& message, const Matcher& matcher) {
  if (matcher.match(message))
    assertion_passed();
  else
    report_failure(site, "with expansion:\n  " + Detail::stringify(message) + " " + matcher.toString());
}
template <class Expected>
void handle_thrown_message(const AssertionSite& site, const Expected& expected) {
  if constexpr (std::is_convertible_v<const Expected&, std::string>) {
    handle_exception_message(site, std::string(expected));
  } else {
    handle_exception_match(site, current_exception_text(), expected);
  }
}

template <class Exception, class Matcher>
void handle_exception_object(const AssertionSite& site, const Exception& exception, const Matcher& matcher) {
  if (matcher.match(exception))
    assertion_passed();
  else
    report_failure(site, "with expansion:\n  " + current_exception_text() + " " + matcher.toString());
}

// The type a check expects to be thrown, written in the parentheses of a
// function type so that a type with commas stays one macro argument.
template <class Signature>
struct ExpectedType;
template <class Type>
struct ExpectedType<void(Type)> {
  using type = Type;
};

// Ends a streamed message, so that a message may be empty: FAIL() streams
// +StreamEnd(), an empty text, and FAIL("a" << b) streams b + StreamEnd(), b.
struct StreamEnd {};
inline const char* operator+(StreamEnd) {
  return "";
}
template <class T>
const T& operator+(const T& value, StreamEnd) {
  return value;
}

// Text streamed into a message: anything an ostream takes, manipulators too.
class MessageStream {
 public:
  template <class T>
  MessageStream& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }
  MessageStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    stream_ << manipulator;
    return *this;
  }
  std::string str() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
};

// INFO: a line shown with every failure in the scope, written when INFO ran.
class ScopedMessage {
 public:
  explicit ScopedMessage(const MessageStream& message);
  ScopedMessage(const ScopedMessage&) = delete;
  ScopedMessage& operator=(const ScopedMessage&) = delete;

 private:
  std::vector<std::string> lines_;
  check_harness::detail::ContextScope scope_;
};

// CAPTURE(a, b): "a := 1" and "b := 2", read when CAPTURE ran.
class Capturer {
 public:
  template <class... Values>
  Capturer(const char* names, const Values&... values) : Capturer(names, {Detail::stringify(values)...}) {}
  Capturer(const Capturer&) = delete;
  Capturer& operator=(const Capturer&) = delete;

 private:
  Capturer(const char* names, std::vector<std::string> values);
  std::vector<std::string> lines_;
  check_harness::detail::ContextScope scope_;
};

void add_unscoped_message(const MessageStream& message);
void warn(const AssertionSite& site, const MessageStream& message);
[[noreturn]] void fail(const AssertionSite& site, const MessageStream& message);
void fail_check(const AssertionSite& site, const MessageStream& message);
[[noreturn]] void skip(const AssertionSite& site, const MessageStream& message);

}  // namespace Detail
}  // namespace Catch

// `Decomposer() <= a == b` is meant to group as it does; the compiler's
// advice to add parentheses is silenced for the check's own expression.
#if defined(__GNUC__)
#define INTERNAL_VC_SUPPRESS_PARENTHESES_ \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wparentheses\"")
#define INTERNAL_VC_RESTORE_WARNINGS_ _Pragma("GCC diagnostic pop")
#else
#define INTERNAL_VC_SUPPRESS_PARENTHESES_
#define INTERNAL_VC_RESTORE_WARNINGS_
#endif

#define INTERNAL_VC_JOIN2_(a, b) a##b
#define INTERNAL_VC_JOIN_(a, b) INTERNAL_VC_JOIN2_(a, b)
#define INTERNAL_VC_UNIQUE_(prefix) INTERNAL_VC_JOIN_(prefix, __COUNTER__)

#define INTERNAL_VC_SITE_(macro, expression, flags)                          \
  static constexpr ::Catch::Detail::AssertionSite vc_site_ {                 \
    macro, expression, VORN_SOURCE_LOCATION_(), static_cast<unsigned>(flags) \
  }

// The frame of every check: the statements run; a failure the check itself
// raised and a thread's cancellation go on up, the exception a check expects
// is taken by `expected` (a catch clause, or nothing), and any other is
// handed to `unexpected`.
#define INTERNAL_VC_GUARDED_(expected, unexpected, ...) \
  try {                                                 \
    __VA_ARGS__                                         \
  } catch (const ::check_harness::CheckFailure&) {      \
    throw;                                              \
  }                                                     \
  expected INTERNAL_VC_FORCED_UNWIND_ catch (...) {     \
    unexpected;                                         \
  }

// A check that evaluates its expression once, at its site.
#define INTERNAL_VC_CHECK_FRAME_(macro, flags, written, ...)                                    \
  do {                                                                                          \
    INTERNAL_VC_SITE_(macro, written, flags);                                                   \
    INTERNAL_VC_GUARDED_(, ::Catch::Detail::report_unexpected_exception(vc_site_), __VA_ARGS__) \
  } while (false)

// The warning pragmas stand in this macro's own text, around its expression.
#define INTERNAL_VC_TEST_(macro, flags, ...)                                                 \
  do {                                                                                       \
    INTERNAL_VC_SITE_(macro, #__VA_ARGS__, flags);                                           \
    INTERNAL_VC_SUPPRESS_PARENTHESES_                                                        \
    INTERNAL_VC_GUARDED_(                                                                    \
        , ::Catch::Detail::report_unexpected_exception(vc_site_),                            \
        ::Catch::Detail::handle_expression(vc_site_, ::Catch::Decomposer() <= __VA_ARGS__);) \
    INTERNAL_VC_RESTORE_WARNINGS_                                                            \
  } while (false)

#define INTERNAL_VC_THAT_(macro, flags, arg, ...)                \
  INTERNAL_VC_CHECK_FRAME_(macro, flags, #arg ", " #__VA_ARGS__, \
                           ::Catch::Detail::handle_match(vc_site_, arg, __VA_ARGS__);)

#define INTERNAL_VC_NO_THROW_(macro, flags, ...)                                       \
  INTERNAL_VC_CHECK_FRAME_(macro, flags, #__VA_ARGS__, static_cast<void>(__VA_ARGS__); \
                           ::Catch::Detail::assertion_passed();)

// The exception checks, left out by -e: the check fails when the expression
// throws nothing; what it throws goes to `expected` or `unexpected`.
#define INTERNAL_VC_THROWS_FRAME_(macro, flags, written, expected, unexpected, ...) \
  do {                                                                              \
    INTERNAL_VC_SITE_(macro, written, flags);                                       \
    if (!::Catch::Detail::skip_throw_checks()) {                                    \
      INTERNAL_VC_GUARDED_(expected, unexpected, static_cast<void>(__VA_ARGS__);    \
                           ::Catch::Detail::handle_no_exception(vc_site_);)         \
    }                                                                               \
  } while (false)

#define INTERNAL_VC_THROWS_(macro, flags, ...) \
  INTERNAL_VC_THROWS_FRAME_(macro, flags, #__VA_ARGS__, , ::Catch::Detail::assertion_passed(), __VA_ARGS__)

#define INTERNAL_VC_THROWS_AS_(macro, flags, expression, ...)                          \
  INTERNAL_VC_THROWS_FRAME_(                                                           \
      macro, flags, #expression ", " #__VA_ARGS__,                                     \
      catch (const typename ::Catch::Detail::ExpectedType<void(__VA_ARGS__)>::type&) { \
        ::Catch::Detail::assertion_passed();                                           \
      },                                                                               \
      ::Catch::Detail::report_unexpected_exception(vc_site_), expression)

#define INTERNAL_VC_THROWS_WITH_(macro, flags, expression, ...)            \
  INTERNAL_VC_THROWS_FRAME_(macro, flags, #expression ", " #__VA_ARGS__, , \
                            (::Catch::Detail::handle_thrown_message(vc_site_, __VA_ARGS__)), expression)

#define INTERNAL_VC_THROWS_MATCHES_(macro, flags, expression, Exception, ...)             \
  INTERNAL_VC_THROWS_FRAME_(                                                              \
      macro, flags, #expression ", " #Exception ", " #__VA_ARGS__,                        \
      catch (const Exception& vc_exception_) {                                            \
        (::Catch::Detail::handle_exception_object(vc_site_, vc_exception_, __VA_ARGS__)); \
      },                                                                                  \
      ::Catch::Detail::report_unexpected_exception(vc_site_), expression)

#define INTERNAL_VC_MESSAGE_SITE_(macro, call, ...)                                     \
  do {                                                                                  \
    INTERNAL_VC_SITE_(macro, "", ::Catch::ResultDisposition::Normal);                   \
    ::Catch::Detail::call(vc_site_, ::Catch::Detail::MessageStream()                    \
                                        << __VA_ARGS__ + ::Catch::Detail::StreamEnd()); \
  } while (false)

#define REQUIRE(...) INTERNAL_VC_TEST_("REQUIRE", ::Catch::ResultDisposition::Normal, __VA_ARGS__)
#define REQUIRE_FALSE(...) \
  INTERNAL_VC_TEST_("REQUIRE_FALSE", ::Catch::ResultDisposition::FalseTest, __VA_ARGS__)
#define CHECK(...) INTERNAL_VC_TEST_("CHECK", ::Catch::ResultDisposition::ContinueOnFailure, __VA_ARGS__)
#define CHECK_FALSE(...)                                                                                   \
  INTERNAL_VC_TEST_("CHECK_FALSE",                                                                         \
                    ::Catch::ResultDisposition::ContinueOnFailure | ::Catch::ResultDisposition::FalseTest, \
                    __VA_ARGS__)
#define CHECKED_IF(...)                                                     \
  INTERNAL_VC_SUPPRESS_PARENTHESES_                                         \
  if (::Catch::Detail::checked_value(::Catch::Decomposer() <= __VA_ARGS__)) \
  INTERNAL_VC_RESTORE_WARNINGS_
#define CHECKED_ELSE(...)                                                    \
  INTERNAL_VC_SUPPRESS_PARENTHESES_                                          \
  if (!::Catch::Detail::checked_value(::Catch::Decomposer() <= __VA_ARGS__)) \
  INTERNAL_VC_RESTORE_WARNINGS_
#define CHECK_NOFAIL(...) \
  INTERNAL_VC_TEST_(      \
      "CHECK_NOFAIL",     \
      ::Catch::ResultDisposition::ContinueOnFailure | ::Catch::ResultDisposition::SuppressFail, __VA_ARGS__)

#define REQUIRE_THROWS(...) \
  INTERNAL_VC_THROWS_("REQUIRE_THROWS", ::Catch::ResultDisposition::Normal, __VA_ARGS__)
#define CHECK_THROWS(...) \
  INTERNAL_VC_THROWS_("CHECK_THROWS", ::Catch::ResultDisposition::ContinueOnFailure, __VA_ARGS__)
#define REQUIRE_THROWS_AS(expression, ...) \
  INTERNAL_VC_THROWS_AS_("REQUIRE_THROWS_AS", ::Catch::ResultDisposition::Normal, expression, __VA_ARGS__)
#define CHECK_THROWS_AS(expression, ...)                                                               \
  INTERNAL_VC_THROWS_AS_("CHECK_THROWS_AS", ::Catch::ResultDisposition::ContinueOnFailure, expression, \
                         __VA_ARGS__)
#define REQUIRE_THROWS_WITH(expression, ...) \
  INTERNAL_VC_THROWS_WITH_("REQUIRE_THROWS_WITH", ::Catch::ResultDisposition::Normal, expression, __VA_ARGS__)
#define CHECK_THROWS_WITH(expression, ...)                                                                 \
  INTERNAL_VC_THROWS_WITH_("CHECK_THROWS_WITH", ::Catch::ResultDisposition::ContinueOnFailure, expression, \
                           __VA_ARGS__)
#define REQUIRE_THROWS_MATCHES(expression, Exception, ...)                                              \
  INTERNAL_VC_THROWS_MATCHES_("REQUIRE_THROWS_MATCHES", ::Catch::ResultDisposition::Normal, expression, \
                              Exception, __VA_ARGS__)
#define CHECK_THROWS_MATCHES(expression, Exception, ...)                                             \
  INTERNAL_VC_THROWS_MATCHES_("CHECK_THROWS_MATCHES", ::Catch::ResultDisposition::ContinueOnFailure, \
                              expression, Exception, __VA_ARGS__)
#define REQUIRE_NOTHROW(...) \
  INTERNAL_VC_NO_THROW_("REQUIRE_NOTHROW", ::Catch::ResultDisposition::Normal, __VA_ARGS__)
#define CHECK_NOTHROW(...) \
  INTERNAL_VC_NO_THROW_("CHECK_NOTHROW", ::Catch::ResultDisposition::ContinueOnFailure, __VA_ARGS__)

#define REQUIRE_THAT(arg, ...) \
  INTERNAL_VC_THAT_("REQUIRE_THAT", ::Catch::ResultDisposition::Normal, arg, __VA_ARGS__)
#define CHECK_THAT(arg, ...) \
  INTERNAL_VC_THAT_("CHECK_THAT", ::Catch::ResultDisposition::ContinueOnFailure, arg, __VA_ARGS__)

#define STATIC_REQUIRE(...)                   \
  do {                                        \
    static_assert(__VA_ARGS__, #__VA_ARGS__); \
    ::Catch::Detail::assertion_passed();      \
  } while (false)
#define STATIC_CHECK(...) STATIC_REQUIRE(__VA_ARGS__)
#define STATIC_REQUIRE_FALSE(...)                         \
  do {                                                    \
    static_assert(!(__VA_ARGS__), "!(" #__VA_ARGS__ ")"); \
    ::Catch::Detail::assertion_passed();                  \
  } while (false)
#define STATIC_CHECK_FALSE(...) STATIC_REQUIRE_FALSE(__VA_ARGS__)

#define INFO(...)                                                                                     \
  const ::Catch::Detail::ScopedMessage INTERNAL_VC_UNIQUE_(vc_info_)(::Catch::Detail::MessageStream() \
                                                                     << __VA_ARGS__)
#define UNSCOPED_INFO(...) \
  ::Catch::Detail::add_unscoped_message(::Catch::Detail::MessageStream() << __VA_ARGS__)
#define CAPTURE(...) \
  const ::Catch::Detail::Capturer INTERNAL_VC_UNIQUE_(vc_capture_)(#__VA_ARGS__, __VA_ARGS__)
#define WARN(...) INTERNAL_VC_MESSAGE_SITE_("WARN", warn, __VA_ARGS__)
#define FAIL(...) INTERNAL_VC_MESSAGE_SITE_("FAIL", fail, __VA_ARGS__)
#define FAIL_CHECK(...) INTERNAL_VC_MESSAGE_SITE_("FAIL_CHECK", fail_check, __VA_ARGS__)
#define SKIP(...) INTERNAL_VC_MESSAGE_SITE_("SKIP", skip, __VA_ARGS__)
#define SUCCEED(...) ::Catch::Detail::assertion_passed()

namespace Catch::Detail {
// CHECKED_IF and CHECKED_ELSE: the condition's value, never a failure.
template <class Decomposed>
bool checked_value(const Decomposed& decomposed) {
  return as_expression(decomposed).getResult();
}
}  // namespace Catch::Detail
