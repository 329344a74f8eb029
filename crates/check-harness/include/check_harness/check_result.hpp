// What a check hands over when it has failed: the outcome of the comparison,
// the message streamed after the check, and the site that fails the case
// (at once for VORN_CHECK_*, at the case's end for VORN_EXPECT_*).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "check_harness/debug_text.hpp"
#include "check_harness/source_location.hpp"

namespace check_harness {

// What a failure carries beside its text, for the reports that show its parts
// one by one: a tool that marks source lines cannot read them back out of a
// text whose form varies from check to check, and some forms keep a fixed
// text that names no expression at all.
struct FailureParts {
  // The lines of the VORN_CONTEXT and VORN_CAPTURE scopes open at the
  // failure, outermost first, each as the text shows it without its indent.
  std::vector<std::string> context;
  // The check's operands as written in the source.
  std::vector<std::string> expressions;
};

// Thrown by a failed check; the harness catches it per case and reports the
// position and message. Deliberately not a std::exception, so that a case's
// own catch (const std::exception&) cannot swallow a failed check.
struct CheckFailure {
  std::string message;
  SourceLocation location;
  FailureParts parts{};
};

[[noreturn]] void fail_check(std::string message, SourceLocation location, FailureParts parts = {});

// Records a failed non-fatal check for the case the calling thread works for,
// which goes on and fails at its end. Outside any case it fails at once, like
// a fatal check, so that no failure goes unseen.
void record_check_failure(std::string message, SourceLocation location, FailureParts parts = {});

namespace detail {

// The texts of a failure live behind a pointer that is null while a check
// holds, and the failing branch hands them on; so neither class needs a
// destructor. A check site then has no clean-up code at all and compiles to
// little more than its comparison and a call; the success path allocates
// nothing. (Should building the message itself throw, its text is lost.)

// Empty when the check held. Otherwise it holds the failure's text, built
// while the operands still live. A plain handle, copied as a pointer, so
// that it travels in a register; the failing branch takes the text once.
class CheckResult {
 public:
  CheckResult() = default;
  explicit CheckResult(std::string failure);

  explicit operator bool() const { return text_ == nullptr; }
  // The failure's text, taken once.
  std::string take_text();
  // A handle to the text, leaving this result empty.
  CheckResult hand_over() {
    CheckResult handed = *this;
    text_ = nullptr;
    return handed;
  }

 private:
  std::string* text_ = nullptr;
};

// "assertion failed: {condition}"
CheckResult condition_failed(std::string_view condition);

// The text streamed after a check: `VORN_CHECK(ok) << "row " << i;`. Text is
// appended as it is; any other value by its debug text.
class Message {
 public:
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  template <class T>
  Message& operator<<(const T& value) {
    if constexpr (std::is_same_v<T, char>) {
      append(std::string_view(&value, 1));
    } else if constexpr (CharArray<T>) {
      // Up to its first NUL or its end, never past it.
      std::size_t length = 0;
      while (length < std::extent_v<T> && value[length] != '\0')
        ++length;
      append(std::string_view(value, length));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T>) {
      append(std::string_view(value));
    } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> ||
                         std::is_same_v<std::decay_t<T>, char*>) {
      // A pointer streamed as text, as into an ostream.
      append(value != nullptr ? std::string_view(value) : std::string_view("nullptr"));
    } else {
      append(debug_text(value));
    }
    return *this;
  }
  // The streamed text, taken once.
  std::string take_text() const;

 private:
  void append(std::string_view text);

  mutable std::string* text_ = nullptr;
};

// The operands of a check as its macro wrote them: string literals, so that
// a failing site hands over three pointers and nothing is copied until the
// failure is reported.
class Operands {
 public:
  constexpr explicit Operands(const char* first = nullptr, const char* second = nullptr,
                              const char* third = nullptr)
      : written_{first, second, third} {}
  std::vector<std::string> texts() const;

 private:
  const char* written_[3];
};

// The whole text of a failure: the check's own text, then the streamed
// message and the context lines of the failing thread's enclosing scopes.
std::string failure_text(std::string check_text, std::string message,
                         const std::vector<std::string>& context);

// What a check site knows before it runs: where it stands and its operands
// as written. Every site keeps one as a constant of its own, so a failing
// site hands over one pointer; building the position and the operands at
// the site made a file of 500 checks compile in 1.6 times the time
// (bench/check_compile_time.sh).
struct CheckSite {
  SourceLocation location;
  Operands operands;
};

// Assigned the message (operator= binds after every <<), so the failure is
// reported once the whole message is known.
class FatalFailure {
 public:
  FatalFailure(const CheckSite* site, CheckResult result) : site_(site), result_(result) {}
  [[noreturn]] void operator=(const Message& message);

 private:
  const CheckSite* site_;
  CheckResult result_;
};

class RecordedFailure {
 public:
  RecordedFailure(const CheckSite* site, CheckResult result) : site_(site), result_(result) {}
  void operator=(const Message& message);

 private:
  const CheckSite* site_;
  CheckResult result_;
};

}  // namespace detail
}  // namespace check_harness

// Every check form: evaluates `result` (a CheckResult) once; when it failed,
// the Site reports it with the message streamed after the macro. A for
// statement rather than an if-else, so that the macro is one statement with
// no else of its own: `if (c) VORN_CHECK(x); else ...` keeps the caller's
// else. Handing the text to the Site empties the result, which ends the loop;
// the inner for statement, which holds the site's constant, ends with it.
// `operands` is a constant Operands.
#define VORN_CHECK_SITE_(result, Site, operands)                                                       \
  for (::check_harness::detail::CheckResult vorn_check_result_ = (result); !vorn_check_result_;)       \
    for (static constexpr ::check_harness::detail::CheckSite vorn_check_site_{VORN_SOURCE_LOCATION_(), \
                                                                              operands};               \
         !vorn_check_result_;)                                                                         \
  ::check_harness::detail::Site(&vorn_check_site_, vorn_check_result_.hand_over()) =                   \
      ::check_harness::detail::Message()
