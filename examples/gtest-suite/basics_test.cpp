// Every check form of GoogleTest's names, on tests that pass.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shapes.hpp"

namespace {

bool is_even(int n) {
  return n % 2 == 0;
}

bool sums_to(int a, int b, int c, int d, int total) {
  return a + b + c + d == total;
}

// The shape a predicate-formatter needs: EXPECT_PRED_FORMAT2 passes the source text of both
// arguments ahead of their values, so a failure can quote the expressions as they were written.
testing::AssertionResult both_positive(const char* a_text, const char* b_text, int a, int b) {
  if (a > 0 && b > 0)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << a_text << " and " << b_text << " must be positive";
}

// Returning an AssertionResult instead of a bool lets EXPECT_TRUE and EXPECT_FALSE print the
// streamed reason. The bound is strict: 9 is small and 10 is not.
testing::AssertionResult is_small(int n) {
  if (n < 10)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << n << " is not small";
}

}  // namespace

TEST(Checks, BooleansAndRelations) {
  EXPECT_TRUE(is_even(4));
  EXPECT_FALSE(is_even(3));
  ASSERT_TRUE(is_small(3));
  EXPECT_FALSE(is_small(30));
  EXPECT_EQ(2 + 2, 4);
  EXPECT_NE(1, 2);
  EXPECT_LT(1, 2);
  EXPECT_LE(2, 2);
  EXPECT_GT(3, 2);
  EXPECT_GE(3, 3);
  // The comparison goes through operator==, so a std::string against a literal compares text, not
  // addresses.
  ASSERT_EQ(std::string("abc"), "abc");
  // The unsigned 0u matches the type family of size() and avoids a signed-unsigned comparison
  // inside the macro.
  ASSERT_NE(0u, std::vector<int>{1}.size());
  ASSERT_LT(-1, 0);
  ASSERT_LE(0, 0);
  ASSERT_GT(1.5, 1.0);
  ASSERT_GE('b', 'a');
  // The preprocessor splits macro arguments at commas that braces do not protect, so the second
  // Point needs parentheses around it. The first has its braces inside a call's parentheses
  // already.
  EXPECT_EQ(Point({1, 2}), (Point{1, 2}));
}

TEST(Checks, PointersCompareAsAddresses) {
  static const char kText[] = "same";
  const std::string copy = kText;
  const char* pointer = kText;
  // EXPECT_EQ on char pointers compares addresses. The array decays to the address that pointer
  // already holds, so this passes without reading the text.
  EXPECT_EQ(pointer, kText);
  EXPECT_NE(copy.c_str(), pointer);  // equal text, different places
  int* none = nullptr;
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(none, nullptr);
}

TEST(Checks, CStrings) {
  const char* null_text = nullptr;
  const std::string owned = "Hello";
  EXPECT_STREQ("hello", "hello");
  // The C string checks accept null: two nulls are equal, and a null differs from a non-null
  // string, as the next check shows.
  EXPECT_STREQ(nullptr, null_text);
  EXPECT_STRNE("hello", nullptr);
  EXPECT_STRNE("hello", "world");
  // Case is ignored here, while the ASSERT_STRNE below finds "Hello" and "hello" different.
  EXPECT_STRCASEEQ("HELLO", owned.c_str());
  EXPECT_STRCASENE("help", owned.c_str());
  ASSERT_STREQ(owned.c_str(), "Hello");
  ASSERT_STRNE(owned.c_str(), "hello");
  ASSERT_STRCASEEQ("hello", owned.c_str());
  ASSERT_STRCASENE("x", "y");
  EXPECT_STREQ(L"wide", L"wide");
}

TEST(Checks, FloatingPoint) {
  // The _EQ forms for floating point allow a difference of 4 units in the last place.
  EXPECT_FLOAT_EQ(0.1f + 0.2f, 0.3f);
  // The sum is 0.30000000000000004 in double, so a plain EXPECT_EQ against 0.3 would fail.
  EXPECT_DOUBLE_EQ(0.1 + 0.2, 0.3);
  ASSERT_FLOAT_EQ(1.0f, 1.0f);
  ASSERT_DOUBLE_EQ(distance({0, 0}, {3, 4}), 5.0);
  EXPECT_NEAR(3.14159, 3.14, 0.01);
  // The exact distance is the square root of 2, about 1.41421, which is some 0.0002 from 1.414 and
  // so inside the tolerance.
  ASSERT_NEAR(distance({0, 0}, {1, 1}), 1.414, 0.001);
  // DoubleLE passes when the first value is less than the second or almost equal to it.
  EXPECT_PRED_FORMAT2(testing::DoubleLE, 1.0, 1.0);
  EXPECT_PRED_FORMAT2(testing::FloatLE, 1.0f, 2.0f);
}

