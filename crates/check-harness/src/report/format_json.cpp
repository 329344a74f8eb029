// The JSON record stream: one record per event, one line per record, with
// fixed spacing so that line-oriented consumers can match on the text.
#include <cmath>
#include <string>
#include <vector>

#include "check_harness/case_traits.hpp"
#include "report/bench_text.hpp"
#include "report/formatters.hpp"
#include "text/json_text.hpp"
#include "text/number_text.hpp"
#include "text/text.hpp"

namespace check_harness {
namespace {

// Names, paths and messages may hold any bytes, like captured output; a
// string that is not UTF-8 would make the whole record unreadable to a JSON
// parser, so each gets the same replacement.
std::string quoted(std::string_view text) {
  return "\"" + json_escape(utf8_lossy(text)) + "\"";
}

// The same for a captured output, written straight to `out` in slices: an
// output of any size goes out escaped without being held a second time.
void write_quoted(Output& out, std::string_view text) {
  constexpr std::size_t kSlice = std::size_t{64} << 10;
  std::string escaped;
  out << "\"";
  for_each_utf8_lossy_piece(text, [&](std::string_view piece) {
    while (!piece.empty()) {
      const std::string_view slice = piece.substr(0, kSlice);
      piece.remove_prefix(slice.size());
      escaped.clear();
      append_json_escaped(escaped, slice);
      out << escaped;
    }
  });
  out << "\"";
}

std::string exec_time_field(std::chrono::nanoseconds duration) {
  return ", \"exec_time\": " + shortest_decimal(seconds_of(duration));
}

// Times in nanoseconds per iteration, to a tenth: the digits past that are
// noise of the clock and the machine, not part of the figure.
std::string bench_fields(const BenchFigures& figures) {
  const auto tenths = [](double nanoseconds) { return shortest_decimal(std::round(nanoseconds * 10) / 10); };
  return R"(, "median_ns": )" + tenths(figures.median_ns) + R"(, "spread_ns": )" + tenths(figures.spread_ns) +
         R"(, "iterations": )" + std::to_string(figures.iterations) + R"(, "samples": )" +
         std::to_string(figures.samples);
}

std::string string_array(const std::vector<std::string>& texts) {
  std::string array = "[";
  for (const std::string& text : texts)
    array += (array.size() > 1 ? ", " : "") + quoted(text);
  return array + "]";
}

// One object per failure, in the order they happened. A failure that no
// check raised has no position, context or operands: its object holds its
// message alone.
std::string failures_field(const std::vector<FailureFields>& failures) {
  std::string field = R"(, "failures": [)";
  for (std::size_t index = 0; index < failures.size(); ++index) {
    const FailureFields& failure = failures[index];
    field += (index == 0 ? R"({ "message": )" : R"(, { "message": )") + quoted(failure.message);
    if (const std::optional<SourcePosition>& position = failure.position) {
      field += R"(, "file": )" + quoted(position->file) + R"(, "line": )" + std::to_string(position->line) +
               R"(, "column": )" + std::to_string(position->column) + R"(, "context": )" +
               string_array(failure.context) + R"(, "expressions": )" + string_array(failure.expressions);
    }
    field += " }";
  }
  return field + "]";
}

// A tagged case's listing record also holds its tags, as written (words
// separated by spaces), for CTest discovery to turn into labels; an untagged
// case's record is as it always was.
std::string tags_field(const CheckCase& desc) {
  if (desc.traits == nullptr || desc.traits->tags == nullptr || *desc.traits->tags == '\0')
    return "";
  return R"(, "tags": )" + quoted(desc.traits->tags);
}

class JsonFormatter final : public Formatter {
 public:
  explicit JsonFormatter(const FormatterContext& context)
      : out_(context.out), options_(context.options), failure_fields_(context.failure_fields) {}

  void discovery_started() override { record(R"({ "type": "suite", "event": "discovery" })"); }

