// The log file of --logfile: one plain line per result or listed case.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "report/formatters.hpp"
#include "text/number_text.hpp"

namespace check_harness {
namespace {

std::string outcome_text(const CompletedCase& done) {
  switch (done.result.outcome) {
    case Outcome::Ok:
    case Outcome::Bench:
      return "ok";
    case Outcome::Failed:
      return "failed";
    case Outcome::FailedWithMessage:
      return "failed: " + done.result.message;
    case Outcome::Ignored:
      if (done.desc.ignore_message != nullptr)
        return std::string("ignored: ") + done.desc.ignore_message;
      return "ignored";
    case Outcome::TimedOut:
      break;
  }
  return "failed (time limit exceeded)";
}

class LogFile final : public Formatter {
 public:
  explicit LogFile(int fd) : fd_(fd), out_(fd) {}
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() override { ::close(fd_); }

  void discovery_started() override {}
  void case_discovered(const CheckCase& desc) override { line(std::string("test ") + desc.name); }
  void discovery_finished(std::size_t, std::size_t, std::size_t) override {}

  void run_started(std::size_t, std::optional<std::uint64_t>) override {}
  void case_started(const CheckCase&) override {}
  void case_timed_out(const CheckCase&) override {}

  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    std::string text = outcome_text(done) + " " + done.desc.name;
    if (done.exec_time) {
      char time[64];
      std::snprintf(time, sizeof time, " <%.3fs>", seconds_of(*done.exec_time));
      text += time;
    }
    line(text);
  }

  void run_finished(const ConsoleState&) override {}

 private:
  // Written through at once: the log is read while the run goes on, and a
  // run that dies must leave every line it reported.
  void line(const std::string& text) {
    out_ << text << "\n";
    out_.flush();
  }

  int fd_;
  Output out_;
};

}  // namespace

std::unique_ptr<Formatter> make_log_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw OutputError{std::error_code(errno, std::generic_category())};
  return std::make_unique<LogFile>(fd);
}

}  // namespace check_harness
