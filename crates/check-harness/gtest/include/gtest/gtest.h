// Test files written against GoogleTest's names, run by the check harness:
// every TEST is a case of the harness, run in parallel with the others in one
// process, its output captured and a crash named. A suite switches by its link
// line only (vorn_elf::gtest_main, or pkg-config vorn_gtest_main).
//
// The checks keep GoogleTest's meaning: EXPECT_EQ compares with ==, so
// pointers compare as addresses; the STR forms compare C strings, null
// included; an ASSERT_ returns from the function it is written in. Failures
// are reported in the harness's own words.
#pragma once

// What a suite may use without including it itself, as GoogleTest's own
// header brings it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <check_harness/check_harness.hpp>
#include <check_harness/report_failure.hpp>
#include <check_harness/scoped_context.hpp>

#include "gtest/gtest-printers.h"

namespace testing {

// Text streamed after a check or into a trace.
class Message {
 public:
  Message() = default;
  Message(const Message& other) : stream_(other.GetString()) {}
  explicit Message(const char* text) : stream_(text) {}

  // A literal nullptr gets a text of its own; other values need an operator<< of their type.
  template <class T>
  Message& operator<<(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>)
      stream_ << "(nullptr)";
    else
      stream_ << value;
    return *this;
  }
  // Chosen over the overload above for pointers, being the more specialised. Streaming a null char
  // pointer would be undefined, so null is written as text; a char pointer that is not null shows
  // its string, and other object pointers show their address.
  template <class T>
  Message& operator<<(T* const& pointer) {
    if (pointer == nullptr)
      stream_ << "(null)";
    else
      stream_ << pointer;
    return *this;
  }
  // std::endl and its like are function templates, from which the general overload cannot deduce a
  // type. This exact parameter lets them resolve.
  Message& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    stream_ << manipulator;
    return *this;
  }
  // Shows a flag as a word, where an ostream would write 1 or 0 by default.
  Message& operator<<(bool value) {
    stream_ << (value ? "true" : "false");
    return *this;
  }
  std::string GetString() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
};

// Lets a message be streamed into another one, or into a stream of the test.
inline std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << message.GetString();
}

// The outcome of a predicate-format function: success, or a failure with its
// message.
class AssertionResult {
 public:
  // The text is copied and not shared, so streaming more into one result leaves its copies alone.
  AssertionResult(const AssertionResult& other)
      : success_(other.success_),
        message_(other.message_ != nullptr ? std::make_unique<std::string>(*other.message_) : nullptr) {}
  // Taking the argument by value makes the copy before anything changes, which also covers
  // self-assignment. The old text leaves with the parameter.
  AssertionResult& operator=(AssertionResult other) {
    success_ = other.success_;
    message_.swap(other.message_);
    return *this;
  }
  // Accepts whatever converts to bool, explicitly or not. AssertionResult itself is ruled out, so
  // that copying one does not end up here and lose its message.
  template <class T, class = std::enable_if_t<!std::is_convertible_v<T, AssertionResult>>>
  explicit AssertionResult(const T& success) : success_(static_cast<bool>(success)) {}
  explicit AssertionResult(bool success) : success_(success) {}

  explicit operator bool() const { return success_; }
  // The text is kept while the outcome flips, so a predicate that explains itself in both cases
  // still does so under a negation.
  AssertionResult operator!() const {
    AssertionResult negated(!success_);
    if (message_ != nullptr)
      negated << *message_;
    return negated;
  }
  // An empty string stands for no message, so callers need no null test. The pointer is good only
  // until the result is changed or destroyed.
  const char* message() const { return message_ != nullptr ? message_->c_str() : ""; }
  const char* failure_message() const { return message(); }

  template <class T>
  AssertionResult& operator<<(const T& value) {
    // Going through Message gives null pointers and flags the same texts here as after a check.
    append(Message() << value);
    return *this;
  }
  AssertionResult& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    append(Message() << manipulator);
    return *this;
  }

 private:
  void append(const Message& text) {
    // The string is made at the first append, so a result that nothing was streamed into carries a
    // null pointer.
    if (message_ == nullptr)
      message_ = std::make_unique<std::string>();
    *message_ += text.GetString();
  }

  bool success_ = false;
  std::unique_ptr<std::string> message_;
};

AssertionResult AssertionSuccess();
AssertionResult AssertionFailure();
AssertionResult AssertionFailure(const Message& message);

class TestInfo;
class UnitTest;

// The base of every test; a fixture derives from it.
class Test {
 public:
  // Virtual because the factories hand out each test as a pointer to this base.
  virtual ~Test();

  // These static hooks are hidden, not overridden: a fixture that declares one of the same name
  // replaces it, as SuiteHooks looks the names up in the fixture at compile time. Both spellings
  // are called there, so the empty ones must stay for fixtures that define neither.
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  static void SetUpTestCase() {}
  static void TearDownTestCase() {}

  static bool HasFatalFailure();
  static bool HasNonfatalFailure();
  static bool HasFailure() { return HasFatalFailure() || HasNonfatalFailure(); }
  static bool IsSkipped();
  static void RecordProperty(const std::string& key, const std::string& value);
  static void RecordProperty(const std::string& key, long long value) {
    // The number is turned into text here, so both forms end in the string overload.
    RecordProperty(key, std::to_string(value));
  }

 protected:
  Test();
  // Empty by default, so a fixture overrides only the steps it needs. The override must match the
  // spelling exactly, or it is a different function that nothing calls.
  virtual void SetUp() {}
  virtual void TearDown() {}

 private:
  // The test macros define this in the class they generate. It is private, so calls through this
  // base are left to the friend below.
  virtual void TestBody() = 0;
  friend struct internal_run;
};

// A program-wide set-up and tear-down around the whole run.
class Environment {
 public:
  // Virtual because an environment is handed over, and so destroyed, through a pointer to this
  // base.
  virtual ~Environment() = default;
  virtual void SetUp() {}
  virtual void TearDown() {}
};

// Takes ownership; set-ups run in the order added, tear-downs in reverse.
Environment* AddGlobalTestEnvironment(Environment* environment);

// Describes one test with copies of its texts. The char pointers it returns point into those
// copies and are valid as long as the object lives.
class TestInfo {
 public:
  const char* test_suite_name() const { return suite_.c_str(); }
  const char* test_case_name() const { return suite_.c_str(); }
  const char* name() const { return name_.c_str(); }
  // Null means that the test has no type parameter. The registrations of plain and
  // value-parameterised tests leave the text empty, which becomes null here, and value_param does
  // the same.
  const char* type_param() const { return type_param_.empty() ? nullptr : type_param_.c_str(); }
  const char* value_param() const { return value_param_.empty() ? nullptr : value_param_.c_str(); }
  const char* file() const { return file_.c_str(); }
  int line() const { return line_; }
  bool should_run() const { return true; }

  TestInfo(std::string suite, std::string name, std::string type_param, std::string value_param,
           std::string file, int line)
      : suite_(std::move(suite)),
        name_(std::move(name)),
        type_param_(std::move(type_param)),
        value_param_(std::move(value_param)),
        file_(std::move(file)),
        line_(line) {}

 private:
  std::string suite_, name_, type_param_, value_param_, file_;
  int line_;
};

class UnitTest {
 public:
  static UnitTest* GetInstance();
  // The test the calling thread runs, or null.
  const TestInfo* current_test_info() const;
  int Run();
  int random_seed() const;
  // The registered tests and suites (the expanded parameterised ones with
  // them), and the count of those the filter selects; the others are known
  // once the run has ended.
  int total_test_count() const;
  int test_to_run_count() const;
  int total_test_suite_count() const;
  int successful_test_count() const;
  int failed_test_count() const;
  int skipped_test_count() const;
  int disabled_test_count() const;
  // Derived from the failures alone, so a run whose tests were skipped or disabled passes as long
  // as none failed.
  bool Passed() const { return failed_test_count() == 0; }
  bool Failed() const { return !Passed(); }
};

