// The XML and JSON documents of --gtest_output, in GoogleTest's shape: one
// element per suite in registration order, one per test, with its file,
// line, status and failures.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "front_end.hpp"

namespace testing::internal {
namespace {

// Turns a finished run into an XML or JSON document and writes it to a file. write_result_file
// splits the output setting into format and path, then walk groups the results by suite and adds
// up the counts. walk drives one Format through a fixed sequence: open the run, then for each
// suite open it, give its tests and close it, then close the run. The formats build the whole
// document in memory, and the file is opened after that. The grouped data points into the
// RunRecord, which must stay unchanged meanwhile.
std::string xml_escape(const std::string& text, bool attribute) {
  std::string out;
  for (const char character : text) {
    switch (character) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\'':
        out += attribute ? "&apos;" : "'";
        break;
      case '\n':
        // A parser turns a raw line break or tab in an attribute into a space; the character
        // reference keeps it, so multi-line failure messages survive.
        out += attribute ? "&#x0A;" : "\n";
        break;
      case '\r':
        out += attribute ? "&#x0D;" : "\r";
        break;
      case '\t':
        out += attribute ? "&#x09;" : "\t";
        break;
      default:
        // XML 1.0 has no place for the other control characters.
        if (static_cast<unsigned char>(character) >= 0x20)
          out += character;
    }
  }
  return out;
}

std::string cdata(const std::string& text) {
  std::string out = "<![CDATA[";
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("]]>", start)) != std::string::npos; start = end + 3)
    out += xml_escape(text.substr(start, end + 2 - start), false) + "]]>]]&gt;<![CDATA[";
  std::string rest;
  // Markup characters stay literal inside a CDATA section, so "a < b" is copied as it is; control
  // characters XML 1.0 does not allow are dropped.
  for (const char character : text.substr(start)) {
    if (static_cast<unsigned char>(character) >= 0x20 || character == '\n' || character == '\t' ||
        character == '\r')
      rest += character;
  }
  return out + rest + "]]>";
}

// The result includes the surrounding quotes, so callers must not add their own. Bytes from 0x80
// up pass through unchanged, which keeps UTF-8 text intact.
std::string json_escape(const std::string& text) {
  std::string out = "\"";
  for (const char character : text) {
    switch (character) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative; without
        // the cast they would be taken for control characters.
        if (static_cast<unsigned char>(character) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", character);
          out += escaped;
        } else {
          out += character;
        }
    }
  }
  return out + "\"";
}

// Rounds to milliseconds and drops what adds nothing: 1.5 gives "1.500", then "1.5"; 0 gives
// "0.000", then "0.", then "0".
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string out = text;
  // The decimal point stops the loop, so zeros before it survive: "10.000" becomes "10.", then
  // "10".
  while (out.back() == '0')
    out.pop_back();
  if (out.back() == '.')
    out.pop_back();
  return out;
}

// Built by walk for the length of one document; the pointers refer to the RunRecord and own
// nothing.
struct Suite {
  std::string name;
  std::vector<const TestResult*> tests;
  int failures = 0;
  int disabled = 0;
  int skipped = 0;
  double seconds = 0;
  // Null when nothing was recorded for the suite; the writers then add no text.
  const Properties* properties = nullptr;
};

struct Totals {
  int tests = 0;
  int failures = 0;
  int disabled = 0;
};

// A skipped test counts as run, since it started; result_of is what tells it from a completed one.
const char* status_of(const TestResult& result) {
  return result.kind == TestResult::Kind::Disabled || result.kind == TestResult::Kind::NotRun ? "notrun"
                                                                                              : "run";
}

const char* result_of(const TestResult& result) {
  switch (result.kind) {
    case TestResult::Kind::Skipped:
      return "skipped";
    case TestResult::Kind::Disabled:
      return "suppressed";
    default:
      return "completed";
  }
}

// One document format: the walk below hands it the run, each suite in the
// order suites first appear, and each of the suite's tests.
class Format {
 public:
  virtual ~Format() = default;
  virtual void open_run(const Totals& totals, const RunRecord& record) = 0;
  // first is true for the first sibling, so a format that needs separators can put them before the
  // later ones.
  virtual void open_suite(const Suite& suite, const RunRecord& record, bool first) = 0;
  virtual void test(const TestResult& result, const RunRecord& record, bool first) = 0;
  virtual void close_suite() = 0;
  virtual void close_run() = 0;
  // The document so far: open_run assigns it and the other calls append, so open_run has to come
  // first.
  std::string text;
};

