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

// Thrown by skip_case; like CheckFailure, not a std::exception.
struct CaseSkipped {
  std::string reason;
};

// Ends the calling case at run time as skipped, with `reason` shown beside it
// as an ignored case's message: for a case that finds out only while running
// that it cannot check anything here. A failure recorded before still fails it.
[[noreturn]] void skip_case(std::string reason);

// Records a failed non-fatal check for the case the calling thread works for,
// which goes on and fails at its end. Outside any case it fails at once, like
// a fatal check, so that no failure goes unseen.
void record_check_failure(std::string message, SourceLocation location, FailureParts parts = {});

namespace detail {

// Appends a value streamed after a check or into a context: text as it is,
// anything else by its debug text.
template <class T>
void append_streamed(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, char>) {
    out += value;
  } else if constexpr (CharArray<T>) {
    // Up to its first NUL or its end, never past it.
    std::size_t length = 0;
    while (length < std::extent_v<T> && value[length] != '\0')
      ++length;
    out.append(value, length);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T>) {
    out += std::string_view(value);
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> ||
                       std::is_same_v<std::decay_t<T>, char*>) {
    // A pointer streamed as text, as into an ostream.
    out += value != nullptr ? std::string_view(value) : std::string_view("nullptr");
  } else {
    out += debug_text(value);
  }
}

// A failed check's text, built while the operands still live, and the
// message streamed after the check. Whoever reports the failure takes it and
// frees it.
struct FailedCheck {
  std::string text;
  std::string message;
};

// The outcome of a check: null when it held. An aggregate holding one
// pointer, with no constructor or destructor, so that a check site builds,
// tests and hands it on without calling any function of its own: each inline
// call at a site cost about as much to compile as the rest of the site
// (bench/check_compile_time.sh). The success path allocates nothing.
// (Should building the message itself throw, the failure is lost.)
struct CheckResult {
  // The message after a failed check: `VORN_CHECK(ok) << "row " << i;`.
  template <class T>
  const CheckResult& operator<<(const T& value) const {
    append_streamed(failed->message, value);
    return *this;
  }

  FailedCheck* failed = nullptr;
};

// A failed check with this text.
CheckResult check_failed(std::string text);

// "assertion failed: {condition}"
CheckResult condition_failed(std::string_view condition);

// Text streamed into a context scope (VORN_CONTEXT(...) << ...).
class Message {
 public:
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  template <class T>
  Message& operator<<(const T& value) {
    append_streamed(buffer(), value);
    return *this;
  }
  // The streamed text, taken once.
  std::string take_text() const;

 private:
  // The text so far, made on first use.
  std::string& buffer();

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
// as written.
struct CheckSite {
  SourceLocation location;
  Operands operands;
};

// Every check site keeps one of these as a constant of its own; assigned the
// site's failed result (operator= binds after every <<, so the whole message
// is known by then), it reports the failure: FatalSite at once, RecordedSite
// at the case's end. Reporting through the constant leaves the failing
// branch nothing to build but the call.
struct FatalSite {
  [[noreturn]] void operator=(CheckResult result) const;

  CheckSite site;
};

struct RecordedSite {
  void operator=(CheckResult result) const;

  CheckSite site;
};

}  // namespace detail
}  // namespace check_harness

// Every check form: evaluates `result` (a CheckResult) once; when it failed,
// the site's constant, a FatalSite or a RecordedSite, reports it with the
// message streamed after the macro. The switch holds the result and the for
// statement the site's constant; neither has an else, so the macro is one
// statement that leaves the caller's else alone (`if (c) VORN_CHECK(x); else
// ...`), and neither warns when the result is a constant, as an if-else or a
// switch on the result would. Emptying the result ends the loop after one
// pass; a FatalSite never returns. `operands` is a constant Operands.
#define VORN_CHECK_SITE_(result, Site, operands)                                    \
  switch (::check_harness::detail::CheckResult vorn_check_result_ = (result); 0)    \
  case 0:                                                                           \
    for (static constexpr ::check_harness::detail::Site vorn_check_site_{           \
             {VORN_SOURCE_LOCATION_(), operands}};                                  \
         vorn_check_result_.failed != nullptr; vorn_check_result_.failed = nullptr) \
    vorn_check_site_ = vorn_check_result_
