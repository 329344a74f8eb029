// Checks of checks (gtest-spi.h), properties for the result files, the flags
// as variables, and what UnitTest tells the running test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Kept outside the tests because the statement given to EXPECT_FATAL_FAILURE cannot use a test's
// local variables.
void fails_fatally() {
  ASSERT_EQ(1, 2) << "stopped here";
}

int calls = 0;

}  // namespace

TEST(FailureChecks, ExpectedFailuresAreCountedNotReported) {
  EXPECT_FATAL_FAILURE(fails_fatally(), "stopped here");
  EXPECT_FATAL_FAILURE(FAIL() << "at once", "at once");
  const int answer = 41;
  // The expected text is a substring of the failure message, and EXPECT_EQ quotes its argument
  // expressions there, so the variable's name is enough to match.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(answer, 42), "answer");
  EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "one of " << answer, "one of 41");
  // An empty text matches any message.
  EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(answer == 42), "");
  // The failures caught above do not count against this test.
  EXPECT_FALSE(HasFailure());
}

TEST(FailureChecks, TheAllThreadsFormsCountTheTestsThreads) {
  // The plain forms see failures of the current thread alone. The join makes the thread's failure
  // arrive before the check stops collecting.
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { ADD_FAILURE() << "from a thread"; }).join(),
                                         "from a thread");
  EXPECT_FATAL_FAILURE_ON_ALL_THREADS(std::thread([] { fails_fatally(); }).join(), "stopped here");
}

TEST(FailureChecks, TheStatementRunsOnce) {
  // A bare ADD_FAILURE reports "Failed". If the macro evaluated its statement twice, calls would
  // end at 2.
  EXPECT_NONFATAL_FAILURE(
      {
        ++calls;
        ADD_FAILURE();
      },
      "Failed");
  EXPECT_EQ(calls, 1);
}

class Recorded : public testing::Test {
 protected:
  // Recorded during suite set-up, the property belongs to the suite and not to one of its tests.
  static void SetUpTestSuite() { RecordProperty("suite_owner", "front end"); }
};

TEST_F(Recorded, PropertiesForTheResultFiles) {
  RecordProperty("ticket", "VE-31");
  RecordProperty("rows", 3);
  testing::Test::RecordProperty("ticket", "VE-32");  // the later value stays
}

TEST(UnitTestQueries, CurrentTestInfoNamesTheRunningTest) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->test_suite_name(), "UnitTestQueries");
  EXPECT_STREQ(info->name(), "CurrentTestInfoNamesTheRunningTest");
  // A plain TEST has no parameter, so value_param is null.
  EXPECT_EQ(info->value_param(), nullptr);
  EXPECT_GT(testing::UnitTest::GetInstance()->total_test_count(), 1);
}

TEST(Flags, ReadAndSetAsVariables) {
  // Without a filter on the command line the flag holds "*", which is not empty.
  const std::string filter = GTEST_FLAG_GET(filter);
  EXPECT_FALSE(filter.empty());
  // Both spellings reach the same flag.
  EXPECT_EQ(testing::GTEST_FLAG(repeat), GTEST_FLAG_GET(repeat));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(GTEST_FLAG_GET(death_test_style), "threadsafe");
}

// A parameterised suite kept for other programs that instantiate it.
class Unused : public testing::TestWithParam<int> {};
TEST_P(Unused, NeedsAnInstantiation) {
  EXPECT_GE(GetParam(), 0);
}
// Without this line GoogleTest reports a TEST_P suite that has no instantiation as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Unused);
