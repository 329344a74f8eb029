/*
 * Turns the test specs of a command line into filters and decides which test cases they select.
 * The constructor walks each spec character by character, gathering a name together with a
 * parallel list of marks for its escaped characters, and turns what it has into a pattern at a
 * bracket, a tilde, a comma or the end of a spec. Matching then accepts a case as soon as one
 * filter holds, which needs all of its patterns to agree. Pattern texts are stored in lower case,
 * so the case's name, tags and file must be lowered before each comparison.
 */
#include "test_spec.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace Catch::Detail {

std::string lower_case(std::string text) {
  // The cast is needed because tolower is undefined for negative values, which a plain char can
  // hold for bytes above 0x7f.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

namespace {

std::string trimmed(const std::string& text) {
  // Text of nothing but spaces gives an empty string, so the later search for the last character
  // cannot fail.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// A pattern is a name (its escapes resolved, so that a written \* is no
// wildcard) or a tag; patterns side by side must all hold, and a comma starts
// another filter.
TestSpec::TestSpec(const std::vector<std::string>& specs) {
  Filter current;
  bool excluded = false;
  std::string name;
  bool name_has_text = false;
  // Which characters of `name` came escaped, so that a written \* is no wildcard.
  std::vector<bool> escaped;

  const auto end_name = [&] {
    std::string text = name;
    std::vector<bool> marks = escaped;
    // Trim spaces around the name, keeping the marks aligned.
    while (!text.empty() && text.front() == ' ' && !marks.front()) {
      text.erase(text.begin());
      marks.erase(marks.begin());
    }
    while (!text.empty() && text.back() == ' ' && !marks.back()) {
      text.pop_back();
      marks.pop_back();
    }
    if (!text.empty() || name_has_text) {
      Pattern pattern;
      pattern.excluded = excluded;
      // The prefix is 8 characters long and goes from text and marks alike, since the wildcard
      // tests below read both by position.
      if (text.rfind("exclude:", 0) == 0) {
        pattern.excluded = true;
        text.erase(0, 8);
        marks.erase(marks.begin(), marks.begin() + 8);
      }
      // An escaped asterisk has its mark set and stays in the text. A lone * is taken here as the
      // leading wildcard, which leaves the text empty.
      if (!text.empty() && text.front() == '*' && !marks.front()) {
        pattern.wild_start = true;
        text.erase(text.begin());
        marks.erase(marks.begin());
      }
      if (!text.empty() && text.back() == '*' && !marks.back()) {
        pattern.wild_end = true;
        text.pop_back();
      }
      pattern.text = lower_case(text);
      // With nothing but wildcards left, both flags are set, so matching becomes a search for the
      // empty text, which every name contains.
      if (pattern.text.empty() && (pattern.wild_start || pattern.wild_end))
        pattern.wild_start = pattern.wild_end = true;
      current.push_back(std::move(pattern));
      // Cleared only once a pattern took it: in ~[slow] the bracket first ends an empty name, and
      // the exclusion has to last until the tag is read.
      excluded = false;
    }
    name.clear();
    escaped.clear();
    name_has_text = false;
  };
  const auto end_filter = [&] {
    end_name();
    if (!current.empty())
      filters_.push_back(std::move(current));
    // The filter was moved from, so it is cleared to start the next one from a known empty state.
    current.clear();
    excluded = false;
  };

  // The end of a spec ends a name but not the filter, so the two arguments io* and [fast] must
  // both hold, as if written side by side.
  for (const std::string& spec : specs) {
    for (std::size_t at = 0; at < spec.size(); ++at) {
      const char c = spec[at];
      // The next character is taken as plain text whatever it is. A backslash that ends the spec
      // has nothing to escape and is kept as itself.
      if (c == '\\' && at + 1 < spec.size()) {
        name += spec[++at];
        escaped.push_back(true);
        name_has_text = true;
      } else if (c == ',') {
        end_filter();
      } else if (c == '~' && trimmed(name).empty()) {
        // A tilde excludes only where a pattern begins; inside a name, as in a~b, it is an
        // ordinary character.
        end_name();
        excluded = true;
      } else if (c == '[' && trimmed(name).empty()) {
        // Only a bracket with no name before it opens a tag, so vector[1] stays a name. Without a
        // closing bracket it is plain text too.
        const std::size_t close = spec.find(']', at);
        if (close == std::string::npos) {
          name += c;
          escaped.push_back(false);
          continue;
        }
        end_name();
        std::string tag = spec.substr(at + 1, close - at - 1);
        at = close;
        Pattern pattern;
        pattern.kind = Pattern::Kind::Tag;
        pattern.excluded = excluded;
        // [!fast] excludes the tag fast, and ~[!fast] turns that round again. The three marks are
        // tags whose names begin with the exclamation mark, so they keep it.
        if (!tag.empty() && tag.front() == '!' && tag != "!mayfail" && tag != "!shouldfail" &&
            tag != "!throws") {
          pattern.excluded = !pattern.excluded;
          tag.erase(0, 1);
        }
        pattern.text = lower_case(tag == "hide" ? std::string(".") : tag);
        current.push_back(std::move(pattern));
        excluded = false;
      } else if (c == '"') {
        name_has_text = true;
      } else {
        name += c;
        escaped.push_back(false);
      }
    }
    end_name();
  }
  end_filter();
}

bool TestSpec::pattern_matches(const Pattern& pattern, const TestCase& test) {
  if (pattern.kind == Pattern::Kind::Tag) {
    // The marks and the hidden state are read from the case's flags and not from its list of tags.
    if (pattern.text == "!mayfail")
      return test.may_fail;
    if (pattern.text == "!shouldfail")
      return test.should_fail;
    if (pattern.text == "!throws")
      return test.throws;
    if (pattern.text == ".")
      return test.hidden;
    if (pattern.text.size() > 1 && pattern.text.front() == '#') {
      // A tag such as #io_test also selects by file: src/io_test.cpp loses its directory and its
      // last extension before the comparison. If that fails, the case's own tags are still tried.
      std::string file = test.file;
      const std::size_t slash = file.find_last_of("/\\");
      if (slash != std::string::npos)
        file.erase(0, slash + 1);
      const std::size_t dot = file.rfind('.');
      if (dot != std::string::npos)
        file.erase(dot);
      if (lower_case("#" + file) == pattern.text)
        return true;
    }
    return std::any_of(test.tags.begin(), test.tags.end(),
                       [&](const std::string& tag) { return lower_case(tag) == pattern.text; });
  }
  const std::string name = lower_case(test.name);
  if (pattern.wild_start && pattern.wild_end)
    return name.find(pattern.text) != std::string::npos;
  // The size test comes first because the start position is an unsigned subtraction, which would
  // wrap for a name shorter than the text.
  if (pattern.wild_start)
    return name.size() >= pattern.text.size() &&
           name.compare(name.size() - pattern.text.size(), pattern.text.size(), pattern.text) == 0;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (pattern.wild_end)
    return name.rfind(pattern.text, 0) == 0;
  return name == pattern.text;
}

bool TestSpec::matches(const TestCase& test) const {
  if (filters_.empty())
    return !test.hidden;
  for (const Filter& filter : filters_) {
    // A filter that names something may select a hidden case; one that only
    // excludes selects among the cases shown by default.
    bool selected = !test.hidden;
    bool holds = true;
    for (const Pattern& pattern : filter) {
      const bool match = pattern_matches(pattern, test);
      if (pattern.excluded) {
        if (match)
          holds = false;
      } else {
        selected = true;
        if (!match)
          holds = false;
      }
    }
    if (holds && selected)
      return true;
  }
  return false;
}

}  // namespace Catch::Detail
