// The doctest peer of harness-many-N: MANY_TESTS_COUNT empty tests. doctest
// has no documented registration at run time, so the tests go through the
// call its TEST_CASE expands to, once per test in a loop, so that the binary
// builds in seconds.
#include <doctest/doctest.h>

#include <deque>
#include <string>

namespace {

void empty_test() {}

[[maybe_unused]] const bool registered = [] {
  // doctest keeps a pointer to the name: the names live as long as the process.
  static std::deque<std::string> names;
  for (int number = 0; number < MANY_TESTS_COUNT; ++number) {
    std::string digits = std::to_string(number);
    names.push_back("case_" + std::string(5 - digits.size(), '0') + digits);
    doctest::detail::regTest(doctest::detail::TestCase(empty_test, __FILE__, __LINE__,
                                                       doctest_detail_test_suite_ns::getCurrentTestSuite()) *
                             names.back().c_str());
  }
  return true;
}();

}  // namespace