  void case_discovered(const CheckCase& desc) override {
    record(R"({ "type": ")" + std::string(listed_kind(desc)) + R"(", "event": "discovered", "name": )" +
           quoted(desc.name) + R"(, "ignore": )" + (desc.ignore ? "true" : "false") +
           R"(, "ignore_message": )" + quoted(desc.ignore_message != nullptr ? desc.ignore_message : "") +
           R"(, "source_path": )" + quoted(desc.source_path) + R"(, "start_line": )" +
           std::to_string(desc.start_line) + R"(, "start_col": )" + std::to_string(desc.start_col) +
           R"(, "end_line": )" + std::to_string(desc.end_line) + R"(, "end_col": )" +
           std::to_string(desc.end_col) + tags_field(desc) + " }");
  }

  void discovery_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override {
    record(R"({ "type": "suite", "event": "completed", "tests": )" + std::to_string(tests) +
           R"(, "benchmarks": )" + std::to_string(benchmarks) + R"(, "total": )" +
           std::to_string(tests + benchmarks) + R"(, "ignored": )" + std::to_string(ignored) + " }");
  }

  void run_started(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override {
    std::string line =
        R"({ "type": "suite", "event": "started", "test_count": )" + std::to_string(case_count);
    if (shuffle_seed)
      line += R"(, "shuffle_seed": )" + std::to_string(*shuffle_seed);
    record(line + " }");
  }

  void case_started(const CheckCase& desc) override {
    record(R"({ "type": "test", "event": "started", "name": )" + quoted(desc.name) + " }");
  }

  void case_timed_out(const CheckCase& desc) override {
    record(R"({ "type": "test", "event": "timeout", "name": )" + quoted(desc.name) + " }");
  }

  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    const Outcome outcome = done.result.outcome;
    const Verdict verdict = verdict_of(outcome);
    std::string line = std::string(R"({ "type": ")") + (verdict == Verdict::Measured ? "bench" : "test") +
                       R"(", "name": )" + quoted(done.desc.name) + R"(, "event": ")" + event_word(verdict) +
                       "\"";
    if (done.exec_time)
      line += exec_time_field(*done.exec_time);
    const bool passed = verdict == Verdict::Passed || verdict == Verdict::Measured;
    if (!done.output.empty() && (!passed || options_.show_output)) {
      out_ << line << R"(, "stdout": )";
      write_quoted(out_, done.output);
      line.clear();
    }
    if (verdict == Verdict::Measured && done.figures) {
      line += bench_fields(*done.figures);
    } else if (verdict == Verdict::FailedByTime) {
      line += R"(, "reason": "time limit exceeded")";
    } else if (outcome == Outcome::FailedWithMessage) {
      line += R"(, "message": )" + quoted(done.result.message);
    } else if (verdict == Verdict::Ignored && done.desc.ignore_message != nullptr) {
      line += R"(, "message": )" + quoted(done.desc.ignore_message);
    }
    // Last, so that every field of the record as it always was keeps its place.
    if (failure_fields_ && (verdict == Verdict::Failed || verdict == Verdict::FailedByTime))
      line += failures_field(done.result.failures);
    record(line + " }");
  }

  void run_finished(const ConsoleState& state) override {
    record(std::string(R"({ "type": "suite", "event": ")") + (state.failed == 0 ? "ok" : "failed") +
           R"(", "passed": )" + std::to_string(state.passed) + R"(, "failed": )" +
           std::to_string(state.failed) + R"(, "ignored": )" + std::to_string(state.ignored) +
           R"(, "measured": )" + std::to_string(state.measured) + R"(, "filtered_out": )" +
           std::to_string(state.filtered_out) + exec_time_field(state.duration) + " }");
  }

 private:
  static const char* event_word(Verdict verdict) {
    switch (verdict) {
      case Verdict::Passed:
      case Verdict::Measured:
        return "ok";
      case Verdict::Ignored:
        return "ignored";
      case Verdict::Failed:
      case Verdict::FailedByTime:
        break;
    }
    return "failed";
  }

  // Each record goes out whole and at once (a captured output past the
  // output's pending limit streams out ahead of the record's end), so a
  // consumer reading the pipe sees progress as it happens.
  void record(const std::string& line) {
    out_ << line << "\n";
    out_.flush();
  }

  Output& out_;
  const RunOptions& options_;
  const bool failure_fields_;
};

}  // namespace

std::unique_ptr<Formatter> make_json_formatter(const FormatterContext& context) {
  return std::make_unique<JsonFormatter>(context);
}

}  // namespace check_harness
