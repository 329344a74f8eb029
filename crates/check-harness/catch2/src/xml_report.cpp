/*
 * Collects the results of finished test cases and writes them as one XML document. The constructor
 * makes an entry for each case it is given, case_finished fills the entry whose test case the
 * harness names, and document goes through the entries in their first order, counting outcomes as
 * it writes. Every text that comes from a case or the program passes through escaped on its way
 * in. The entries keep pointers to the test cases, so those must outlive the report.
 */
#include "xml_report.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include <check_harness/case_traits.hpp>
#include <vector>

namespace Catch::Detail {
namespace {

// Text as XML character data or an attribute value. Characters XML 1.0 cannot
// hold show as \xNN, so that the document stays well formed whatever a case printed.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte above 0x7f is negative and would pass for a control
    // character in the test below; the unsigned value keeps it as it is.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (byte < 0x20 && c != '\n' && c != '\t' && c != '\r') {
          char hex[8];
          // An escape byte, 0x1b, becomes the four characters \x1b, which fit the buffer with
          // their terminating null.
          std::snprintf(hex, sizeof hex, "\\x%02x", byte);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string seconds_text(double seconds) {
  char text[32];
  // Six decimals are written, so a quarter of a second is 0.250000. snprintf cuts a longer text at
  // the buffer's size instead of writing past it.
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

}  // namespace

XmlReport::XmlReport(const std::vector<const TestCase*>& cases) {
  for (const TestCase* test : cases)
    entries_.push_back({test, false, {}});
}

void XmlReport::case_finished(const check_harness::FinishedCase& done) {
  // The harness hands over its own copy of the descriptor: the case is
  // known by the test case its body runs.
  if (done.check == nullptr || done.check->traits == nullptr)
    return;
  for (Entry& entry : entries_) {
    // Entries are told apart by the address of their test case, so equal names do not mix. A case
    // that was not handed to the constructor is ignored.
    if (entry.test == done.check->traits->context) {
      entry.finished = true;
      entry.result = done;
      entry.result.check = nullptr;  // valid only during the call
      return;
    }
  }
}

// The check totals come from the caller, while the case totals are counted here from the finished
// entries alone.
std::string XmlReport::document(const std::string& program, const CheckTotals& checks) const {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::size_t failed_as_allowed = 0;  // [!mayfail] and [!shouldfail] cases that failed
  std::string body;
  for (const Entry& entry : entries_) {
    if (!entry.finished)
      continue;  // left unstarted by a stop after a failure
    const TestCase& test = *entry.test;
    const check_harness::FinishedCase& result = entry.result;
    body += "    <TestCase name=\"" + escaped(test.name) + "\" tags=\"" + escaped(tags_text(test)) +
            "\" filename=\"" + escaped(test.file) + "\" line=\"" + std::to_string(test.line) + "\">\n";
    for (const check_harness::FinishedFailure& failure : result.failures) {
      body += "      <Failure";
      if (!failure.file.empty())
        body += " filename=\"" + escaped(failure.file) + "\" line=\"" + std::to_string(failure.line) + "\"";
      body += ">\n" + escaped(failure.message) + "\n      </Failure>\n";
    }
    if (!result.output.empty())
      body += "      <StdOut>\n" + escaped(result.output) + "\n      </StdOut>\n";
    // A skipped case is written as a success and told from a passed one by its skips attribute.
    const bool success = result.result != check_harness::FinishedCase::Result::Failed;
    body += "      <OverallResult success=\"" + std::string(success ? "true" : "false") + "\"";
    if (result.result == check_harness::FinishedCase::Result::Skipped) {
      body += " skips=\"1\"";
      ++skipped;
    } else if (success && failed_as_expected(test)) {
      ++failed_as_allowed;
    } else if (success) {
      ++passed;
    } else {
      ++failed;
    }
    body += " durationInSeconds=\"" + seconds_text(result.seconds) + "\"/>\n    </TestCase>\n";
  }
  // The count of skipped cases is captured by value, so this has to come after the loop. The
  // totals of checks and of cases both carry it.
  const auto totals = [skipped](std::size_t successes, std::size_t failures, std::size_t expected) {
    return "successes=\"" + std::to_string(successes) + "\" failures=\"" + std::to_string(failures) +
           "\" expectedFailures=\"" + std::to_string(expected) + "\" skips=\"" + std::to_string(skipped) +
           "\"";
  };
  const std::string check_totals = totals(checks.passed, checks.failed, checks.expected_failures);
  const std::string case_totals = totals(passed, failed, failed_as_allowed);
  // The document has a single group, so the same totals stand once inside it and once for the
  // whole run.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catch name=\"" + escaped(program) +
         "\">\n  <Group name=\"" + escaped(program) + "\">\n" + body + "    <OverallResults " + check_totals +
         "/>\n    <OverallResultsCases " + case_totals + "/>\n  </Group>\n  <OverallResults " + check_totals +
         "/>\n  <OverallResultsCases " + case_totals + "/>\n</Catch>\n";
}

}  // namespace Catch::Detail