// The flags of the command line, read and set by a program as GoogleTest's:
// GTEST_FLAG_GET(filter), GTEST_FLAG_SET(repeat, 2), ::testing::GTEST_FLAG(brief).
// Set before RUN_ALL_TESTS, they act on the run; the ones the harness decides
// itself (death_test_style, catch_exceptions, ...) are kept and not used.
extern bool FLAGS_gtest_list_tests;
extern std::string FLAGS_gtest_filter;
extern std::string FLAGS_gtest_output;
extern std::int32_t FLAGS_gtest_repeat;
extern bool FLAGS_gtest_shuffle;
extern std::int32_t FLAGS_gtest_random_seed;
extern bool FLAGS_gtest_fail_fast;
extern bool FLAGS_gtest_also_run_disabled_tests;
extern bool FLAGS_gtest_brief;
extern std::string FLAGS_gtest_color;
extern bool FLAGS_gtest_print_time;
extern bool FLAGS_gtest_break_on_failure;
extern bool FLAGS_gtest_catch_exceptions;
extern bool FLAGS_gtest_throw_on_failure;
extern bool FLAGS_gtest_print_utf8;
extern bool FLAGS_gtest_install_failure_signal_handler;
extern bool FLAGS_gtest_death_test_use_fork;
extern bool FLAGS_gtest_recreate_environments_when_repeating;
extern std::int32_t FLAGS_gtest_stack_trace_depth;
extern std::string FLAGS_gtest_death_test_style;
extern std::string FLAGS_gtest_stream_result_to;
extern std::string FLAGS_gtest_flagfile;

// The paste makes FLAGS_gtest_brief out of brief. It carries no namespace, so that a program can
// write its own ::testing:: before it, while the two macros below add it themselves.
#define GTEST_FLAG(name) FLAGS_gtest_##name
#define GTEST_FLAG_GET(name) ::testing::GTEST_FLAG(name)
// The cast to void drops the assigned value, so this can be used as a statement and not inside an
// expression.
#define GTEST_FLAG_SET(name, value) (void)(::testing::GTEST_FLAG(name) = value)

// Reads and removes the GoogleTest flags (and the harness's own options) from
// the command line; the rest is left to the program.
void InitGoogleTest(int* argc, char** argv);
void InitGoogleTest();

// Parameterised tests.
template <class T>
class WithParamInterface {
 public:
  using ParamType = T;
  virtual ~WithParamInterface() = default;
  // Static, so it needs no test object. It reads the value through current_param and is defined
  // further down, once that is declared.
  static const ParamType& GetParam();
};

template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

template <class T>
struct TestParamInfo {
  // Both fields are copies, and the index counts from 0 in the suite's list of values.
  TestParamInfo(const T& a_param, std::size_t an_index) : param(a_param), index(an_index) {}
  T param;
  std::size_t index;
};

// To be given as the name generator of INSTANTIATE_TEST_SUITE_P: tests are then named after their
// printed value and not their index. The text becomes part of the test name unchanged, so two
// values that print alike give the same name.
struct PrintToStringParamName {
  template <class T>
  std::string operator()(const TestParamInfo<T>& info) const {
    return PrintToString(info.param);
  }
};

// Carries its types in the template arguments alone; the registrars take them out by partial
// specialisation and no object is needed.
template <class... Ts>
struct Types {};

namespace internal {

// The parameter of the test the calling thread runs.
const void*& current_param();

std::string demangled(const char* mangled);

template <class T>
std::string type_name() {
  // typeid drops references and top-level const, so const int& and int get the same name.
  return demangled(typeid(T).name());
}

using TestFactory = std::function<Test*()>;
using SuiteHook = void (*)();

// The macros and typed registrars fill this by position in a braced list, so a field that is added
// or moved here must change in VORN_GTEST_TEST_, TypedRegistrar and TypedPRegistrar as well.
// instantiate_params sets the fields by name.
struct TestRegistration {
  std::string suite;
  std::string name;
  std::string type_param;
  std::string value_param;
  // Kept as a bare pointer, which suits the __FILE__ literal that the macros pass; a text built at
  // run time would have to live as long.
  const char* file;
  int line;
  TestFactory factory;
  // Null for a plain TEST, which has no fixture and so no hooks.
  SuiteHook set_up_suite;
  SuiteHook tear_down_suite;
  // The type is erased, but a shared pointer made from the real type still destroys the value
  // properly. GetParam casts it back.
  std::shared_ptr<const void> param;  // for a parameterised test: its value
};

// Adds a test; it becomes a case of the harness when the run starts.
bool register_test(TestRegistration registration);

// Expansion of parameterised suites, run once when the run starts.
bool register_expansion(std::function<void()> expand);

// Derived from the fixture, so that its protected suite hooks are in reach.
template <class Fixture>
struct SuiteHooks : Fixture {
  // The calls are qualified with the fixture, so its own hooks hide the empty ones of Test. The
  // struct stays abstract when the fixture is, which does no harm as only its static functions are
  // used.
  static void set_up() {
    Fixture::SetUpTestCase();
    Fixture::SetUpTestSuite();
  }
  // Runs the two hooks in the reverse order of set_up.
  static void tear_down() {
    Fixture::TearDownTestSuite();
    Fixture::TearDownTestCase();
  }
};

template <class Fixture>
SuiteHook set_up_suite_of() {
  // An ordinary function pointer to a static member, so it can be kept without any fixture object.
  return &SuiteHooks<Fixture>::set_up;
}
template <class Fixture>
SuiteHook tear_down_suite_of() {
  return &SuiteHooks<Fixture>::tear_down;
}

template <class TestClass>
TestFactory factory_of() {
  // Each call makes a new object, so one run of a test cannot see the members left by another. The
  // class needs a default constructor, and the bare pointer leaves its ownership to the caller.
  return [] { return static_cast<Test*>(new TestClass); };
}

// What a check hands its reporter: null when it held.
struct CheckOutcome {
  // Filled by relation() for the comparisons of two operands, with both values printed and both
  // expressions as text.
  std::unique_ptr<check_harness::Comparison> compared;
  std::unique_ptr<std::string> text;  // a failure of a text of its own

  // Lets a check macro test the outcome in its if: true means that there is nothing to report.
  // Either pointer being set is a failure.
  explicit operator bool() const { return compared == nullptr && text == nullptr; }
};

CheckOutcome failure_text(std::string text);
CheckOutcome success();

// Reports a failure with the message streamed after the check. A fatal one
// marks the test, and the macro returns from the function.
class Reporter {
 public:
  // Takes the outcome over, since its unique pointers can be moved but not copied.
  Reporter(CheckOutcome outcome, bool fatal, const char* file, int line)
      : outcome_(std::move(outcome)), fatal_(fatal), file_(file), line_(line) {}
  // An assignment binds more weakly than <<, so all that the test streams is gathered in the
  // message on the right before this runs. It returns void, which is what lets a fatal check put a
  // return in front of it.
  void operator=(const Message& message) const;

