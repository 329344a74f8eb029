// Exact bytes of the default report: lines, modes, result words, times,
// sections and summary, fed event by event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/formatters.hpp"

namespace {

using namespace std::chrono_literals;
using check_harness::CheckCase;
using check_harness::CompletedCase;
using check_harness::ConsoleState;
using check_harness::Outcome;

// A report written to an unlinked temporary file and read back.
class Report {
 public:
  // Output writes straight to the descriptor under the stream; nothing goes through the stream's
  // own buffer, so no fflush is needed before reading back.
  Report() : file_(std::tmpfile()), out_(fileno(file_)) {}
  ~Report() { std::fclose(file_); }
  check_harness::Output& out() { return out_; }
  // Flushes first, because Output holds bytes back until then. pread takes its own offset and
  // leaves the file position alone, so later writes still go to the end and the text can be read
  // more than once.
  std::string text() {
    out_.flush();
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    off_t offset = 0;
    // Ends at the end of the file, where pread returns 0, and also on an error, where it returns
    // -1.
    while ((n = ::pread(fileno(file_), buffer, sizeof buffer, offset)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    return text;
  }

 private:
  // Declared before out_ because members are initialised in this order and out_ needs the open
  // file's descriptor.
  std::FILE* file_;
  check_harness::Output out_;
};

// Everything but the name keeps its default; tests pass string literals, which outlive any
// descriptor made from them.
CheckCase named(const char* name) {
  CheckCase check;
  check.name = name;
  return check;
}

// The result's message stays empty here, so the FailedWithMessage cases in this file carry no
// message. A time of nullopt stands for a case that was not measured.
CompletedCase completed(CheckCase desc, Outcome outcome, std::string output = {},
                        std::optional<std::chrono::nanoseconds> time = std::nullopt) {
  return {desc, {outcome, {}}, time, std::move(output)};
}

// Options, palette and multithreaded have to be set before run(), since the formatter's context is
// built from them there.
struct Fixture {
  Report report;
  check_harness::RunOptions options;
  check_harness::Palette palette = check_harness::Palette::plain();
  bool multithreaded = false;
  // Each call makes a new formatter but writes to the same report, and the text is read from its
  // beginning. A second call on one Fixture would therefore return the first call's output as
  // well, which is why the tests take a fresh Fixture for each comparison.
  std::string run(const std::function<void(check_harness::Formatter&)>& events) {
    const check_harness::FormatterContext context{report.out(), options, palette, multithreaded};
    auto formatter = check_harness::make_pretty_formatter(context);
    events(*formatter);
    return report.text();
  }
};

// Only a count of 1 takes the singular, so 0 reads "0 tests". The seed is the largest 64-bit
// unsigned value, 2^64 - 1, which a signed or floating-point conversion would change.
TEST(PrettyReport, RunStartCountsAndSeed) {
  EXPECT_EQ(Fixture{}.run([](auto& f) { f.run_started(1, std::nullopt); }), "\nrunning 1 test\n");
  EXPECT_EQ(Fixture{}.run([](auto& f) { f.run_started(0, std::nullopt); }), "\nrunning 0 tests\n");
  EXPECT_EQ(Fixture{}.run([](auto& f) { f.run_started(5, 18446744073709551615ULL); }),
            "\nrunning 5 tests (shuffle seed: 18446744073709551615)\n");
}

TEST(PrettyReport, ResultLinesWithModesAndWords) {
  CheckCase should_panic = named("tests::aborts");
  should_panic.expected_abort.mode = check_harness::ExpectedAbort::Mode::Any;
  CheckCase ignored_should_panic = should_panic;
  // A copy that still expects an abort but is ignored: its line is expected without " - should
  // panic", so the mode is left out for ignored cases.
  ignored_should_panic.ignore = true;
  CheckCase compile_fail = named("tests::doc");
  compile_fail.compile_fail = true;
  CheckCase no_run = named("tests::doc");
  no_run.no_run = true;
  CheckCase with_reason = named("tests::skipped");
  // The ignore flag stays unset; the word on the line follows from the Outcome::Ignored given in
  // the table, and the reason is added after it.
  with_reason.ignore_message = "slow";

  struct Row {
    CompletedCase done;
    std::string line;
  };
  // Failed and FailedWithMessage must give the same line, while TimedOut adds its reason after the
  // word.
  const Row rows[] = {
      {completed(named("tests::a"), Outcome::Ok), "test tests::a ... ok\n"},
      {completed(named("tests::a"), Outcome::Failed), "test tests::a ... FAILED\n"},
      {completed(named("tests::a"), Outcome::FailedWithMessage), "test tests::a ... FAILED\n"},
      {completed(named("tests::a"), Outcome::TimedOut), "test tests::a ... FAILED (time limit exceeded)\n"},
      {completed(named("tests::a"), Outcome::Ignored), "test tests::a ... ignored\n"},
      {completed(with_reason, Outcome::Ignored), "test tests::skipped ... ignored, slow\n"},
      {completed(should_panic, Outcome::Ok), "test tests::aborts - should panic ... ok\n"},
      {completed(ignored_should_panic, Outcome::Ignored), "test tests::aborts ... ignored\n"},
      {completed(compile_fail, Outcome::Ok), "test tests::doc - compile fail ... ok\n"},
      {completed(no_run, Outcome::Ok), "test tests::doc - compile ... ok\n"},
  };
  for (const Row& row : rows) {
    // One thread: the start writes the prefix; several: the result writes it all.
    Fixture serial;
    // The same two events run in both modes and must give the same bytes. A prefix written twice
    // or not at all would show up in one of them.
    EXPECT_EQ(serial.run([&](auto& f) {
      f.case_started(row.done.desc);
      f.case_finished(row.done, ConsoleState{});
    }),
              row.line);
    Fixture parallel;
    parallel.multithreaded = true;
    EXPECT_EQ(parallel.run([&](auto& f) {
      f.case_started(row.done.desc);
      f.case_finished(row.done, ConsoleState{});
    }),
              row.line);
  }
}

// Times appear once time_options holds a value, even a default one. 12'345'678 ns is 0.012345678 s
// and shows as 0.012; 1'500 ms shows as 1.500, with its zeros kept. The cases are finished without
// being started, so multithreaded is set to have the result write the whole line.
TEST(PrettyReport, TimesWithThreeDecimalsWhenTimeOptionsAreOn) {
  Fixture fixture;
  fixture.options.time_options = check_harness::TimeOptions{};
  fixture.multithreaded = true;
  EXPECT_EQ(fixture.run([](auto& f) {
    f.case_finished(completed(named("tests::a"), Outcome::Ok, {}, 12'345'678ns), ConsoleState{});
    f.case_finished(completed(named("tests::b"), Outcome::Failed, {}, 1'500ms), ConsoleState{});
  }),
            "test tests::a ... ok <0.012s>\ntest tests::b ... FAILED <1.500s>\n");
}

TEST(PrettyReport, TimeColourFollowsTheCaseKindThresholds) {
  ::setenv("TERM", "xterm-256color", 1);
  Fixture fixture;
  // Read after TERM is set above, so the palette describes that terminal and not the one the tests
  // happen to run in.
  fixture.palette = check_harness::Palette::from_terminal();
  // Without colours a painted time could not be told from a plain one, so a machine lacking the
  // description skips the test instead of failing it.
  if (!fixture.palette.enabled())
    GTEST_SKIP() << "no terminal description for xterm-256color";
  fixture.options.time_options = check_harness::TimeOptions{};
  fixture.multithreaded = true;
  // Shares the 100 ms time with the last tests::a case, so only its kind can account for the
  // different colour.
  CheckCase integration = named("tests::i");
  integration.kind = check_harness::CaseKind::Integration;
  const auto& p = fixture.palette;
  // The limits are inclusive: 49 ms is plain, 50 ms yellow and 100 ms red, while an integration
  // case at 100 ms is still plain. Building the text with the same palette leaves the escape bytes
  // open and fixes what is painted: the space before the time is inside the colour, the line break
  // outside it.
  const std::string expected =
      "test tests::a ... " + p.paint("ok", check_harness::Colour::Green) + " <0.049s>\n" +
      "test tests::a ... " + p.paint("ok", check_harness::Colour::Green) +
      p.paint(" <0.050s>", check_harness::Colour::Yellow) + "\n" + "test tests::a ... " +
      p.paint("ok", check_harness::Colour::Green) + p.paint(" <0.100s>", check_harness::Colour::Red) + "\n" +
      "test tests::i ... " + p.paint("ok", check_harness::Colour::Green) + " <0.100s>\n";
  EXPECT_EQ(fixture.run([&](auto& f) {
    f.case_finished(completed(named("tests::a"), Outcome::Ok, {}, 49ms), ConsoleState{});
    f.case_finished(completed(named("tests::a"), Outcome::Ok, {}, 50ms), ConsoleState{});
    f.case_finished(completed(named("tests::a"), Outcome::Ok, {}, 100ms), ConsoleState{});
    f.case_finished(completed(integration, Outcome::Ok, {}, 100ms), ConsoleState{});
  }),
            expected);
}

// The warning is a whole line of its own and needs no case_started before it.
TEST(PrettyReport, TimeOutWarning) {
  EXPECT_EQ(Fixture{}.run([](auto& f) { f.case_timed_out(named("tests::slow")); }),
            "test tests::slow has been running for over 60 seconds\n");
}

// A blank line separates the names from the counts. With no names there is nothing to separate, so
// the empty listing begins directly with "0 tests".
TEST(PrettyReport, ListingLinesAndSummary) {
  EXPECT_EQ(Fixture{}.run([](auto& f) {
    f.discovery_started();
    f.case_discovered(named("tests::a"));
    f.discovery_finished(1, 0, 0);
  }),
            "tests::a: test\n\n1 test, 0 benchmarks\n");
  EXPECT_EQ(Fixture{}.run([](auto& f) {
    f.discovery_started();
    f.discovery_finished(0, 0, 0);
  }),
            "0 tests, 0 benchmarks\n");
}

// The state is filled in by hand and only run_finished is sent, so the sections can depend on
// nothing but the state and the options.
TEST(PrettyReport, SectionsAndSummary) {
  ConsoleState state;
  state.total = 6;
  state.passed = 2;
  state.failed = 3;
  state.ignored = 1;
  state.filtered_out = 4;
  state.duration = 1'236ms;
  // Both lists are given out of name order and must come out sorted, b_talks before z_quiet. Only
  // cases with output get a block of their own, and the lone \xFF byte becomes the three bytes of
  // U+FFFD.
  state.successes = {completed(named("tests::z_quiet"), Outcome::Ok),
                     completed(named("tests::b_talks"), Outcome::Ok, "said \xFF\n")};
  state.failures = {completed(named("tests::y_fails"), Outcome::Failed, "thread 'tests::y_fails' failed\n"),
                    completed(named("tests::c_silent"), Outcome::FailedWithMessage)};
  // Kept apart from the failures, so the case gets its own heading and is missing from the plain
  // failure list.
  state.time_failures = {completed(named("tests::slow"), Outcome::TimedOut)};

  Fixture fixture;
  // Without this the passing cases would have no sections, as the next test shows.
  fixture.options.show_output = true;
  EXPECT_EQ(fixture.run([&](auto& f) { f.run_finished(state); }),
            "\nsuccesses:\n"
            "\n---- tests::b_talks stdout ----\nsaid \xEF\xBF\xBD\n\n"
            "\nsuccesses:\n    tests::b_talks\n    tests::z_quiet\n"
            "\nfailures:\n"
            "\n---- tests::y_fails stdout ----\nthread 'tests::y_fails' failed\n\n"
            "\nfailures:\n    tests::c_silent\n    tests::y_fails\n"
            "\nfailures (time limit exceeded):\n"
            "\nfailures (time limit exceeded):\n    tests::slow\n"
            "\ntest result: FAILED. 2 passed; 3 failed; 1 ignored; 0 measured; 4 filtered out; finished in "
            "1.24s\n\n");
}

// The passing case did print something, yet neither its output nor its name appears. 4 ms rounds
// to 0.00 at two decimals, just as 1'236 ms gave 1.24 above.
TEST(PrettyReport, PassingRunWithoutShowOutputIsTheSummaryAlone) {
  ConsoleState state;
  state.passed = 5;
  state.successes = {completed(named("tests::a"), Outcome::Ok, "ignored output\n")};
  state.duration = 4ms;
  EXPECT_EQ(
      Fixture{}.run([&](auto& f) { f.run_finished(state); }),
      "\ntest result: ok. 5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
}

// Output larger than what the report holds back goes to the file in pieces;
// it must arrive whole, in order, between its heading and the names, with
// invalid bytes replaced where they stand.
TEST(PrettyReport, OutputLargerThanThePendingLimitArrivesWholeAndInOrder) {
  std::string output;
  for (std::size_t line = 0; output.size() < 3 * check_harness::Output::kPendingLimit; ++line)
    output += "line " + std::to_string(line) + (line % 5000 == 4999 ? " bad \xC3(\n" : "\n");
  std::string shown = output;
  // Replaces just the \xC3 and keeps the "(". The search resumes at the replacement, whose bytes
  // EF BF BD hold no \xC3, so the loop moves on and ends.
  for (std::size_t at = shown.find("\xC3("); at != std::string::npos; at = shown.find("\xC3(", at))
    shown.replace(at, 1, "\xEF\xBF\xBD");

  ConsoleState state;
  state.total = 1;
  state.failed = 1;
  state.failures = {completed(named("tests::loud"), Outcome::Failed, output)};
  EXPECT_EQ(
      Fixture{}.run([&](auto& f) { f.run_finished(state); }),
      "\nfailures:\n\n---- tests::loud stdout ----\n" + shown +
          "\n\nfailures:\n    tests::loud\n"
          "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
          "0.00s\n\n");
}

}  // namespace