void walk(const RunRecord& record, Format& format) {
  std::vector<Suite> suites;
  std::map<std::string, std::size_t> index;
  Totals totals;
  for (const TestResult& result : record.results) {
    // emplace leaves an existing entry alone, so a suite keeps the position of its first test. For
    // A.x, B.y, A.z the index holds A at 0 and B at 1, and the third result joins the first suite.
    const auto [found, added] = index.emplace(result.test->suite, suites.size());
    if (added) {
      suites.emplace_back().name = result.test->suite;
      const auto properties = record.suite_properties.find(result.test->suite);
      if (properties != record.suite_properties.end())
        suites.back().properties = &properties->second;
    }
    // Taken after the possible emplace_back, which may move the vector's elements and would leave
    // an earlier reference dangling.
    Suite& suite = suites[found->second];
    suite.tests.push_back(&result);
    // The comparison adds 1 or 0.
    suite.failures += result.kind == TestResult::Kind::Failed;
    suite.disabled += result.kind == TestResult::Kind::Disabled;
    suite.skipped += result.kind == TestResult::Kind::Skipped;
    suite.seconds += result.seconds;
    ++totals.tests;
    totals.failures += result.kind == TestResult::Kind::Failed;
    totals.disabled += result.kind == TestResult::Kind::Disabled;
  }
  // Both formats print the counts in the opening part, so the results must be summed before
  // anything is written.
  format.open_run(totals, record);
  for (std::size_t at = 0; at < suites.size(); ++at) {
    format.open_suite(suites[at], record, at == 0);
    for (std::size_t test = 0; test < suites[at].tests.size(); ++test)
      format.test(*suites[at].tests[test], record, test == 0);
    format.close_suite();
  }
  format.close_run();
}

class Xml final : public Format {
 public:
  void open_run(const Totals& totals, const RunRecord& record) override {
    text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" + std::to_string(totals.tests) +
           "\" failures=\"" + std::to_string(totals.failures) + "\" disabled=\"" +
           std::to_string(totals.disabled) + "\" errors=\"0\" time=\"" + seconds_text(record.seconds) +
           "\" timestamp=\"" + record.timestamp + "\"" + attributes(&record.properties) +
           " name=\"AllTests\">\n";
  }
  // The last parameter goes unused, as XML siblings need no separator.
  void open_suite(const Suite& suite, const RunRecord& record, bool) override {
    text += "  <testsuite name=\"" + xml_escape(suite.name, true) + "\" tests=\"" +
            std::to_string(suite.tests.size()) + "\" failures=\"" + std::to_string(suite.failures) +
            "\" disabled=\"" + std::to_string(suite.disabled) + "\" skipped=\"" +
            std::to_string(suite.skipped) + "\" errors=\"0\" time=\"" + seconds_text(suite.seconds) +
            "\" timestamp=\"" + record.timestamp + "\"" + attributes(suite.properties) + ">\n";
  }
  void test(const TestResult& result, const RunRecord& record, bool) override {
    const TestRegistration& test = *result.test;
    text += "    <testcase name=\"" + xml_escape(test.name, true) + "\"";
    if (!test.value_param.empty())
      text += " value_param=\"" + xml_escape(test.value_param, true) + "\"";
    if (!test.type_param.empty())
      text += " type_param=\"" + xml_escape(test.type_param, true) + "\"";
    // The timestamp is the start of the round, the same for each test in it.
    text += " file=\"" + xml_escape(test.file, true) + "\" line=\"" + std::to_string(test.line) +
            "\" status=\"" + status_of(result) + "\" result=\"" + result_of(result) + "\" time=\"" +
            seconds_text(result.seconds) + "\" timestamp=\"" + record.timestamp + "\" classname=\"" +
            xml_escape(test.suite, true) + "\"";
    const bool skipped = result.kind == TestResult::Kind::Skipped;
    // With no child element to hold, the test closes itself here, and the closing tag at the end
    // must not follow.
    if (result.failures.empty() && !skipped && result.properties.empty()) {
      text += " />\n";
      return;
    }
    text += ">\n";
    if (!result.properties.empty()) {
      text += "      <properties>\n";
      for (const auto& [key, value] : result.properties)
        text += "        <property name=\"" + xml_escape(key, true) + "\" value=\"" +
                xml_escape(value, true) + "\"/>\n";
      text += "      </properties>\n";
    }
    // The full text appears twice: escaped in the message attribute and again as the element's
    // content.
    for (const std::string& failure : result.failures)
      text += "      <failure message=\"" + xml_escape(failure, true) + "\" type=\"\">" + cdata(failure) +
              "</failure>\n";
    if (skipped)
      text += "      <skipped message=\"" + xml_escape(result.skip_message, true) + "\">" +
              cdata(result.skip_message) + "</skipped>\n";
    text += "    </testcase>\n";
  }
  void close_suite() override { text += "  </testsuite>\n"; }
  void close_run() override { text += "</testsuites>\n"; }

 private:
  // A suite's and the run's properties are attributes of their elements.
  static std::string attributes(const Properties* properties) {
    // Each pair starts with a space, so the result fits directly after a closing quote, and no
    // properties give an empty string.
    std::string out;
    if (properties != nullptr) {
      for (const auto& [key, value] : *properties)
        out += " " + xml_escape(key, true) + "=\"" + xml_escape(value, true) + "\"";
    }
    return out;
  }
};

