// Value- and type-parameterised tests; the instantiations of ParityTest are
// in another file.
#include "parameterised.hpp"

#include <string>
#include <tuple>

TEST_P(ParityTest, DoublingIsEven) {
  // Evaluated left to right: 7 * 2 is 14, and 14 % 2 is 0.
  EXPECT_EQ(GetParam() * 2 % 2, 0);
}

TEST_P(ParityTest, IsSmall) {
  EXPECT_LT(GetParam(), 100);
}

class PairTest : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(PairTest, FlagMatchesSign) {
  const int value = std::get<0>(GetParam());
  const bool flag = std::get<1>(GetParam());
  // Fails just for a negative value whose flag is true. The rows below pair 1 and 2 with both
  // flags, four tests that pass.
  EXPECT_EQ(value >= 0 || !flag, true);
}

INSTANTIATE_TEST_SUITE_P(Mixed, PairTest, testing::Combine(testing::Values(1, 2), testing::Bool()));

class NamedTest : public testing::TestWithParam<std::string> {};

TEST_P(NamedTest, IsNotEmpty) {
  EXPECT_FALSE(GetParam().empty());
}

// The lambda's text ends the test name, as in Words/NamedTest.IsNotEmpty/alpha, so it must be
// unique within the instantiation and fit a test name.
INSTANTIATE_TEST_SUITE_P(Words, NamedTest, testing::Values("alpha", "beta"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

template <class T>
class StackOf : public testing::Test {
 protected:
  Stack<T> stack;
};

using StackTypes = testing::Types<int, double, std::string>;
TYPED_TEST_SUITE(StackOf, StackTypes);

TYPED_TEST(StackOf, StartsEmpty) {
  // The base class depends on the type parameter, so its members are found through this->.
  EXPECT_TRUE(this->stack.empty());
  this->stack.push(TypeParam());
  EXPECT_EQ(this->stack.size(), 1u);
}

template <class T>
class Numbers : public testing::Test {};

TYPED_TEST_SUITE_P(Numbers);

TYPED_TEST_P(Numbers, ZeroIsDefault) {
  EXPECT_EQ(TypeParam(), TypeParam(0));
}

TYPED_TEST_P(Numbers, AddsOne) {
  TypeParam value = 1;
  EXPECT_EQ(value + 1, TypeParam(2));
}

// Every TYPED_TEST_P of the suite must be listed here, after its definition and before the
// instantiation below.
REGISTER_TYPED_TEST_SUITE_P(Numbers, ZeroIsDefault, AddsOne);

using NumberTypes = testing::Types<int, long, float>;
INSTANTIATE_TYPED_TEST_SUITE_P(Builtin, Numbers, NumberTypes);
