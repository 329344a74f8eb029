// The default console report: one line per case, the sections and the summary.
#include <cstdio>
#include <string>

#include "report/bench_text.hpp"
#include "report/formatters.hpp"

namespace check_harness {
namespace {

// Only a count of exactly 1 stays singular: 0 gives "0 tests", 1 gives "1 test".
std::string count_text(std::size_t count, std::string_view singular) {
  std::string text = std::to_string(count);
  text += ' ';
  text += singular;
  if (count != 1)
    text += 's';
  return text;
}

// The mode shown between the name and the dots; skipped cases show none.
std::string_view mode_of(const CheckCase& desc) {
  // The first match wins, so the order is a priority: an ignored case shows no mode whatever else
  // it sets, and one that both expects an abort and has `no_run` set shows "should panic".
  if (desc.ignore)
    return {};
  if (desc.expected_abort.mode != ExpectedAbort::Mode::None)
    return "should panic";
  if (desc.compile_fail)
    return "compile fail";
  if (desc.no_run)
    return "compile";
  return {};
}

// Writes each event as it arrives and keeps no results of its own; the totals and lists at the end
// come from the ConsoleState passed to run_finished(). A case's line has two parts, the prefix and
// the result, and `multithreaded` decides which handler writes the prefix.
class PrettyFormatter final : public Formatter {
 public:
  explicit PrettyFormatter(const FormatterContext& context) : context_(context), out_(context.out) {}

  void case_discovered(const CheckCase& desc) override {
    out_ << desc.name << ": " << listed_kind(desc) << "\n";
    out_.flush();
  }

  void discovery_finished(std::size_t tests, std::size_t benchmarks, std::size_t) override {
    // The blank line sets the totals apart from the listed cases, so an empty listing prints just
    // "0 tests, 0 benchmarks".
    if (tests + benchmarks > 0)
      out_ << "\n";
    out_ << count_text(tests, "test") << ", " << count_text(benchmarks, "benchmark") << "\n";
    out_.flush();
  }

  void run_started(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override {
    out_ << "\nrunning " << count_text(case_count, "test");
    if (shuffle_seed)
      out_ << " (shuffle seed: " << std::to_string(*shuffle_seed) << ")";
    out_ << "\n";
    out_.flush();
  }

  // With one thread the line is started before the case runs, so that a case
  // that hangs is visible; with several, lines are whole at the result.
  void case_started(const CheckCase& desc) override {
    if (context_.multithreaded)
      return;
    write_case_prefix(desc);
    out_.flush();
  }

  void case_timed_out(const CheckCase& desc) override {
    out_ << "test " << desc.name << " has been running for over 60 seconds\n";
    out_.flush();
  }

  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    // The exact opposite of the test in case_started(): changing one without the other would print
    // the prefix twice or not at all.
    if (context_.multithreaded)
      write_case_prefix(done.desc);
    write_result_word(done);
    // write_time() dereferences both optionals without checking, so both must be set here.
    if (context_.options.time_options && done.exec_time)
      write_time(done);
    out_ << "\n";
    out_.flush();
  }

  void run_finished(const ConsoleState& state) override {
    write_console_ending(context_, state);
    out_.flush();
  }

 private:
  void write_case_prefix(const CheckCase& desc) {
    out_ << "test " << desc.name;
    if (std::string_view mode = mode_of(desc); !mode.empty())
      out_ << " - " << mode;
    out_ << " ... ";
  }

  void write_result_word(const CompletedCase& done) {
    const Palette& palette = context_.palette;
    switch (verdict_of(done.result.outcome)) {
      case Verdict::Passed:
        out_ << palette.paint("ok", Colour::Green);
        return;
      case Verdict::Failed:
        out_ << palette.paint("FAILED", Colour::Red);
        return;
      case Verdict::FailedByTime:
        out_ << palette.paint("FAILED (time limit exceeded)", Colour::Red);
        return;
      case Verdict::Ignored:
        if (done.desc.ignore_message != nullptr) {
          // The reason is joined on before painting, so the colour covers the whole phrase and not
          // just the first word.
          out_ << palette.paint(std::string("ignored, ") + done.desc.ignore_message, Colour::Yellow);
        } else {
          out_ << palette.paint("ignored", Colour::Yellow);
        }
        return;
      case Verdict::Measured:
        out_ << "bench: " << (done.figures ? bench_figures_text(*done.figures) : std::string());
        return;
    }
  }

  // Appends the time after the result word, coloured by the thresholds for the case's kind.
  void write_time(const CompletedCase& done) {
    const double seconds = std::chrono::duration<double>(*done.exec_time).count();
    char text[48];
    std::snprintf(text, sizeof text, " <%.3fs>", seconds);
    const TimeThreshold& threshold = context_.options.time_options->threshold_for(done.desc.kind);
    // The stricter limit is tested first, since a time past `critical` would normally pass `warn`
    // as well. The comparison uses the exact duration, not the rounded text: with a `warn` of 500
    // ms, a case of 499.6 ms prints <0.500s> but stays uncoloured, while one of exactly 500 ms is
    // coloured.
    if (*done.exec_time >= threshold.critical) {
      out_ << context_.palette.paint(text, Colour::Red);
    } else if (*done.exec_time >= threshold.warn) {
      out_ << context_.palette.paint(text, Colour::Yellow);
    } else {
      out_ << text;
    }
  }

  FormatterContext context_;
  Output& out_;
};

}  // namespace

std::unique_ptr<Formatter> make_pretty_formatter(const FormatterContext& context) {
  return std::make_unique<PrettyFormatter>(context);
}

}  // namespace check_harness
