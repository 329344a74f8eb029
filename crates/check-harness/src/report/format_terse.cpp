// The compact console report: one character per passed or ignored case, a
// progress count at the end of every full line, failures on lines of their own.
#include <string>

#include "report/bench_text.hpp"
#include "report/formatters.hpp"

namespace check_harness {
namespace {

constexpr std::size_t kCharactersPerLine = 87;

class TerseFormatter final : public Formatter {
 public:
  explicit TerseFormatter(const FormatterContext& context) : context_(context), out_(context.out) {}

  // A terse listing is the name lines alone.
  void case_discovered(const CheckCase& desc) override {
    out_ << desc.name << ": " << listed_kind(desc) << "\n";
    out_.flush();
  }

  void run_started(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override {
    total_ = case_count;
    out_ << "\nrunning " << std::to_string(case_count) << (case_count == 1 ? " test" : " tests");
    if (shuffle_seed)
      out_ << " (shuffle seed: " << std::to_string(*shuffle_seed) << ")";
    out_ << "\n";
    out_.flush();
  }

  void case_timed_out(const CheckCase& desc) override {
    out_ << "test " << desc.name << " has been running for over 60 seconds\n";
    // The warning ends whatever line the characters were on.
    on_line_ = 0;
    out_.flush();
  }

  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    switch (verdict_of(done.result.outcome)) {
      case Verdict::Passed:
        result_character(".", Colour::Green);
        break;
      case Verdict::Measured:
        // A figure does not fit in one character: it gets a line, as a failure does.
        if (on_line_ > 0)
          end_progress_line();
        out_ << done.desc.name
             << " --- bench: " << (done.figures ? bench_figures_text(*done.figures) : std::string()) << "\n";
        ++done_;
        break;
      case Verdict::Ignored:
        result_character("i", Colour::Yellow);
        break;
      case Verdict::Failed:
      case Verdict::FailedByTime:
        if (on_line_ > 0)
          end_progress_line();
        out_ << done.desc.name << " --- " << context_.palette.paint("FAILED", Colour::Red) << "\n";
        ++done_;
        break;
    }
    out_.flush();
  }

  void run_finished(const ConsoleState& state) override {
    // Time-limit failures count in the summary but get no section here.
    write_console_ending(context_, state, TimeFailureSection::Left);
    out_.flush();
  }

 private:
  void result_character(std::string_view character, Colour colour) {
    out_ << context_.palette.paint(character, colour);
    ++done_;
    if (++on_line_ == kCharactersPerLine)
      end_progress_line();
  }

  void end_progress_line() {
    out_ << " " << std::to_string(done_) << "/" << std::to_string(total_) << "\n";
    on_line_ = 0;
  }

  FormatterContext context_;
  Output& out_;
  std::size_t total_ = 0;
  std::size_t done_ = 0;     // results printed so far
  std::size_t on_line_ = 0;  // result characters on the current line
};

}  // namespace

std::unique_ptr<Formatter> make_terse_formatter(const FormatterContext& context) {
  return std::make_unique<TerseFormatter>(context);
}

}  // namespace check_harness