 private:
  CheckOutcome outcome_;
  bool fatal_;
  const char* file_;
  int line_;
};

// Failures a check of gtest-spi.h expects: while one is open, the failures
// reported on its thread (or, for the all-threads form, on every thread of
// its test) are kept here instead of failing the test.
class FailureInterceptor {
 public:
  explicit FailureInterceptor(bool all_threads);
  ~FailureInterceptor();
  // The kept failures belong to this one object and its scope, so copying is ruled out.
  FailureInterceptor(const FailureInterceptor&) = delete;
  FailureInterceptor& operator=(const FailureInterceptor&) = delete;

  // Judges what was kept: exactly one failure of the kind, containing
  // `substring`.
  CheckOutcome expect_one(bool fatal, const char* substring);

  // False when no interceptor open for the calling thread takes it.
  static bool keep(bool fatal, const char* file, int line, std::string message);

 private:
  struct Kept {
    bool fatal;
    std::string location;  // "file:line"
    std::string message;
  };

  bool all_threads_;
  const char* case_name_;
  FailureInterceptor* outer_;
  std::vector<Kept> kept_;
};

template <class Statement>
CheckOutcome check_failure(Statement statement, bool fatal, bool all_threads, const char* substring) {
  // The interceptor is open for the statement alone. The macro reports the returned outcome after
  // this function has ended and the interceptor is gone, so a failed judgement is not taken as one
  // more expected failure. If the statement throws, unwinding closes it too.
  FailureInterceptor interceptor(all_threads);
  statement();
  return interceptor.expect_one(fatal, substring);
}

// Skipping at run time: marks the test, which ends as skipped when it returns.
class Skipper {
 public:
  Skipper(const char* file, int line) : file_(file), line_(line) {}
  // Works as the reporter's operator does: the streamed reason is complete before the call, and
  // the void result can be returned.
  void operator=(const Message& message) const;

