/*
 * Builds each listing as one string and leaves the printing to the caller, which passes in cases
 * it has already selected and ordered. The `filtered` flag changes only the wording of headings
 * and totals, never which cases appear. Tags come from what registration stored in each case, so
 * marks kept there only as a flag are turned back into tags before they are shown.
 */
#include "listing.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_spec.hpp"

namespace Catch::Detail {
namespace {

std::string count_text(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The tags sorted without regard to case; a hidden case shows [!hide][.].
std::string listed_tags(const TestCase& test) {
  std::vector<std::string> tags = test.tags;
  if (test.hidden) {
    // Registration keeps [!hide] only as the flag, and a case hidden by its name has no tag for it
    // at all, so both marks are restored here. A case written [.][unit] already holds "." and gets
    // just "!hide", which lists as [!hide][.][unit].
    tags.emplace_back("!hide");
    if (std::find(tags.begin(), tags.end(), ".") == tags.end())
      tags.emplace_back(".");
  }
  std::sort(tags.begin(), tags.end(), [](const std::string& left, const std::string& right) {
    return lower_case(left) < lower_case(right);
  });
  // unique() drops only equal neighbours, so it has to follow the sort: b, a, b becomes a, b, b
  // and then a, b.
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  std::string text;
  for (const std::string& tag : tags)
    text += "[" + tag + "]";
  return text;
}

}  // namespace

std::string list_tests(const std::vector<const TestCase*>& cases, bool filtered) {
  std::string text = filtered ? "Matching test cases:\n" : "All available test cases:\n";
  for (const TestCase* test : cases) {
    text += "  " + test->name + "\n";
    const std::string tags = listed_tags(*test);
    if (!tags.empty())
      text += "      " + tags + "\n";
  }
  text += filtered ? count_text(cases.size(), "matching test case", "matching test cases")
                   : count_text(cases.size(), "test case", "test cases");
  return text + "\n\n";
}

std::string list_test_names(const std::vector<const TestCase*>& cases) {
  std::string text;
  for (const TestCase* test : cases)
    text += test->name + "\n";
  return text;
}

std::string list_tags(const std::vector<const TestCase*>& cases, bool filtered, std::size_t& count) {
  // Tags that differ only in case are one tag, shown as first written.
  std::map<std::string, std::pair<std::string, std::size_t>> tags;
  for (const TestCase* test : cases) {
    // One set for each case makes the figure a number of cases, not of mentions: a case tagged
    // [Fast][fast] adds one.
    std::set<std::string> seen;
    for (const std::string& tag : test->tags) {
      const std::string key = lower_case(tag);
      if (!seen.insert(key).second)
        continue;
      auto& entry = tags[key];
      // An empty spelling marks an entry the map has just created. If one case writes [Fast] and a
      // later one [fast], the line shows [Fast] with a count of 2.
      if (entry.first.empty())
        entry.first = tag;
      ++entry.second;
    }
  }
  std::string text = filtered ? "Tags for matching test cases:\n" : "All available tags:\n";
  for (const auto& [key, entry] : tags) {
    // A 64-bit count has at most 20 digits, so with the two spaces and the terminator it fits.
    char number[32];
    std::snprintf(number, sizeof number, "%4zu  ", entry.second);
    text += number;
    text += "[" + entry.first + "]\n";
  }
  count = tags.size();
  text += count_text(tags.size(), "tag", "tags") + "\n\n";
  return text;
}

std::string list_reporters() {
  return "Available reporters:\n"
         "  compact:  the harness's terse report, one mark per case\n"
         "  console:  the harness's report, a line per case and each failure in full\n"
         "  junit:    a JUnit XML document\n"
         "  xml:      an XML document of the cases and their results\n"
         "\n";
}

}  // namespace Catch::Detail
