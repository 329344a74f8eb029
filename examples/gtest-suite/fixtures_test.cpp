// Fixtures: set-up and tear-down per test, and per suite around all its
// tests even when they run in parallel.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "shapes.hpp"

// The stack member is fresh for each test, because GoogleTest builds a new fixture object every
// time, while the static members are shared by the whole suite.
class StackTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ++suite_set_ups;
    shared = std::make_unique<Stack<int>>();
  }
  static void TearDownTestSuite() { shared.reset(); }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_NE(shared, nullptr) << "the suite's set-up ran before this test";
    stack.push(1);
    stack.push(2);
  }
  // An upper bound, since tests may pop: sizes 0 and 2 both pass.
  void TearDown() override { EXPECT_LE(stack.size(), 2u); }

  Stack<int> stack;
  static std::unique_ptr<Stack<int>> shared;
  static std::atomic<int> suite_set_ups;
};

std::unique_ptr<Stack<int>> StackTest::shared;
std::atomic<int> StackTest::suite_set_ups{0};

TEST_F(StackTest, PopsInReverseOrder) {
  EXPECT_EQ(stack.pop(), 2);
  EXPECT_EQ(stack.pop(), 1);
  EXPECT_TRUE(stack.empty());
}

TEST_F(StackTest, KeepsItsSize) {
  EXPECT_EQ(stack.size(), 2u);
}

TEST_F(StackTest, SuiteSetUpRanOnce) {
  EXPECT_EQ(suite_set_ups.load(), 1);
}

// A global environment around the whole run.
class CountingEnvironment : public testing::Environment {
 public:
  void SetUp() override { ++set_ups; }
  static std::atomic<int> set_ups;
};
std::atomic<int> CountingEnvironment::set_ups{0};
// The initialiser registers the environment before main runs. GoogleTest takes ownership of the
// pointer, so nothing here may delete it.
[[maybe_unused]] static testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new CountingEnvironment);

TEST(Environment, SetUpBeforeTheTests) {
  EXPECT_EQ(CountingEnvironment::set_ups.load(), 1);
}