 private:
  const char* file_;
  int line_;
};

template <class T>
std::string print_value(const T& value) {
  return PrintToString(value);
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif

template <class L, class R>
CheckOutcome relation(bool held, const char* operation, const L& left, const R& right, const char* left_text,
                      const char* right_text) {
  // The operands are printed only after this test, so a check that holds builds no text for its
  // values.
  if (held)
    return success();
  CheckOutcome outcome;
  outcome.compared = std::make_unique<check_harness::Comparison>();
  outcome.compared->operation = operation;
  outcome.compared->left_value = print_value(left);
  outcome.compared->right_value = print_value(right);
  outcome.compared->left_expression = left_text;
  outcome.compared->right_expression = right_text;
  return outcome;
}

// An integer against a pointer can only be the literal 0 as a null pointer,
// which the overload below takes.
template <class L, class R, std::enable_if_t<!(std::is_integral_v<L> && std::is_pointer_v<R>), int> = 0>
CheckOutcome check_eq(const L& left, const R& right, const char* lt, const char* rt) {
  // The operands arrive as references to values the macro evaluated once, so comparing and
  // printing see the same value and side effects happen once.
  return relation(left == right, "==", left, right, lt, rt);
}
template <class L, class R>
CheckOutcome check_ne(const L& left, const R& right, const char* lt, const char* rt) {
  // Compares with the != of the operands and does not negate ==, so a type whose two operators
  // disagree is judged by the one written.
  return relation(left != right, "!=", left, right, lt, rt);
}
template <class L, class R>
CheckOutcome check_lt(const L& left, const R& right, const char* lt, const char* rt) {
  // The four ordering checks each use the operator they name. None is derived from another, so a
  // comparison with NaN fails all four.
  return relation(left < right, "<", left, right, lt, rt);
}
template <class L, class R>
CheckOutcome check_le(const L& left, const R& right, const char* lt, const char* rt) {
  return relation(left <= right, "<=", left, right, lt, rt);
}
template <class L, class R>
CheckOutcome check_gt(const L& left, const R& right, const char* lt, const char* rt) {
  return relation(left > right, ">", left, right, lt, rt);
}
template <class L, class R>
CheckOutcome check_ge(const L& left, const R& right, const char* lt, const char* rt) {
  return relation(left >= right, ">=", left, right, lt, rt);
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// EXPECT_EQ(NULL, p) and EXPECT_EQ(0, p) compare as null pointers, as the
// literal 0 can be compared with a pointer only as one.
template <class T>
CheckOutcome check_eq(std::nullptr_t, T* right, const char* lt, const char* rt) {
  // The left operand is printed as nullptr, whichever null spelling the test used.
  return relation(right == nullptr, "==", nullptr, right, lt, rt);
}

template <class T>
CheckOutcome check_truth(const T& value, const char* text, bool expected) {
  // An AssertionResult can explain itself, so it has a branch that adds its message. Everything
  // else is only converted to bool; the explicit cast also admits types such as std::unique_ptr
  // and std::optional.
  if constexpr (std::is_same_v<T, AssertionResult>) {
    if (static_cast<bool>(value) == expected)
      return success();
    // A failure means that the value was the opposite of what was expected, so both words follow
    // from `expected` alone.
    std::string message = std::string("Value of: ") + text + "\n  Actual: " + (expected ? "false" : "true") +
                          "\nExpected: " + (expected ? "true" : "false");
    // With a message, the text is built again with the reason in brackets after the actual value,
    // as in "Actual: false (3 is odd)".
    if (*value.message() != '\0')
      message = std::string("Value of: ") + text + "\n  Actual: " + (expected ? "false" : "true") + " (" +
                value.message() + ")\nExpected: " + (expected ? "true" : "false");
    return failure_text(std::move(message));
  } else {
    if (static_cast<bool>(value) == expected)
      return success();
    return failure_text(std::string("Value of: ") + text + "\n  Actual: " + (expected ? "false" : "true") +
                        "\nExpected: " + (expected ? "true" : "false"));
  }
}

CheckOutcome check_streq(const char* left, const char* right, const char* lt, const char* rt, bool equal,
                         bool ignore_case);
CheckOutcome check_streq(const wchar_t* left, const wchar_t* right, const char* lt, const char* rt,
                         bool equal, bool ignore_case);
inline CheckOutcome check_streq(const std::string& left, const std::string& right, const char* lt,
                                const char* rt, bool equal, bool ignore_case) {
  // Only the part before the first null character takes part, because the texts are passed on as C
  // strings.
  return check_streq(left.c_str(), right.c_str(), lt, rt, equal, ignore_case);
}

CheckOutcome check_float_eq(float left, float right, const char* lt, const char* rt);
CheckOutcome check_double_eq(double left, double right, const char* lt, const char* rt);
// Takes the text of the bound as well as those of the two values, so it has one argument more than
// its neighbours.
CheckOutcome check_near(double left, double right, double error, const char* lt, const char* rt,
                        const char* et);

CheckOutcome from_assertion(const AssertionResult& result);

// The throw checks call this from inside their catch (...) handlers, where the exception is still
// the current one.
std::string exception_description();

template <class Statement>
CheckOutcome check_any_throw(Statement statement, const char* text) {
  try {
    // The macros wrap the statement in a lambda, so a return written in it leaves only the lambda
    // and counts as no exception.
    statement();
  } catch (...) {
    return success();
  }
  return failure_text(std::string("Expected: ") + text + " throws an exception.\n  Actual: it doesn't.");
}

template <class Statement>
CheckOutcome check_no_throw(Statement statement, const char* text) {
  try {
    statement();
  } catch (...) {
    // Any type of exception fails the check, including those not derived from std::exception.
    return failure_text(std::string("Expected: ") + text +
                        " doesn't throw an exception.\n  Actual: it throws " + exception_description() + ".");
  }
  return success();
}

template <class Expected, class Statement>
CheckOutcome check_throw(Statement statement, const char* text, const char* type_text) {
  try {
    // The handler for the expected type must stay ahead of the general one. It takes a reference
    // to const, so a class derived from the expected one passes too.
    statement();
  } catch (const Expected&) {
    return success();
  } catch (...) {
    return failure_text(std::string("Expected: ") + text + " throws an exception of type " + type_text +
                        ".\n  Actual: it throws " + exception_description() + ".");
  }
  // Reached only when the statement ended without throwing, since both handlers return.
  return failure_text(std::string("Expected: ") + text + " throws an exception of type " + type_text +
                      ".\n  Actual: it throws nothing.");
}

bool fatal_failure_in_current_test();
// The plain overload wins for a Message, whose text needs no further formatting; other values go
// through the template below.
std::string trace_text(const Message& message);
template <class T>
std::string trace_text(const T& value) {
  // Formats the value as if it were streamed after a check, so null pointers and flags look the
  // same in traces.
  return (Message() << value).GetString();
}

// Parameter generators: each turns into the list of a suite's values when the
// run starts.
template <class... Ts>
struct ValueList {
  // The values keep the types they were written with until the suite's parameter type is known.
  std::tuple<Ts...> values;
  template <class T>
  std::vector<T> materialise() const {
    // Each value is cast to the parameter type, so Values(1, 2) serves a suite of long as well.
    // The explicit cast also allows conversions that a braced list would refuse as narrowing.
    return std::apply([](const auto&... each) { return std::vector<T>{static_cast<T>(each)...}; }, values);
  }
};

template <class E>
struct ValuesInList {
  // A copy of the elements, so the container they came from may be gone when the run starts.
  std::vector<E> values;
  template <class T>
  std::vector<T> materialise() const {
    std::vector<T> out;
    for (const E& value : values)
      out.push_back(static_cast<T>(value));
    return out;
  }
};

template <class T, class Step>
struct RangeList {
  // The range is half open: from 0 to 10 in steps of 3 it gives 0, 3, 6 and 9. A range that begins
  // at or after its end is empty.
  T begin, end;
  Step step;
  template <class U>
  std::vector<U> materialise() const {
    std::vector<U> out;
    // The step has to lead upwards to the end; a step of 0 would never finish. The cast brings the
    // sum back to T, as small integer types are widened to int when added.
    for (T value = begin; value < end; value = static_cast<T>(value + step))
      out.push_back(static_cast<U>(value));
    return out;
  }
};

struct BoolList {
  template <class T>
  std::vector<T> materialise() const {
    // False comes first, so it has index 0 in the default test names.
    return {static_cast<T>(false), static_cast<T>(true)};
  }
};

template <class T, class Generator>
std::vector<T> materialise(const Generator& generator) {
  // Lets callers name the type in an ordinary call. Inside templates the member would otherwise
  // need the `template` keyword at every use.
  return generator.template materialise<T>();
}

template <class... Generators>
struct CombineList {
  std::tuple<Generators...> generators;

  template <class Tuple>
  std::vector<Tuple> materialise() const {
    // The index sequence gives combine one number for each generator, with which it reads the
    // generators, the lists and the tuple's elements in step.
    return combine<Tuple>(std::index_sequence_for<Generators...>{});
  }

 private:
  template <class Tuple, std::size_t... I>
  std::vector<Tuple> combine(std::index_sequence<I...>) const {
    // Each generator is expanded to the type of its own place in the tuple, so the parameter type
    // must have one element for each generator.
    auto lists =
        std::make_tuple(internal::materialise<std::tuple_element_t<I, Tuple>>(std::get<I>(generators))...);
    std::vector<Tuple> out;
    // The count is the product of the list sizes. A single empty list makes it 0, so there are no
    // combinations and the divisions below, which would divide by zero, are not reached.
    std::size_t total = 1;
    ((total *= std::get<I>(lists).size()), ...);
    for (std::size_t flat = 0; flat < total; ++flat) {
      // The last generator varies fastest.
      std::size_t sizes[] = {std::get<I>(lists).size()...};
      std::size_t indexes[sizeof...(I)] = {};
      std::size_t rest = flat;
      // Reads `flat` as a number whose digits have the list sizes as their bases. With lists of 2
      // and 3 values, flat 4 gives 4 % 3 = 1 for the last and, with the rest 4 / 3 = 1, 1 % 2 = 1
      // for the first.
      for (std::size_t position = sizeof...(I); position-- > 0;) {
        indexes[position] = rest % sizes[position];
        rest /= sizes[position];
      }
      out.push_back(Tuple(std::get<I>(lists)[indexes[I]]...));
    }
    return out;
  }
};

// Holds the TEST_P tests of one suite, which stay mere descriptions until an instantiation
// supplies values.
template <class Suite>
struct ParamTests {
  using ParamType = typename Suite::ParamType;
  struct Entry {
    std::string name;
    const char* file;
    int line;
    TestFactory factory;
  };
  // The list is a static inside a function, so it is built at its first use. The registrations run
  // while statics are initialised, when a static member of a template might not be ready.
  static std::vector<Entry>& tests() {
    static std::vector<Entry> entries;
    return entries;
  }
};

// What tells a TEST_P suite that no instantiation gave any test: the
// suite's first test, and the count of tests its instantiations made.
void note_param_suite(const char* suite, const char* file, int line);
void note_param_instances(const char* suite, std::size_t count);
bool allow_uninstantiated(const char* suite);

template <class Suite, class TestClass>
bool register_param_test(const char* suite, const char* name, const char* file, int line) {
  note_param_suite(suite, file, line);
  // Adds to the suite's list only; no test exists until an instantiation expands it. The braces
  // follow the order of the fields of Entry.
  ParamTests<Suite>::tests().push_back({name, file, line, factory_of<TestClass>()});
  // The result carries no information: it gives the macro's static variable an initialiser, which
  // is what makes the registration run.
  return true;
}

std::string join_param_name(const std::string& prefix, const std::string& suite);

template <class Suite, class Make, class NameOf>
bool instantiate_params(const char* prefix, const char* suite, Make make, NameOf name_of, const char* file,
                        int line) {
  using ParamType = typename Suite::ParamType;
  // The expansion is put off to the start of the run, so it sees the suite's TEST_P tests even
  // when they come after the instantiation. The closure outlives this call and therefore captures
  // by copy.
  return register_expansion([=] {
    const std::vector<ParamType> values = make();
    // Every test meets every value: 3 values and 2 tests count as 6. The count is noted even when
    // it is 0.
    note_param_instances(suite, values.size() * ParamTests<Suite>::tests().size());
    for (const auto& test : ParamTests<Suite>::tests()) {
      for (std::size_t index = 0; index < values.size(); ++index) {
        TestRegistration registration;
        registration.suite = join_param_name(prefix, suite);
        // The test's name and the generated one are joined by a slash, so with default names the
        // first value of Reads gives Reads/0.
        registration.name = test.name + "/" + name_of(TestParamInfo<ParamType>(values[index], index));
        registration.value_param = print_value(values[index]);
        registration.file = test.file;
        registration.line = test.line;
        registration.factory = test.factory;
        registration.set_up_suite = set_up_suite_of<Suite>();
        registration.tear_down_suite = tear_down_suite_of<Suite>();
        // Each test owns a copy of its value, because `values` is gone when this function returns,
        // before the test runs.
        registration.param = std::make_shared<const ParamType>(values[index]);
        register_test(std::move(registration));
      }
    }
    (void)file;
    (void)line;
  });
}

struct DefaultParamName {
  template <class T>
  std::string operator()(const TestParamInfo<T>& info) const {
    // The index is unique within the instantiation, so the default names cannot clash.
    return std::to_string(info.index);
  }
};

// Typed tests.
struct DefaultTypeNames {
  // A name class given to a typed suite must offer the same static template, called with the type
  // and its index in the list.
  template <class T>
  static std::string GetName(int index) {
    return std::to_string(index);
  }
};

// Left undefined, so that anything but a Types list is refused by the compiler; the specialisation
// below unpacks the list.
template <template <class> class Fixture, template <class> class TestClass, class TypeList, class Names>
struct TypedRegistrar;

template <template <class> class Fixture, template <class> class TestClass, class... Ts, class Names>
struct TypedRegistrar<Fixture, TestClass, Types<Ts...>, Names> {
  static bool register_all(const std::string& suite, const char* name, const char* file, int line) {
    // The comma fold registers the types from left to right, which makes the increment well
    // ordered. Suite Num over int and long becomes Num/0 and Num/1, each with the hooks of its own
    // fixture type.
    int index = 0;
    (register_test({suite + "/" + Names::template GetName<Ts>(index++), name, type_name<Ts>(), "", file, line,
                    factory_of<TestClass<Ts>>(), set_up_suite_of<Fixture<Ts>>(),
                    tear_down_suite_of<Fixture<Ts>>(), nullptr}),
     ...);
    return true;
  }
};

// Lets a typed suite be given a single type in place of a list, by wrapping it as a list of one.
template <class T>
struct TypeListOf {
  using type = Types<T>;
};
// More specialised than the form above, so an existing list is passed through and not wrapped a
// second time.
template <class... Ts>
struct TypeListOf<Types<Ts...>> {
  using type = Types<Ts...>;
};

// Typed suites whose tests are written once and instantiated later.
template <template <class> class... Tests>
struct Templates {};

// Takes the text that REGISTER_TYPED_TEST_SUITE_P makes of its arguments, such as "Reads, Writes".
std::vector<std::string> split_names(const char* names);

template <template <class> class Fixture, class Tests, class TypeList, class Names>
struct TypedPRegistrar;

template <template <class> class Fixture, template <class> class... Tests, class... Ts, class Names>
struct TypedPRegistrar<Fixture, Templates<Tests...>, Types<Ts...>, Names> {
  static bool register_all(const char* prefix, const char* suite, const char* names, const char* file,
                           int line) {
    // The templates have no names at run time, so they come from this text. Names and templates
    // are both made from one macro argument list, which keeps their order the same.
    const std::vector<std::string> test_names = split_names(names);
    int type_index = 0;
    (register_type<Ts>(prefix, suite, test_names, type_index++, file, line), ...);
    return true;
  }

 private:
  template <class T>
  static void register_type(const char* prefix, const char* suite, const std::vector<std::string>& test_names,
                            int type_index, const char* file, int line) {
    // Counts along with the pack of test templates, one name for each. The size test keeps the
    // lookup inside the list, with a question mark in place of a name that is not there.
    std::size_t test_index = 0;
    (register_test({join_param_name(prefix, suite) + "/" + Names::template GetName<T>(type_index),
                    test_index < test_names.size() ? test_names[test_index++] : std::string("?"),
                    type_name<T>(), "", file, line, factory_of<Tests<T>>(), set_up_suite_of<Fixture<T>>(),
                    tear_down_suite_of<Fixture<T>>(), nullptr}),
     ...);
  }
};

inline std::string make_name_of(std::string name) {
  return name;
}

}  // namespace internal

template <class... Ts>
internal::ValueList<Ts...> Values(Ts... values) {
  // The arguments came in by value, so string literals have already become char pointers, and the
  // values are moved on into the tuple.
  return {std::make_tuple(std::move(values)...)};
}

template <class Container>
auto ValuesIn(const Container& container) {
  using Element = std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(container))>>;
  // The element type is what the iterator yields, without reference and const. Using std::begin
  // makes a built-in array work as well.
  return internal::ValuesInList<Element>{std::vector<Element>(std::begin(container), std::end(container))};
}

template <class Iterator>
auto ValuesIn(Iterator begin, Iterator end) {
  using Element = std::remove_cv_t<std::remove_reference_t<decltype(*begin)>>;
  // The elements are copied at once, so the iterators need to be valid only during this call.
  return internal::ValuesInList<Element>{std::vector<Element>(begin, end)};
}

template <class T, class Step>
internal::RangeList<T, Step> Range(T begin, T end, Step step) {
  // Begin and end must have the same type for T to be deduced, while the step may have another.
  return {begin, end, step};
}
template <class T>
internal::RangeList<T, int> Range(T begin, T end) {
  return {begin, end, 1};
}

inline internal::BoolList Bool() {
  return {};
}

template <class... Generators>
internal::CombineList<Generators...> Combine(const Generators&... generators) {
  // The generators are copied whole, as they are usually temporaries that end with the full
  // expression.
  return {std::make_tuple(generators...)};
}

template <class T>
const T& WithParamInterface<T>::GetParam() {
  // The cast is unchecked and the pointer is dereferenced, so this must be called from a test that
  // was instantiated with parameter type T.
  return *static_cast<const T*>(internal::current_param());
}

// Floating-point predicate formats.
AssertionResult FloatLE(const char* left_text, const char* right_text, float left, float right);
// The two texts come before the two values, which is the order EXPECT_PRED_FORMAT2 passes them in.
AssertionResult DoubleLE(const char* left_text, const char* right_text, double left, double right);

}  // namespace testing

