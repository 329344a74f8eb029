/*
 * Decides which tests a filter selects and which are disabled, and writes the listing of tests.
 * matches_filter cuts the filter into a positive and a negative part, matches_any tries the
 * patterns of each part, separated by colons, and matches_pattern compares one of them with the
 * whole name. Disabled tests are judged apart from the filter.
 */
#include <string>

#include "front_end.hpp"

namespace testing::internal {
namespace {

bool matches_pattern(const char* pattern, const char* pattern_end, const char* name) {
  // Iterative wildcard match with backtracking to the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (pattern != pattern_end && (*pattern == '?' || *pattern == *name)) {
      ++pattern;
      ++name;
    } else if (pattern != pattern_end && *pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star != nullptr) {
      // Lets the last star take one more character and tries again: for "a*c" and "abcc" it grows
      // twice until the c meets the end of the name.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (pattern != pattern_end && *pattern == '*')
    ++pattern;
  return pattern == pattern_end;
}

bool matches_any(const std::string& name, const std::string& patterns) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = patterns.find(':', start);
    const std::size_t stop = end == std::string::npos ? patterns.size() : end;
    if (matches_pattern(patterns.data() + start, patterns.data() + stop, name.c_str()))
      return true;
    if (end == std::string::npos)
      return false;
    start = end + 1;
  }
}

}  // namespace

bool matches_filter(const std::string& full_name, const std::string& filter) {
  // The first dash splits: "A*-A.b" selects names starting with A except A.b.
  const std::size_t dash = filter.find('-');
  const std::string given = dash == std::string::npos ? filter : filter.substr(0, dash);
  const std::string positive =
      given.empty() ? std::string(1, '*') : given;  // no positive pattern: every test
  const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
  return matches_any(full_name, positive) && (negative.empty() || !matches_any(full_name, negative));
}

bool is_disabled(const TestRegistration& test) {
  return test.suite.rfind("DISABLED_", 0) == 0 || test.name.rfind("DISABLED_", 0) == 0 ||
         test.suite.find("/DISABLED_") != std::string::npos;
}

std::string test_listing(const std::vector<const TestRegistration*>& tests) {
  std::string out;
  const std::string* suite = nullptr;
  for (const TestRegistration* test : tests) {
    // A heading is written whenever the suite changes, so tests of one suite must be adjacent to
    // share it.
    if (suite == nullptr || *suite != test->suite) {
      suite = &test->suite;
      out += test->suite + ".";
      if (!test->type_param.empty())
        out += "  # TypeParam = " + test->type_param;
      out += "\n";
    }
    out += "  " + test->name;
    if (!test->value_param.empty())
      out += "  # GetParam() = " + test->value_param;
    out += "\n";
  }
  return out;
}

}  // namespace testing::internal