class Json final : public Format {
 public:
  void open_run(const Totals& totals, const RunRecord& record) override {
    // Times are text with a unit here, so 1.5 seconds is written as "1.5s", unlike the bare number
    // in XML. fields() begins with a comma, so it has to follow a complete field.
    text = "{\n  \"tests\": " + std::to_string(totals.tests) +
           ",\n  \"failures\": " + std::to_string(totals.failures) +
           ",\n  \"disabled\": " + std::to_string(totals.disabled) +
           ",\n  \"errors\": 0,\n  \"timestamp\": " + json_escape(record.timestamp) +
           ",\n  \"time\": " + json_escape(seconds_text(record.seconds) + "s") +
           fields(&record.properties, "  ") + ",\n  \"name\": \"AllTests\",\n  \"testsuites\": [";
  }
  void open_suite(const Suite& suite, const RunRecord& record, bool first) override {
    // JSON allows no trailing comma, so the separator goes before an element, and the closing
    // calls leave the line open for it.
    text += first ? "\n" : ",\n";
    text += "    {\n      \"name\": " + json_escape(suite.name) +
            ",\n      \"tests\": " + std::to_string(suite.tests.size()) +
            ",\n      \"failures\": " + std::to_string(suite.failures) +
            ",\n      \"disabled\": " + std::to_string(suite.disabled) +
            ",\n      \"errors\": 0,\n      \"timestamp\": " + json_escape(record.timestamp) +
            ",\n      \"time\": " + json_escape(seconds_text(suite.seconds) + "s") +
            fields(suite.properties, "      ") + ",\n      \"testsuite\": [";
  }
  void test(const TestResult& result, const RunRecord& record, bool first) override {
    const TestRegistration& test = *result.test;
    text += first ? "\n" : ",\n";
    text += "        {\n          \"name\": " + json_escape(test.name) + ",\n";
    // The optional fields end in a comma, which is valid because "file" follows them in any case.
    if (!test.value_param.empty())
      text += "          \"value_param\": " + json_escape(test.value_param) + ",\n";
    if (!test.type_param.empty())
      text += "          \"type_param\": " + json_escape(test.type_param) + ",\n";
    text += "          \"file\": " + json_escape(test.file) +
            ",\n          \"line\": " + std::to_string(test.line) + ",\n          \"status\": \"" +
            upper(status_of(result)) + "\",\n          \"result\": \"" + upper(result_of(result)) +
            "\",\n          \"timestamp\": " + json_escape(record.timestamp) +
            ",\n          \"time\": " + json_escape(seconds_text(result.seconds) + "s") +
            ",\n          \"classname\": " + json_escape(test.suite) +
            fields(&result.properties, "          ");
    // The array is left out when nothing failed. The reason for a skip is not written in this
    // format; the result field shows "SKIPPED".
    if (!result.failures.empty()) {
      text += ",\n          \"failures\": [";
      for (std::size_t at = 0; at < result.failures.size(); ++at)
        text += std::string(at == 0 ? "\n" : ",\n") +
                "            {\n              \"failure\": " + json_escape(result.failures[at]) +
                ",\n              \"type\": \"\"\n            }";
      text += "\n          ]";
    }
    text += "\n        }";
  }
  void close_suite() override { text += "\n      ]\n    }"; }
  void close_run() override { text += "\n  ]\n}\n"; }

 private:
  static std::string upper(std::string word) {
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& character : word)
      character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return word;
  }
  // Properties are fields of the object they belong to, as text.
  static std::string fields(const Properties* properties, const char* indent) {
    std::string out;
    if (properties != nullptr) {
      for (const auto& [key, value] : *properties)
        out += ",\n" + std::string(indent) + json_escape(key) + ": " + json_escape(value);
    }
    return out;
  }
};

}  // namespace

// The setting is "format" or "format:path". For a program named demo, "xml:out/" gives
// out/demo.xml, while "json" and "json:" both give test_detail.json in the working directory.
// Later colons belong to the path.
void write_result_file(const std::string& output, const std::string& program, const RunRecord& record) {
  const std::size_t colon = output.find(':');
  const std::string kind = output.substr(0, colon);
  if (kind != "xml" && kind != "json") {
    std::fprintf(stderr, "warning: unrecognized output format \"%s\" ignored\n", kind.c_str());
    return;
  }
  // Without a colon the position is npos, and adding 1 would wrap to 0 and make the format's name
  // the path.
  std::string path = colon == std::string::npos ? std::string() : output.substr(colon + 1);
  if (path.empty())
    path = "test_detail." + kind;
  else if (path.back() == '/')
    path += program + "." + kind;
  // Both writers exist, but walk fills the chosen one; the cast gives the two branches a common
  // type.
  Xml xml;
  Json json;
  Format& format = kind == "xml" ? static_cast<Format&>(xml) : json;
  walk(record, format);
  // Truncation means that under --gtest_repeat the file holds the last round. Missing directories
  // are not created.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << format.text;
  // The flush brings buffered write errors out, and a failed open shows here too. The problem is
  // only printed: the caller gets no status and the run's result stands.
  if (!file.flush())
    std::fprintf(stderr, "error: could not write %s\n", path.c_str());
}

}  // namespace testing::internal