int RUN_ALL_TESTS();

// ---- Checks.

#define GTEST_AMBIGUOUS_ELSE_BLOCKER_ \
  switch (0)                          \
  case 0:                             \
  default:

// Each check's outcome has a name of its own, so that a check written inside
// another's statement (EXPECT_NONFATAL_FAILURE(EXPECT_EQ(a, b), ""),
// ASSERT_NO_FATAL_FAILURE, death tests) shadows nothing.
#define VORN_GTEST_CHECK_(outcome, fatal) \
  VORN_GTEST_CHECK_NAMED_(outcome, fatal, VORN_GTEST_JOIN_(vorn_gtest_outcome_, __COUNTER__))
// The outcome is declared in the if so that the else branch can still move it into the reporter.
// When the check holds, the empty statement runs and the message streamed after the macro is not
// evaluated. The blocker in front keeps the if from capturing an else that the test writes next.
// The name comes in as a parameter because __COUNTER__ gives a new number at each expansion and
// both uses must agree.
#define VORN_GTEST_CHECK_NAMED_(outcome, fatal, name)                                                        \
  GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                                              \
  if (::testing::internal::CheckOutcome name = (outcome))                                                    \
    ;                                                                                                        \
  else                                                                                                       \
    VORN_GTEST_RETURN_IF_##fatal ::testing::internal::Reporter(std::move(name), fatal, __FILE__, __LINE__) = \
        ::testing::Message()
// Chosen by pasting, so `fatal` must be spelled as the word true or false. The return hands back a
// void expression, so fatal checks compile only in functions that return void.
#define VORN_GTEST_RETURN_IF_true return
#define VORN_GTEST_RETURN_IF_false

