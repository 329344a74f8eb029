// The XML and JSON documents of --gtest_output, in GoogleTest's shape: one
// element per suite in registration order, one per test, with its file,
// line, status and failures.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "front_end.hpp"

namespace testing::internal {
namespace {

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
  for (const char character : text.substr(start)) {
    if (static_cast<unsigned char>(character) >= 0x20 || character == '\n' || character == '\t' ||
        character == '\r')
      rest += character;
  }
  return out + rest + "]]>";
}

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

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string out = text;
  while (out.back() == '0')
    out.pop_back();
  if (out.back() == '.')
    out.pop_back();
  return out;
}

struct Suite {
  std::string name;
  std::vector<const TestResult*> tests;
  int failures = 0;
  int disabled = 0;
  int skipped = 0;
  double seconds = 0;
};

std::vector<Suite> suites_of(const RunRecord& record) {
  std::vector<Suite> suites;
  std::map<std::string, std::size_t> index;
  for (const TestResult& result : record.results) {
    const auto [found, added] = index.emplace(result.test->suite, suites.size());
    if (added)
      suites.push_back({result.test->suite, {}, 0, 0, 0, 0});
    Suite& suite = suites[found->second];
    suite.tests.push_back(&result);
    suite.failures += result.kind == TestResult::Kind::Failed;
    suite.disabled += result.kind == TestResult::Kind::Disabled;
    suite.skipped += result.kind == TestResult::Kind::Skipped;
    suite.seconds += result.seconds;
  }
  return suites;
}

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

