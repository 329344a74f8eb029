/*
 * Supplies a formatter whose event handlers all do nothing, so a run reported to it leaves no
 * output.
 */
#include "formatters.hpp"

namespace check_harness {
namespace {
class NullLog final : public Formatter {
 public:
  void discovery_started() override {}
  void case_discovered(const CheckCase&) override {}
  void discovery_finished(std::size_t, std::size_t, std::size_t) override {}
  void run_started(std::size_t, std::optional<std::uint64_t>) override {}
  void case_started(const CheckCase&) override {}
  void case_timed_out(const CheckCase&) override {}
  void case_finished(const CompletedCase&, const ConsoleState&) override {}
  void run_finished(const ConsoleState&) override {}
};
}  // namespace

// The argument is not read and no file is opened; each call gives the caller a new object to own.
std::unique_ptr<Formatter> make_log_file(const std::string&) {
  return std::make_unique<NullLog>();
}

}  // namespace check_harness
