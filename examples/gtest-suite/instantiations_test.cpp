// The rows of ParityTest, written apart from its tests.
#include <vector>

#include "parameterised.hpp"

INSTANTIATE_TEST_SUITE_P(Listed, ParityTest, testing::Values(1, 2, 3));
INSTANTIATE_TEST_SUITE_P(Ranged, ParityTest, testing::Range(10, 40, 10));

namespace {
const std::vector<int> kFromAVector = {7, 8};
}
INSTANTIATE_TEST_SUITE_P(FromVector, ParityTest, testing::ValuesIn(kFromAVector),
                         testing::PrintToStringParamName());