TEST(Checks, Exceptions) {
  EXPECT_THROW(parse_digit('x'), std::invalid_argument);
  ASSERT_THROW(Stack<int>().pop(), std::out_of_range);
  EXPECT_ANY_THROW(parse_digit('?'));
  // The thrown int shows that the any-throw form does not need a type derived from std::exception.
  ASSERT_ANY_THROW({ throw 42; });
  EXPECT_NO_THROW(parse_digit('7'));
  ASSERT_NO_THROW({
    Stack<int> stack;
    stack.push(1);
    stack.pop();
  });
}

TEST(Checks, Predicates) {
  EXPECT_PRED1(is_even, 2);
  ASSERT_PRED1(is_even, 4);
  EXPECT_PRED2([](int a, int b) { return a < b; }, 1, 2);
  ASSERT_PRED2([](int a, int b) { return a < b; }, 1, 2);
  EXPECT_PRED3([](int a, int b, int c) { return a + b == c; }, 1, 2, 3);
  ASSERT_PRED3([](int a, int b, int c) { return a + b == c; }, 1, 2, 3);
  EXPECT_PRED4([](int a, int b, int c, int d) { return a + b + c == d; }, 1, 2, 3, 6);
  ASSERT_PRED4([](int a, int b, int c, int d) { return a + b + c == d; }, 1, 2, 3, 6);
  EXPECT_PRED5(sums_to, 1, 2, 3, 4, 10);
  ASSERT_PRED5(sums_to, 1, 2, 3, 4, 10);
  EXPECT_PRED_FORMAT2(both_positive, 1, 2);
  ASSERT_PRED_FORMAT2(both_positive, 3, 4);
  // The lambda takes the expression text that the macro passes first and drops it, which adapts
  // is_small to the formatter signature.
  EXPECT_PRED_FORMAT1([](const char*, int n) { return is_small(n); }, 5);
  ASSERT_PRED_FORMAT1([](const char*, int n) { return is_small(n); }, 5);
  // The AssertionResult constructor from bool is explicit, so the lambda has to name the type.
  EXPECT_PRED_FORMAT3([](const char*, const char*, const char*, int a, int b,
                         int c) { return testing::AssertionResult(a + b == c); },
                      1, 1, 2);
  EXPECT_PRED_FORMAT4([](const char*, const char*, const char*, const char*, int a, int b, int c,
                         int d) { return testing::AssertionResult(a + b + c == d); },
                      1, 1, 1, 3);
  EXPECT_PRED_FORMAT5([](const char*, const char*, const char*, const char*, const char*, int a, int b, int c,
                         int d, int e) { return testing::AssertionResult(a + b + c + d == e); },
                      1, 1, 1, 1, 4);
}

namespace {

// An ASSERT macro returns from the function it stands in, so the helper must return void. The
// return leaves the helper alone; the caller goes on unless it checks for the fatal failure.
void helper_that_asserts(bool fail) {
  ASSERT_FALSE(fail) << "the helper was told to fail";
}

}  // namespace

TEST(Checks, MessagesTracesAndFatalFailures) {
  SCOPED_TRACE("in the messages test");
  for (int row = 0; row < 3; ++row) {
    // The trace lasts until the end of its scope, so a failure in row 1 would list "row 1" and the
    // outer trace, but not "row 0".
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_LT(row, 3) << "row " << row << " is out of range";
  }
  // Had the helper failed fatally, this form would end the test, while the EXPECT form on the next
  // line would let it go on.
  ASSERT_NO_FATAL_FAILURE(helper_that_asserts(false));
  EXPECT_NO_FATAL_FAILURE(helper_that_asserts(false));
  EXPECT_FALSE(HasFatalFailure());
  EXPECT_FALSE(HasFailure());
  SUCCEED() << "reached the end";
  std::printf("captured output of a passing test\n");
}

TEST(Checks, CurrentTestInfo) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // Fatal on purpose: the lines below dereference info.
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->test_suite_name(), "Checks");
  EXPECT_STREQ(info->name(), "CurrentTestInfo");
}

TEST(Checks, SkippedAtRunTime) {
  // GTEST_SKIP returns from the test body, so the failure on the next line is not recorded.
  GTEST_SKIP() << "nothing to check on this machine";
  ADD_FAILURE() << "not reached";
}

// The DISABLED_ prefix keeps the test registered but out of a normal run;
// --gtest_also_run_disabled_tests runs it, and then it fails.
TEST(Checks, DISABLED_NeverRunsUnlessAsked) {
  FAIL() << "a disabled test ran";
}

TEST(DeathTests, TheStatementDiesInAChild) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a process with threads";
#endif
  // The statement runs in a child process, whose stderr must match the pattern, so the abort
  // leaves this test running.
  EXPECT_DEATH(
      {
        std::fprintf(stderr, "fatal: out of memory\n");
        std::abort();
      },
      "out of memory");
  ASSERT_DEATH(std::abort(), "");
  // EXPECT_EXIT checks how the child ended: status 3 here, where EXPECT_DEATH would take another
  // nonzero status too.
  EXPECT_EXIT(std::exit(3), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(std::raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
}