std::string xml_document(const RunRecord& record) {
  const std::vector<Suite> suites = suites_of(record);
  int tests = 0, failures = 0, disabled = 0;
  for (const Suite& suite : suites) {
    tests += static_cast<int>(suite.tests.size());
    failures += suite.failures;
    disabled += suite.disabled;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
         "\" disabled=\"" + std::to_string(disabled) + "\" errors=\"0\" time=\"" +
         seconds_text(record.seconds) + "\" timestamp=\"" + record.timestamp + "\" name=\"AllTests\">\n";
  for (const Suite& suite : suites) {
    out += "  <testsuite name=\"" + xml_escape(suite.name, true) + "\" tests=\"" +
           std::to_string(suite.tests.size()) + "\" failures=\"" + std::to_string(suite.failures) +
           "\" disabled=\"" + std::to_string(suite.disabled) + "\" skipped=\"" +
           std::to_string(suite.skipped) + "\" errors=\"0\" time=\"" + seconds_text(suite.seconds) +
           "\" timestamp=\"" + record.timestamp + "\">\n";
    for (const TestResult* result : suite.tests) {
      const TestRegistration& test = *result->test;
      out += "    <testcase name=\"" + xml_escape(test.name, true) + "\"";
      if (!test.value_param.empty())
        out += " value_param=\"" + xml_escape(test.value_param, true) + "\"";
      if (!test.type_param.empty())
        out += " type_param=\"" + xml_escape(test.type_param, true) + "\"";
      out += " file=\"" + xml_escape(test.file, true) + "\" line=\"" + std::to_string(test.line) +
             "\" status=\"" + status_of(*result) + "\" result=\"" + result_of(*result) + "\" time=\"" +
             seconds_text(result->seconds) + "\" timestamp=\"" + record.timestamp + "\" classname=\"" +
             xml_escape(test.suite, true) + "\"";
      if (result->failures.empty() && result->kind != TestResult::Kind::Skipped) {
        out += " />\n";
        continue;
      }
      out += ">\n";
      for (const std::string& failure : result->failures) {
        const std::string first_line = failure.substr(0, failure.find('\n'));
        out += "      <failure message=\"" + xml_escape(failure, true) + "\" type=\"\">" + cdata(failure) +
               "</failure>\n";
        (void)first_line;
      }
      if (result->kind == TestResult::Kind::Skipped)
        out += "      <skipped message=\"" + xml_escape(result->skip_message, true) + "\">" +
               cdata(result->skip_message) + "</skipped>\n";
      out += "    </testcase>\n";
    }
    out += "  </testsuite>\n";
  }
  return out + "</testsuites>\n";
}

std::string json_document(const RunRecord& record) {
  const std::vector<Suite> suites = suites_of(record);
  int tests = 0, failures = 0, disabled = 0;
  for (const Suite& suite : suites) {
    tests += static_cast<int>(suite.tests.size());
    failures += suite.failures;
    disabled += suite.disabled;
  }
  std::string out = "{\n  \"tests\": " + std::to_string(tests) +
                    ",\n  \"failures\": " + std::to_string(failures) +
                    ",\n  \"disabled\": " + std::to_string(disabled) +
                    ",\n  \"errors\": 0,\n  \"timestamp\": " + json_escape(record.timestamp) +
                    ",\n  \"time\": " + json_escape(seconds_text(record.seconds) + "s") +
                    ",\n  \"name\": \"AllTests\",\n  \"testsuites\": [";
  bool first_suite = true;
  for (const Suite& suite : suites) {
    out += first_suite ? "\n" : ",\n";
    first_suite = false;
    out += "    {\n      \"name\": " + json_escape(suite.name) +
           ",\n      \"tests\": " + std::to_string(suite.tests.size()) +
           ",\n      \"failures\": " + std::to_string(suite.failures) +
           ",\n      \"disabled\": " + std::to_string(suite.disabled) +
           ",\n      \"errors\": 0,\n      \"timestamp\": " + json_escape(record.timestamp) +
           ",\n      \"time\": " + json_escape(seconds_text(suite.seconds) + "s") +
           ",\n      \"testsuite\": [";
    bool first_test = true;
    for (const TestResult* result : suite.tests) {
      const TestRegistration& test = *result->test;
      out += first_test ? "\n" : ",\n";
      first_test = false;
      out += "        {\n          \"name\": " + json_escape(test.name) + ",\n";
      if (!test.value_param.empty())
        out += "          \"value_param\": " + json_escape(test.value_param) + ",\n";
      if (!test.type_param.empty())
        out += "          \"type_param\": " + json_escape(test.type_param) + ",\n";
      std::string status = status_of(*result);
      std::string outcome = result_of(*result);
      for (char& character : status)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
      for (char& character : outcome)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
      out += "          \"file\": " + json_escape(test.file) +
             ",\n          \"line\": " + std::to_string(test.line) + ",\n          \"status\": \"" + status +
             "\",\n          \"result\": \"" + outcome +
             "\",\n          \"timestamp\": " + json_escape(record.timestamp) +
             ",\n          \"time\": " + json_escape(seconds_text(result->seconds) + "s") +
             ",\n          \"classname\": " + json_escape(test.suite);
      if (!result->failures.empty()) {
        out += ",\n          \"failures\": [";
        bool first_failure = true;
        for (const std::string& failure : result->failures) {
          out += first_failure ? "\n" : ",\n";
          first_failure = false;
          out += "            {\n              \"failure\": " + json_escape(failure) +
                 ",\n              \"type\": \"\"\n            }";
        }
        out += "\n          ]";
      }
      out += "\n        }";
    }
    out += "\n      ]\n    }";
  }
  return out + "\n  ]\n}\n";
}

}  // namespace

void write_result_file(const std::string& output, const std::string& program, const RunRecord& record) {
  const std::size_t colon = output.find(':');
  const std::string kind = output.substr(0, colon);
  if (kind != "xml" && kind != "json") {
    std::fprintf(stderr, "warning: unrecognized output format \"%s\" ignored\n", kind.c_str());
    return;
  }
  std::string path = colon == std::string::npos ? std::string() : output.substr(colon + 1);
  if (path.empty())
    path = "test_detail." + kind;
  else if (path.back() == '/')
    path += program + "." + kind;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << (kind == "xml" ? xml_document(record) : json_document(record));
  if (!file.flush())
    std::fprintf(stderr, "error: could not write %s\n", path.c_str());
}

}  // namespace testing::internal
