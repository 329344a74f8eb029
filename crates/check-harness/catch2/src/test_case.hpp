// The test cases the program registered, in the order it declared them.
#pragma once

#include <string>
#include <vector>

namespace Catch::Detail {

struct TestCase {
  std::string name;
  std::vector<std::string> tags;  // as written, without brackets; "." for hidden ones
  std::string class_name;
  std::string file;
  std::size_t line = 0;
  void (*body)() = nullptr;
  bool hidden = false;
  bool may_fail = false;     // [!mayfail]: a failure is shown and does not count
  bool should_fail = false;  // [!shouldfail]: passes only when a check fails
  bool throws = false;       // [!throws]: skipped with --nothrow
};

std::vector<TestCase>& test_cases();

// "[a][.b][!mayfail]" into the case's tags and marks.
void apply_tags(TestCase& test, const std::string& written);

// "[a][b]": the tags as a listing shows them.
std::string tags_text(const TestCase& test);

}  // namespace Catch::Detail
