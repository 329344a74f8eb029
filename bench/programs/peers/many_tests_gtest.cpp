// The GoogleTest peer of harness-many-N: MANY_TESTS_COUNT trivial tests,
// value-parameterised so that the binary builds in seconds.
#include <gtest/gtest.h>

namespace {

class Trivial : public testing::TestWithParam<int> {};

TEST_P(Trivial, Passes) {
  SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Many, Trivial, testing::Range(0, MANY_TESTS_COUNT));

}  // namespace
