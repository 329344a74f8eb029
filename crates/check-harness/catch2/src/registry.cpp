// The registry behind TEST_CASE and its kin.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <catch2/compat/registry.hpp>

#include "test_case.hpp"

namespace Catch::Detail {

// run_session keeps pointers to the elements, so nothing may register a case once the selection
// has begun: a push_back can move them all.
std::vector<TestCase>& test_cases() {
  static std::vector<TestCase> cases;  // built on first use, in any translation unit's initialisation
  return cases;
}

// Splits the written tags into names and flags; text outside brackets is ignored, and an unclosed
// bracket ends the scan. The name must already be set, since it can hide the case too.
// "[fast][.slow]" gives the tags fast, "." and slow, and sets `hidden`.
void apply_tags(TestCase& test, const std::string& written) {
  std::size_t at = 0;
  while ((at = written.find('[', at)) != std::string::npos) {
    const std::size_t end = written.find(']', at);
    if (end == std::string::npos)
      break;
    std::string tag = written.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag == "!mayfail") {
      // This mark and the next two set a flag and also stay in the tag list, so listings and
      // filters still see them.
      test.may_fail = true;
    } else if (tag == "!shouldfail") {
      test.should_fail = true;
    } else if (tag == "!throws") {
      test.throws = true;
    } else if (tag == "!hide" || tag == "hide") {
      test.hidden = true;
      // Leaves only the flag behind; the test listing puts the tag back from it.
      continue;
    } else if (!tag.empty() && tag[0] == '.') {
      test.hidden = true;
      // Splits a dotted tag in two: "." is stored on its own and the remainder follows as an
      // ordinary tag. A bare [.] has no remainder.
      tag.erase(0, 1);
      test.tags.emplace_back(".");
      if (tag.empty())
        continue;
    }
    if (!tag.empty())
      test.tags.push_back(std::move(tag));
  }
  if (test.name.rfind("./", 0) == 0)
    test.hidden = true;
}

std::string tags_text(const TestCase& test) {
  std::string text;
  for (const std::string& tag : test.tags)
    text += "[" + tag + "]";
  return text;
}

void register_test_case(void (*body)(), const std::string& name, const std::string& tags,
                        const char* class_name, const SourceLineInfo& where) {
  std::vector<TestCase>& cases = test_cases();
  TestCase test;
  // The number is the case's place in the registry, so with four cases registered an unnamed one
  // becomes "Anonymous test case 5".
  test.name = name.empty() ? "Anonymous test case " + std::to_string(cases.size() + 1) : name;
  test.class_name = class_name;
  test.file = where.file;
  test.line = where.line;
  test.body = body;
  apply_tags(test, tags);
  cases.push_back(std::move(test));
}

AutoReg::AutoReg(void (*body)(), const SourceLineInfo& where, const char* class_name,
                 const NameAndTags& name_and_tags) {
  register_test_case(body, name_and_tags.name, name_and_tags.tags, class_name, where);
}

// Picks one type out of a macro's written list by counting the commas outside all brackets. From
// "int, std::map<int, char>" index 1 gives "std::map<int, char>", as the inner comma is at depth
// 1. An index past the end gives an empty name.
std::string template_type_name(const char* written_types, std::size_t index) {
  std::size_t depth = 0;
  std::size_t current = 0;
  std::string name;
  for (const char* at = written_types; *at != '\0'; ++at) {
    const char c = *at;
    if (c == '<' || c == '(' || c == '[' || c == '{')
      ++depth;
    else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0)
      --depth;
    if (c == ',' && depth == 0) {
      ++current;
      continue;
    }
    if (current == index)
      name += c;
  }
  // Trims the space that usually follows a comma; a name with nothing but spaces is kept as it is.
  const std::size_t first = name.find_first_not_of(' ');
  const std::size_t last = name.find_last_not_of(' ');
  name = first == std::string::npos ? name : name.substr(first, last - first + 1);
  if (name.size() >= 2 && name.front() == '(' && name.back() == ')')
    name = name.substr(1, name.size() - 2);  // a type with commas, written in parentheses
  return name;
}

}  // namespace Catch::Detail
