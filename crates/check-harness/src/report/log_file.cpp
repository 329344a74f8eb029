// The log file of --logfile: one plain line per result or listed case.
#include <cstdio>
#include <string>
#include <vector>

#include "report/bench_text.hpp"
#include "report/formatters.hpp"
#include "report/output_file.hpp"
#include "text/number_text.hpp"

namespace check_harness {
namespace {

// " (section: outer / inner)", or " (sections: a; b / c)" for several; the
// captured output, which the log leaves out, shows the rest.
std::string sections_text(const std::vector<std::string>& sections) {
  if (sections.empty())
    return {};
  std::string text = sections.size() == 1 ? " (section: " : " (sections: ";
  for (std::size_t index = 0; index < sections.size(); ++index) {
    if (index != 0)
      text += "; ";
    text += sections[index];
  }
  return text + ")";
}

std::string outcome_text(const CompletedCase& done) {
  switch (verdict_of(done.result.outcome)) {
    case Verdict::Passed:
      return "ok";
    case Verdict::Measured:
      return "bench: " + (done.figures ? bench_figures_text(*done.figures) : std::string());
    case Verdict::Failed:
      if (done.result.outcome == Outcome::FailedWithMessage)
        return "failed: " + done.result.message;
      return "failed" + sections_text(done.failed_sections);
    case Verdict::Ignored:
      if (done.desc.ignore_message != nullptr)
        return std::string("ignored: ") + done.desc.ignore_message;
      return "ignored";
    case Verdict::FailedByTime:
      break;
  }
  return "failed (time limit exceeded)";
}

class LogFile final : public Formatter {
 public:
  explicit LogFile(const std::string& path) : file_(path) {}

  void case_discovered(const CheckCase& desc) override {
    line(std::string(listed_kind(desc)) + " " + desc.name);
  }

  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    std::string text = outcome_text(done) + " " + done.desc.name;
    if (done.exec_time) {
      char time[64];
      std::snprintf(time, sizeof time, " <%.3fs>", seconds_of(*done.exec_time));
      text += time;
    }
    line(text);
  }

 private:
  // Written through at once: the log is read while the run goes on, and a
  // run that dies must leave every line it reported.
  void line(const std::string& text) {
    file_.output() << text << "\n";
    file_.output().flush();
  }

  OutputFile file_;
};

}  // namespace

std::unique_ptr<Formatter> make_log_file(const std::string& path) {
  return std::make_unique<LogFile>(path);
}

}  // namespace check_harness