// The condition is evaluated once, and its source text goes along for the message.
#define EXPECT_TRUE(condition) \
  VORN_GTEST_CHECK_(::testing::internal::check_truth((condition), #condition, true), false)
#define EXPECT_FALSE(condition) \
  VORN_GTEST_CHECK_(::testing::internal::check_truth((condition), #condition, false), false)
// The last argument makes the check fatal, while the one before it is the truth value expected.
#define ASSERT_TRUE(condition) \
  VORN_GTEST_CHECK_(::testing::internal::check_truth((condition), #condition, true), true)
#define ASSERT_FALSE(condition) \
  VORN_GTEST_CHECK_(::testing::internal::check_truth((condition), #condition, false), true)
#define GTEST_EXPECT_TRUE(condition) EXPECT_TRUE(condition)
#define GTEST_EXPECT_FALSE(condition) EXPECT_FALSE(condition)
#define GTEST_ASSERT_TRUE(condition) ASSERT_TRUE(condition)
#define GTEST_ASSERT_FALSE(condition) ASSERT_FALSE(condition)

// The operands are passed as written, unparenthesised, so that a literal 0
// stays a null pointer constant.
#define VORN_GTEST_RELATION_(check, left, right, fatal) \
  VORN_GTEST_CHECK_(::testing::internal::check(left, right, #left, #right), fatal)
// A false last argument lets the test go on after the failure.
#define EXPECT_EQ(left, right) VORN_GTEST_RELATION_(check_eq, left, right, false)
#define EXPECT_NE(left, right) VORN_GTEST_RELATION_(check_ne, left, right, false)
#define EXPECT_LT(left, right) VORN_GTEST_RELATION_(check_lt, left, right, false)
#define EXPECT_LE(left, right) VORN_GTEST_RELATION_(check_le, left, right, false)
#define EXPECT_GT(left, right) VORN_GTEST_RELATION_(check_gt, left, right, false)
#define EXPECT_GE(left, right) VORN_GTEST_RELATION_(check_ge, left, right, false)
// These forms differ from the ones above only in being fatal: they return from the enclosing
// function, which must return void.
#define ASSERT_EQ(left, right) VORN_GTEST_RELATION_(check_eq, left, right, true)
#define ASSERT_NE(left, right) VORN_GTEST_RELATION_(check_ne, left, right, true)
#define ASSERT_LT(left, right) VORN_GTEST_RELATION_(check_lt, left, right, true)
#define ASSERT_LE(left, right) VORN_GTEST_RELATION_(check_le, left, right, true)
#define ASSERT_GT(left, right) VORN_GTEST_RELATION_(check_gt, left, right, true)
#define ASSERT_GE(left, right) VORN_GTEST_RELATION_(check_ge, left, right, true)
#define GTEST_ASSERT_EQ(left, right) ASSERT_EQ(left, right)
#define GTEST_ASSERT_NE(left, right) ASSERT_NE(left, right)
#define GTEST_ASSERT_LT(left, right) ASSERT_LT(left, right)
#define GTEST_ASSERT_LE(left, right) ASSERT_LE(left, right)
#define GTEST_ASSERT_GT(left, right) ASSERT_GT(left, right)
#define GTEST_ASSERT_GE(left, right) ASSERT_GE(left, right)

// Two flags make the four forms: `equal` says whether the strings should match and `ignore_case`
// how they are compared. EXPECT_STRCASENE, for instance, passes false and true.
#define VORN_GTEST_STR_(left, right, equal, ignore_case, fatal)                                           \
  VORN_GTEST_CHECK_(::testing::internal::check_streq((left), (right), #left, #right, equal, ignore_case), \
                    fatal)
#define EXPECT_STREQ(left, right) VORN_GTEST_STR_(left, right, true, false, false)
#define EXPECT_STRNE(left, right) VORN_GTEST_STR_(left, right, false, false, false)
#define EXPECT_STRCASEEQ(left, right) VORN_GTEST_STR_(left, right, true, true, false)
#define EXPECT_STRCASENE(left, right) VORN_GTEST_STR_(left, right, false, true, false)
#define ASSERT_STREQ(left, right) VORN_GTEST_STR_(left, right, true, false, true)
#define ASSERT_STRNE(left, right) VORN_GTEST_STR_(left, right, false, false, true)
#define ASSERT_STRCASEEQ(left, right) VORN_GTEST_STR_(left, right, true, true, true)
#define ASSERT_STRCASENE(left, right) VORN_GTEST_STR_(left, right, false, true, true)

// Both operands become float parameters, so a double operand is rounded to float before it is
// compared.
#define EXPECT_FLOAT_EQ(left, right) \
  VORN_GTEST_CHECK_(::testing::internal::check_float_eq((left), (right), #left, #right), false)
#define EXPECT_DOUBLE_EQ(left, right) \
  VORN_GTEST_CHECK_(::testing::internal::check_double_eq((left), (right), #left, #right), false)
#define ASSERT_FLOAT_EQ(left, right) \
  VORN_GTEST_CHECK_(::testing::internal::check_float_eq((left), (right), #left, #right), true)
#define ASSERT_DOUBLE_EQ(left, right) \
  VORN_GTEST_CHECK_(::testing::internal::check_double_eq((left), (right), #left, #right), true)
// The bound's source text is passed as well as its value.
#define EXPECT_NEAR(left, right, error) \
  VORN_GTEST_CHECK_(::testing::internal::check_near((left), (right), (error), #left, #right, #error), false)
#define ASSERT_NEAR(left, right, error) \
  VORN_GTEST_CHECK_(::testing::internal::check_near((left), (right), (error), #left, #right, #error), true)

// The statement becomes the body of a lambda that captures by reference, so it can use and change
// the test's locals. The type is a macro argument, so one with a comma in it needs an alias.
#define EXPECT_THROW(statement, type) \
  VORN_GTEST_CHECK_(::testing::internal::check_throw<type>([&] { statement; }, #statement, #type), false)
#define ASSERT_THROW(statement, type) \
  VORN_GTEST_CHECK_(::testing::internal::check_throw<type>([&] { statement; }, #statement, #type), true)
#define EXPECT_ANY_THROW(statement) \
  VORN_GTEST_CHECK_(::testing::internal::check_any_throw([&] { statement; }, #statement), false)
#define ASSERT_ANY_THROW(statement) \
  VORN_GTEST_CHECK_(::testing::internal::check_any_throw([&] { statement; }, #statement), true)
#define EXPECT_NO_THROW(statement) \
  VORN_GTEST_CHECK_(::testing::internal::check_no_throw([&] { statement; }, #statement), false)
#define ASSERT_NO_THROW(statement) \
  VORN_GTEST_CHECK_(::testing::internal::check_no_throw([&] { statement; }, #statement), true)

// The braces collect one source text for each argument, in the order of the values. pred_outcome
// is defined after these macros, which is enough because they are expanded only where a test uses
// them.
#define EXPECT_PRED1(p, a) VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a}, a), false)
#define EXPECT_PRED2(p, a, b) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b}, a, b), false)
#define EXPECT_PRED3(p, a, b, c) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b, #c}, a, b, c), false)
#define EXPECT_PRED4(p, a, b, c, d) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b, #c, #d}, a, b, c, d), false)
#define EXPECT_PRED5(p, a, b, c, d, e) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b, #c, #d, #e}, a, b, c, d, e), false)
#define ASSERT_PRED1(p, a) VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a}, a), true)
#define ASSERT_PRED2(p, a, b) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b}, a, b), true)
#define ASSERT_PRED3(p, a, b, c) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b, #c}, a, b, c), true)
#define ASSERT_PRED4(p, a, b, c, d) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b, #c, #d}, a, b, c, d), true)
#define ASSERT_PRED5(p, a, b, c, d, e) \
  VORN_GTEST_CHECK_(::testing::internal::pred_outcome(p, #p, {#a, #b, #c, #d, #e}, a, b, c, d, e), true)

// The format function receives all the source texts first and then all the values, so with two
// arguments it is called as f("a", "b", a, b).
#define VORN_GTEST_PRED_FORMAT_(format, fatal, ...) \
  VORN_GTEST_CHECK_(::testing::internal::from_assertion(format(__VA_ARGS__)), fatal)
#define EXPECT_PRED_FORMAT1(f, a) VORN_GTEST_PRED_FORMAT_(f, false, #a, a)
#define EXPECT_PRED_FORMAT2(f, a, b) VORN_GTEST_PRED_FORMAT_(f, false, #a, #b, a, b)
#define EXPECT_PRED_FORMAT3(f, a, b, c) VORN_GTEST_PRED_FORMAT_(f, false, #a, #b, #c, a, b, c)
#define EXPECT_PRED_FORMAT4(f, a, b, c, d) VORN_GTEST_PRED_FORMAT_(f, false, #a, #b, #c, #d, a, b, c, d)
#define EXPECT_PRED_FORMAT5(f, a, b, c, d, e) \
  VORN_GTEST_PRED_FORMAT_(f, false, #a, #b, #c, #d, #e, a, b, c, d, e)
#define ASSERT_PRED_FORMAT1(f, a) VORN_GTEST_PRED_FORMAT_(f, true, #a, a)
#define ASSERT_PRED_FORMAT2(f, a, b) VORN_GTEST_PRED_FORMAT_(f, true, #a, #b, a, b)
#define ASSERT_PRED_FORMAT3(f, a, b, c) VORN_GTEST_PRED_FORMAT_(f, true, #a, #b, #c, a, b, c)
#define ASSERT_PRED_FORMAT4(f, a, b, c, d) VORN_GTEST_PRED_FORMAT_(f, true, #a, #b, #c, #d, a, b, c, d)
#define ASSERT_PRED_FORMAT5(f, a, b, c, d, e) \
  VORN_GTEST_PRED_FORMAT_(f, true, #a, #b, #c, #d, #e, a, b, c, d, e)

// There is nothing to test, so the reporter is used directly and the macro is a plain expression
// that the test can stream into.
#define ADD_FAILURE()                                                                                     \
  ::testing::internal::Reporter(::testing::internal::failure_text("Failed"), false, __FILE__, __LINE__) = \
      ::testing::Message()
// The location comes from the caller, so a helper can point to the place that called it.
#define ADD_FAILURE_AT(file, line)                                                                \
  ::testing::internal::Reporter(::testing::internal::failure_text("Failed"), false, file, line) = \
      ::testing::Message()
// Fatal without a condition: the return is unconditional, and the enclosing function must return
// void.
#define GTEST_FAIL()                                                                                \
  return ::testing::internal::Reporter(::testing::internal::failure_text("Failed"), true, __FILE__, \
                                       __LINE__) = ::testing::Message()
#define FAIL() GTEST_FAIL()
#define GTEST_FAIL_AT(file, line)                                                                       \
  return ::testing::internal::Reporter(::testing::internal::failure_text("Failed"), true, file, line) = \
             ::testing::Message()
// Goes through the reporter with an outcome that holds. A message streamed after it is evaluated
// all the same, as there is no branch around it.
#define GTEST_SUCCEED()                                                                      \
  ::testing::internal::Reporter(::testing::internal::success(), false, __FILE__, __LINE__) = \
      ::testing::Message()
#define SUCCEED() GTEST_SUCCEED()
// Returns from the function it is written in, which must return void. In a helper, the calling
// test goes on after the call.
#define GTEST_SKIP() return ::testing::internal::Skipper(__FILE__, __LINE__) = ::testing::Message()

// An ASSERT_ that fails inside the statement returns from the lambda only. The outcome of this
// check then decides whether the test itself is left.
#define VORN_GTEST_NO_FATAL_(statement, fatal) \
  VORN_GTEST_CHECK_(::testing::internal::check_no_new_fatal_failure([&] { statement; }, #statement), fatal)
#define EXPECT_NO_FATAL_FAILURE(statement) VORN_GTEST_NO_FATAL_(statement, false)
#define ASSERT_NO_FATAL_FAILURE(statement) VORN_GTEST_NO_FATAL_(statement, true)

#define VORN_GTEST_JOIN2_(a, b) a##b
// The extra step is needed because ## pastes its operands unexpanded. Through it __LINE__ becomes
// its number first, giving a name such as vorn_gtest_trace_42.
#define VORN_GTEST_JOIN_(a, b) VORN_GTEST_JOIN2_(a, b)
// Declares a local object, so the trace lasts to the end of the enclosing block. The line number
// in its name allows several traces in one block, but not two on one line.
#define SCOPED_TRACE(message)                                                         \
  const ::check_harness::ScopedContext VORN_GTEST_JOIN_(vorn_gtest_trace_, __LINE__)( \
      ::testing::internal::trace_text(message), ::check_harness::SourceLocation(__FILE__, __LINE__, 0))

// ---- Tests.

#define GTEST_TEST_CLASS_NAME_(suite, name) suite##_##name##_Test

// The class every test macro declares: its body is the TestBody defined
// right after the macro.
#define VORN_GTEST_CLASS_(suite, name, parent)                \
  class GTEST_TEST_CLASS_NAME_(suite, name) : public parent { \
   public:                                                    \
    GTEST_TEST_CLASS_NAME_(suite, name)() = default;          \
                                                              \
   private:                                                   \
    void TestBody() override;                                 \
  }

// An empty name stringises to "", whose size is 1 for the null character, hence the comparison
// with 1. The static variable's initialiser registers the test before the run, and the macro ends
// in the head of TestBody so that the braces the test writes become its body. Two tests with the
// same suite and name in one file collide as one class defined twice.
#define VORN_GTEST_TEST_(suite, name, parent, set_up, tear_down)                                      \
  static_assert(sizeof(#suite) > 1, "test suite name must not be empty");                             \
  static_assert(sizeof(#name) > 1, "test name must not be empty");                                    \
  VORN_GTEST_CLASS_(suite, name, parent);                                                             \
  [[maybe_unused]] static const bool vorn_gtest_registered_##suite##_##name =                         \
      ::testing::internal::register_test(                                                             \
          {#suite, #name, "", "", __FILE__, __LINE__,                                                 \
           ::testing::internal::factory_of<GTEST_TEST_CLASS_NAME_(suite, name)>(), set_up, tear_down, \
           nullptr});                                                                                 \
  void GTEST_TEST_CLASS_NAME_(suite, name)::TestBody()

// Derives straight from Test and passes null for both suite hooks.
#define GTEST_TEST(suite, name) VORN_GTEST_TEST_(suite, name, ::testing::Test, nullptr, nullptr)
#define TEST(suite, name) GTEST_TEST(suite, name)
// The fixture's name serves both as the base class and as the suite's name.
#define TEST_F(fixture, name)                                                               \
  VORN_GTEST_TEST_(fixture, name, fixture, ::testing::internal::set_up_suite_of<fixture>(), \
                   ::testing::internal::tear_down_suite_of<fixture>())

// Names the generated class, so a test can reach private members. A friend declaration of this
// kind refers to the namespace around the class, so the test must be defined in that same
// namespace.
#define FRIEND_TEST(suite, name) friend class GTEST_TEST_CLASS_NAME_(suite, name)

// Puts the test into its suite's list instead of registering it. The suite must be a fixture with
// a ParamType, as one derived from TestWithParam has.
#define TEST_P(suite, name)                                                                 \
  VORN_GTEST_CLASS_(suite, name, suite);                                                    \
  [[maybe_unused]] static const bool vorn_gtest_registered_##suite##_##name =               \
      ::testing::internal::register_param_test<suite, GTEST_TEST_CLASS_NAME_(suite, name)>( \
          #suite, #name, __FILE__, __LINE__);                                               \
  void GTEST_TEST_CLASS_NAME_(suite, name)::TestBody()

// Callers add an underscore at the end so that the variadic part is not empty; it is never the
// argument picked.
#define VORN_GTEST_FIRST_(first, ...) first
// Gives an optional argument its default. Callers write the default after the arguments they
// received: from (gen, fallback, _) it picks the fallback, and from (gen, names, fallback, _) it
// picks names.
#define VORN_GTEST_SECOND_(first, second, ...) second

// INSTANTIATE_TEST_SUITE_P(prefix, suite, generator[, name generator])
#define INSTANTIATE_TEST_SUITE_P(prefix, suite, ...)                                                      \
  [[maybe_unused]] static const bool vorn_gtest_instantiated_##prefix##_##suite =                         \
      ::testing::internal::instantiate_params<suite>(                                                     \
          #prefix, #suite,                                                                                \
          [] {                                                                                            \
            return ::testing::internal::materialise<suite::ParamType>(VORN_GTEST_FIRST_(__VA_ARGS__, _)); \
          },                                                                                              \
          VORN_GTEST_SECOND_(__VA_ARGS__, ::testing::internal::DefaultParamName(), _), __FILE__, __LINE__)
// Another spelling of the same macro, with the same arguments.
#define INSTANTIATE_TEST_CASE_P INSTANTIATE_TEST_SUITE_P
#define GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite)                   \
  [[maybe_unused]] static const bool vorn_gtest_allow_uninstantiated_##suite = \
      ::testing::internal::allow_uninstantiated(#suite)

// TYPED_TEST_SUITE(suite, types[, name generator class])
#define TYPED_TEST_SUITE(suite, ...)                                                                         \
  using vorn_gtest_types_##suite = ::testing::internal::TypeListOf<VORN_GTEST_FIRST_(__VA_ARGS__, _)>::type; \
  using vorn_gtest_names_##suite = VORN_GTEST_SECOND_(__VA_ARGS__, ::testing::internal::DefaultTypeNames, _)
#define TYPED_TEST_CASE TYPED_TEST_SUITE

// The test is a class template over the type, registered once for each type in the list. The
// aliases it reads come from TYPED_TEST_SUITE, which must stand before it. Its base depends on the
// type parameter, so the body reaches fixture members through this-> or TestFixture.
#define TYPED_TEST(suite, name)                                                                            \
  template <class gtest_TypeParam_>                                                                        \
  class GTEST_TEST_CLASS_NAME_(suite, name) : public suite<gtest_TypeParam_> {                             \
   private:                                                                                                \
    using TestFixture = suite<gtest_TypeParam_>;                                                           \
    using TypeParam = gtest_TypeParam_;                                                                    \
    void TestBody() override;                                                                              \
  };                                                                                                       \
  [[maybe_unused]] static const bool vorn_gtest_registered_##suite##_##name =                              \
      ::testing::internal::TypedRegistrar<suite, GTEST_TEST_CLASS_NAME_(suite, name),                      \
                                          vorn_gtest_types_##suite,                                        \
                                          vorn_gtest_names_##suite>::register_all(#suite, #name, __FILE__, \
                                                                                  __LINE__);               \
  template <class gtest_TypeParam_>                                                                        \
  void GTEST_TEST_CLASS_NAME_(suite, name)<gtest_TypeParam_>::TestBody()

// Nothing has to be declared at this point; the assertion that holds is there to take the
// semicolon after the macro.
#define TYPED_TEST_SUITE_P(suite) static_assert(true, "")
#define TYPED_TEST_CASE_P TYPED_TEST_SUITE_P

// The classes go into a namespace named after the suite, so they can carry the bare test names,
// which REGISTER_TYPED_TEST_SUITE_P then lists. They are not registered here, as the types are not
// known yet.
#define TYPED_TEST_P(suite, name)                  \
  namespace vorn_gtest_suite_##suite {             \
    template <class gtest_TypeParam_>              \
    class name : public suite<gtest_TypeParam_> {  \
     private:                                      \
      using TestFixture = suite<gtest_TypeParam_>; \
      using TypeParam = gtest_TypeParam_;          \
      void TestBody() override;                    \
    };                                             \
  }                                                \
  template <class gtest_TypeParam_>                \
  void vorn_gtest_suite_##suite::name<gtest_TypeParam_>::TestBody()

// Uses the argument list twice, as templates and as one string, so that the names match the tests
// by position. It has to come after the TYPED_TEST_P definitions it lists and before the suite is
// instantiated.
#define REGISTER_TYPED_TEST_SUITE_P(suite, ...)                           \
  namespace vorn_gtest_suite_##suite {                                    \
    using vorn_gtest_tests = ::testing::internal::Templates<__VA_ARGS__>; \
    inline const char* vorn_gtest_names() {                               \
      return #__VA_ARGS__;                                                \
    }                                                                     \
  }                                                                       \
  static_assert(true, "")
#define REGISTER_TYPED_TEST_CASE_P REGISTER_TYPED_TEST_SUITE_P

// INSTANTIATE_TYPED_TEST_SUITE_P(prefix, suite, types[, name generator class])
#define INSTANTIATE_TYPED_TEST_SUITE_P(prefix, suite, ...)                                             \
  [[maybe_unused]] static const bool vorn_gtest_instantiated_##prefix##_##suite =                      \
      ::testing::internal::TypedPRegistrar<                                                            \
          suite, vorn_gtest_suite_##suite::vorn_gtest_tests,                                           \
          ::testing::internal::TypeListOf<VORN_GTEST_FIRST_(__VA_ARGS__, _)>::type,                    \
          VORN_GTEST_SECOND_(__VA_ARGS__, ::testing::internal::DefaultTypeNames,                       \
                             _)>::register_all(#prefix, #suite,                                        \
                                               vorn_gtest_suite_##suite::vorn_gtest_names(), __FILE__, \
                                               __LINE__)
// Another spelling of the same macro, with the same arguments.
#define INSTANTIATE_TYPED_TEST_CASE_P INSTANTIATE_TYPED_TEST_SUITE_P

namespace testing::internal {

template <class Predicate, class... Args>
CheckOutcome pred_outcome(const Predicate& predicate, const char* predicate_text,
                          std::initializer_list<const char*> texts, const Args&... values) {
  // The values were evaluated once by the macro; the predicate and the printing below both see
  // those same values.
  if (predicate(values...))
    return success();
  std::string message = std::string(predicate_text) + "(";
  // Rebuilds the call from its source texts, with a comma before each argument but the first.
  std::size_t index = 0;
  for (const char* text : texts)
    message += (index++ != 0 ? ", " : "") + std::string(text);
  message += ") evaluates to false, where";
  // Steps through the texts while the fold steps through the values, so there must be one text for
  // each value. A failed Less(a, b) with 5 and 3 gives "Less(a, b) evaluates to false, where",
  // then "a evaluates to 5" and "b evaluates to 3" on lines of their own.
  const char* const* text = texts.begin();
  ((message += std::string("\n") + *text++ + " evaluates to " + print_value(values)), ...);
  return failure_text(std::move(message));
}

template <class Statement>
CheckOutcome check_no_new_fatal_failure(Statement statement, const char* text) {
  // Read before the statement runs. If the test had already failed fatally, a new failure could
  // not be told from the old one, and the check then holds whatever the statement does.
  const bool before = fatal_failure_in_current_test();
  statement();
  if (before || !fatal_failure_in_current_test())
    return success();
  // The failures inside the statement were reported where they happened; this adds one that names
  // the statement as a whole.
  return failure_text(std::string("Expected: ") + text +
                      " doesn't generate new fatal failures in the current thread.\n  Actual: it does.");
}

}  // namespace testing::internal

#include "gtest/gtest-death-test.h"
