// Death tests: the statement runs in a child process forked from the test,
// and the check passes when the child dies as expected with standard error
// matching the pattern (a POSIX extended regular expression).
#pragma once

#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace testing {

// Predicates for EXPECT_EXIT, on the status waitpid reported.
class ExitedWithCode {
 public:
  explicit ExitedWithCode(int code) : code_(code) {}
  bool operator()(int status) const;

 private:
  int code_;
};

class KilledBySignal {
 public:
  explicit KilledBySignal(int signal) : signal_(signal) {}
  bool operator()(int status) const;

 private:
  int signal_;
};

namespace internal {

// Forks; the child runs `statement` and ends; the parent judges how.
CheckOutcome check_death(const std::function<void()>& statement, const std::function<bool(int)>& expected_exit,
                         const std::string& pattern, const char* statement_text, bool any_death);

}  // namespace internal
}  // namespace testing

#define VORN_GTEST_DEATH_(statement, predicate, pattern, any, fatal)                                      \
  VORN_GTEST_CHECK_(::testing::internal::check_death([&] { statement; }, predicate, pattern, #statement, any), \
                    fatal)
#define EXPECT_DEATH(statement, pattern) VORN_GTEST_DEATH_(statement, nullptr, pattern, true, false)
#define ASSERT_DEATH(statement, pattern) VORN_GTEST_DEATH_(statement, nullptr, pattern, true, true)
#define EXPECT_EXIT(statement, predicate, pattern) VORN_GTEST_DEATH_(statement, predicate, pattern, false, false)
#define ASSERT_EXIT(statement, predicate, pattern) VORN_GTEST_DEATH_(statement, predicate, pattern, false, true)
#define EXPECT_DEATH_IF_SUPPORTED(statement, pattern) EXPECT_DEATH(statement, pattern)
#define ASSERT_DEATH_IF_SUPPORTED(statement, pattern) ASSERT_DEATH(statement, pattern)
#define GTEST_HAS_DEATH_TEST 1
