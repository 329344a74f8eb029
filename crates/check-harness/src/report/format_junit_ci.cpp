// The JUnit document of XML_OUTPUT_FILE, shaped for the JUnit readers of CI
// systems rather than after --format junit: every completed case has an
// entry, the ignored ones with <skipped>; a failure carries its message and
// its full text in <failure> itself, where readers look for them; each entry
// names the case's file and line, for readers that link to the source; times are
// always measured; and the counts are taken from the entries, so that they
// agree with them even when fail fast abandons cases. One element per line,
// so that the file also reads in a terminal.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/formatters.hpp"
#include "report/junit_elements.hpp"
#include "report/junit_names.hpp"
#include "text/number_text.hpp"
#include "text/xml_text.hpp"

namespace check_harness {
namespace {

std::string_view first_line(std::string_view text) {
  return text.substr(0, text.find('\n'));
}

struct Tally {
  std::size_t tests = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
};

// The values a failed comparison shows on lines of their own after its first.
constexpr std::string_view kValueLabels[] = {"left: ", "right: ", "tolerance: "};

// A CI system lists a failure by its message attribute alone, so the first
// line carries the compared values too: "assertion `left == right` failed:
// left 1001, right 1002".
std::string headline(std::string_view message) {
  const std::string_view first = first_line(message);
  std::string values;
  std::string_view rest = message.substr(std::min(first.size() + 1, message.size()));
  // The value lines are the indented ones right after the first; the next
  // line that is not indented starts another failure's report.
  while (!rest.empty() && rest.front() == ' ') {
    const std::string_view line = first_line(rest);
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    const std::string_view trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    for (const std::string_view label : kValueLabels) {
      if (!trimmed.starts_with(label))
        continue;
      values += values.empty() ? "" : ", ";
      values += label.substr(0, label.size() - 2);
      values += ' ';
      values += trimmed.substr(label.size());
    }
  }
  return values.empty() ? std::string(first) : std::string(first) + ": " + values;
}

// What a failed case reports: the headline that readers list, and the full text.
struct FailureText {
  std::string_view type;
  std::string message;
  std::string_view text;
};

FailureText failure_of(const CompletedCase& done) {
  static constexpr std::string_view kTimeLimit = "time limit exceeded";
  if (verdict_of(done.result.outcome) == Verdict::FailedByTime)
    return {"timeout", std::string(kTimeLimit), kTimeLimit};
  const std::string_view message = done.result.message;
  // An abort's report adds the thread and the position of the failed check
  // to its message.
  const std::string_view text = done.result.report.empty() ? message : std::string_view(done.result.report);
  return {"assert", headline(message), text};
}

class CiJunitFormatter final : public Formatter {
 public:
  CiJunitFormatter(Output& out, bool show_output, std::string suite_name)
      : out_(out), show_output_(show_output), suite_name_(std::move(suite_name)) {}

  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    entries_.push_back(testcase(done));
  }

  void run_finished(const ConsoleState& state) override {
    const std::string counts = R"(" tests=")" + std::to_string(tally_.tests) + R"(" failures=")" +
                               std::to_string(tally_.failures) + R"(" errors="0" skipped=")" +
                               std::to_string(tally_.skipped) + R"(" time=")" +
                               shortest_decimal(seconds_of(state.duration)) + R"(">)";
    const std::string name = xml_attribute(suite_name_);
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << R"(<testsuites name=")" << name << counts << "\n"
         << R"(<testsuite name=")" << name << counts << "\n";
    for (const std::string& entry : entries_)
      out_ << entry << "\n";
    out_ << "</testsuite>\n</testsuites>\n";
    out_.flush();
  }

 private:
  // Built by appending to one string, which is then moved: a case's huge
  // captured output is held once more here, as CDATA, and never copied.
  std::string testcase(const CompletedCase& done) {
    ++tally_.tests;
    const JunitNames names = junit_names(done.desc);
    std::string element = R"(<testcase classname=")" + xml_attribute(names.class_name) + R"(" name=")" +
                          xml_attribute(names.case_name) + R"(" file=")" +
                          xml_attribute(done.desc.source_path) + R"(" line=")" +
                          std::to_string(done.desc.start_line) + R"(" time=")" +
                          shortest_decimal(seconds_of(done.elapsed)) + "\"";
    switch (verdict_of(done.result.outcome)) {
      case Verdict::Passed:
      case Verdict::Measured:
        end_passed_testcase(element, done.output, show_output_);
        return element;
      case Verdict::Ignored:
        ++tally_.skipped;
        if (done.desc.ignore_message == nullptr) {
          element += "><skipped/></testcase>";
          return element;
        }
        element += R"(><skipped message=")" + xml_attribute(done.desc.ignore_message) + R"("/></testcase>)";
        return element;
      case Verdict::Failed:
      case Verdict::FailedByTime:
        break;
    }
    ++tally_.failures;
    const FailureText failure = failure_of(done);
    element += R"(><failure message=")" + xml_attribute(failure.message) + R"(" type=")" +
               std::string(failure.type) + R"(">)";
    append_xml_cdata(element, failure.text);
    element += "</failure>";
    if (!done.output.empty())
      append_system_out(element, done.output);
    element += "</testcase>";
    return element;
  }

  Output& out_;
  bool show_output_;
  std::string suite_name_;
  Tally tally_;
  std::vector<std::string> entries_;  // testcase elements, in completion order
};

}  // namespace

std::unique_ptr<Formatter> make_ci_junit_formatter(Output& out, bool show_output, std::string suite_name) {
  return std::make_unique<CiJunitFormatter>(out, show_output, std::move(suite_name));
}

}  // namespace check_harness
