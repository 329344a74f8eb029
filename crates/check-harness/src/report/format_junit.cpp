// The JUnit document: one line, written at the end of the run because the
// suite element carries the counts.
#include <string>
#include <vector>

#include "report/bench_text.hpp"
#include "report/formatters.hpp"
#include "report/junit_elements.hpp"
#include "report/junit_names.hpp"
#include "text/number_text.hpp"
#include "text/xml_text.hpp"

namespace check_harness {
namespace {

class JunitFormatter final : public Formatter {
 public:
  explicit JunitFormatter(const FormatterContext& context)
      : out_(context.out),
        show_output_(context.options.show_output),
        listing_(make_pretty_formatter(context)) {}

  // A listing reads as the default one.
  void discovery_started() override { listing_->discovery_started(); }
  void case_discovered(const CheckCase& desc) override { listing_->case_discovered(desc); }
  void discovery_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override {
    listing_->discovery_finished(tests, benchmarks, ignored);
  }

  void run_started(std::size_t, std::optional<std::uint64_t>) override {
    out_ << R"(<?xml version="1.0" encoding="UTF-8"?>)";
    out_.flush();
  }

  // Cases are written in completion order, and only the main thread calls
  // this, so appending keeps that order.
  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    if (verdict_of(done.result.outcome) != Verdict::Ignored)
      cases_.push_back(testcase(done));
  }

  void run_finished(const ConsoleState& state) override {
    out_ << "<testsuites>"
         << R"(<testsuite name="test" package="test" id="0" errors="0" failures=")"
         << std::to_string(state.failed) << R"(" tests=")" << std::to_string(state.total) << R"(" skipped=")"
         << std::to_string(state.ignored) << R"(" >)";
    for (const std::string& element : cases_)
      out_ << element;
    out_ << "<system-out/><system-err/></testsuite></testsuites>\n";
    out_.flush();
  }

 private:
  // Built by appending to one string, which is then moved: a case's huge
  // captured output is held once more here, as CDATA, and never copied.
  std::string testcase(const CompletedCase& done) const {
    const JunitNames names = junit_names(done.desc);
    const double seconds = done.exec_time ? seconds_of(*done.exec_time) : 0.0;
    std::string element = R"(<testcase classname=")" + xml_attribute(names.class_name) + R"(" name=")" +
                          xml_attribute(names.case_name) + R"(" time=")" + shortest_decimal(seconds) + "\"";
    switch (verdict_of(done.result.outcome)) {
      case Verdict::Passed:
      case Verdict::Ignored:
        end_passed_testcase(element, done.output, show_output_);
        return element;
      case Verdict::Measured:
        // JUnit has no place for figures; readers show a case's output, so they go there.
        {
          std::string text = "bench: " + (done.figures ? bench_figures_text(*done.figures) : std::string());
          if (show_output_ && !done.output.empty())
            text += "\n" + done.output;
          element += ">";
          append_system_out(element, text);
          element += "</testcase>";
        }
        return element;
      case Verdict::Failed:
        if (done.result.outcome == Outcome::FailedWithMessage) {
          element += R"(><failure message=")" + xml_attribute(done.result.message) + R"(" type="assert"/>)";
        } else {
          element += R"(><failure type="assert"/>)";
        }
        break;
      case Verdict::FailedByTime:
        element += R"(><failure type="timeout"/>)";
        break;
    }
    if (!done.output.empty())
      append_system_out(element, done.output);
    element += "</testcase>";
    return element;
  }

  Output& out_;
  bool show_output_;
  std::unique_ptr<Formatter> listing_;
  std::vector<std::string> cases_;  // finished testcase elements, in completion order
};

}  // namespace

std::unique_ptr<Formatter> make_junit_formatter(const FormatterContext& context) {
  return std::make_unique<JunitFormatter>(context);
}

}  // namespace check_harness
