// The Catch2 peer of harness-many-N: MANY_TESTS_COUNT empty tests, registered
// at start-up with REGISTER_TEST_CASE so that the binary builds in seconds.
#include <catch2/catch.hpp>

#include <string>

namespace {

void empty_test() {}

// "case_00042": names sort as the numbers do, as the harness's do.
std::string test_name(int number) {
  std::string digits = std::to_string(number);
  return "case_" + std::string(5 - digits.size(), '0') + digits;
}

[[maybe_unused]] const bool registered = [] {
  for (int number = 0; number < MANY_TESTS_COUNT; ++number) {
    // Catch2 copies the name.
    const std::string name = test_name(number);
    REGISTER_TEST_CASE(empty_test, name);
  }
  return true;
}();

}  // namespace
