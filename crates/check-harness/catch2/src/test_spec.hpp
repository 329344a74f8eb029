// Test specs as the framework's command line writes them: names with * at
// either end, [tag] expressions, ~ or exclude: for exclusion, commas for
// "or", \ to escape. Matching ignores case.
#pragma once

#include <string>
#include <vector>

#include "test_case.hpp"

namespace Catch::Detail {

class TestSpec {
 public:
  // The specs of the command line, in order; none selects every case that
  // is not hidden.
  explicit TestSpec(const std::vector<std::string>& specs);
  bool matches(const TestCase& test) const;
  bool empty() const { return filters_.empty(); }

 private:
  struct Pattern {
    enum class Kind { Name, Tag } kind = Kind::Name;
    std::string text;  // lower case; for names, without the wildcards
    bool wild_start = false;
    bool wild_end = false;
    bool excluded = false;
  };
  using Filter = std::vector<Pattern>;  // every pattern must hold

  static bool pattern_matches(const Pattern& pattern, const TestCase& test);

  std::vector<Filter> filters_;  // any filter may hold
};

std::string lower_case(std::string text);

}  // namespace Catch::Detail
