#include "report/xml_output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "report/colour.hpp"
#include "report/formatters.hpp"
#include "report/output.hpp"

namespace check_harness {
namespace {

// Owns the file and what the JUnit formatter refers to, and hands every event on.
class XmlOutputFile final : public Formatter {
 public:
  XmlOutputFile(int fd, const RunOptions& options)
      : fd_(fd),
        out_(fd),
        palette_(Palette::plain()),
        junit_(make_junit_formatter({out_, options, palette_, false})) {}
  XmlOutputFile(const XmlOutputFile&) = delete;
  XmlOutputFile& operator=(const XmlOutputFile&) = delete;
  ~XmlOutputFile() override { ::close(fd_); }

  void discovery_started() override { junit_->discovery_started(); }
  void case_discovered(const CheckCase& desc) override { junit_->case_discovered(desc); }
  void discovery_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override {
    junit_->discovery_finished(tests, benchmarks, ignored);
  }
  void run_started(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override {
    junit_->run_started(case_count, shuffle_seed);
  }
  void case_started(const CheckCase& desc) override { junit_->case_started(desc); }
  void case_timed_out(const CheckCase& desc) override { junit_->case_timed_out(desc); }
  void case_finished(const CompletedCase& done, const ConsoleState& state) override {
    junit_->case_finished(done, state);
  }
  void run_finished(const ConsoleState& state) override { junit_->run_finished(state); }

 private:
  int fd_;
  Output out_;
  Palette palette_;
  std::unique_ptr<Formatter> junit_;
};

}  // namespace

std::unique_ptr<Formatter> make_xml_output_file(const std::string& path, const RunOptions& options) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw OutputError{std::error_code(errno, std::generic_category())};
  return std::make_unique<XmlOutputFile>(fd, options);
}

}  // namespace check_harness
