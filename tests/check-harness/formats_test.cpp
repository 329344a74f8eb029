// The terse, JSON and JUnit reports and the log file, driven with synthetic
// events and compared as whole outputs.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "json_records.hpp"
#include "report/colour.hpp"
#include "report/events.hpp"
#include "report/formatters.hpp"
#include "report/output.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace check_harness {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test_support::lines_of;
using test_support::parse_records;
using test_support::read_file;
using test_support::xml_problems;

// An Output over a temporary file, read back whole.
class Sink {
 public:
  // Relies on the member order below: the folder must exist before the file is opened in it, and
  // the descriptor before Output takes it.
  Sink()
      : fd_(::open((dir_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        out_(fd_) {}
  ~Sink() { ::close(fd_); }
  Output& out() { return out_; }
  // Flushes what Output still holds and then reads the file by its path, through a separate open.
  // The write position is untouched, so a test may ask for the text more than once.
  std::string text() {
    out_.flush();
    return read_file(dir_.path() / "out");
  }

 private:
  // First member, so it is created first and destroyed last, after the file in it has been closed.
  test_support::TempDir dir_;
  int fd_;
  Output out_;
};

// Case descriptors with names that live as long as the test.
class Cases {
 public:
  const CheckCase& add(std::string name, bool ignore = false, const char* ignore_message = nullptr) {
    names_.push_back(std::move(name));
    CheckCase desc;
    // Points into the string just stored, so the name has to be in names_ before the descriptor is
    // filled in.
    desc.name = names_.back().c_str();
    desc.ignore = ignore;
    desc.ignore_message = ignore_message;
    desc.source_path = "crates/demo/src/lib.cpp";
    // The count is taken before this descriptor is added, so it is the number of earlier cases.
    desc.start_line = 10 + descs_.size();
    desc.start_col = 5;
    desc.end_line = 10 + descs_.size();
    desc.end_col = 5 + names_.back().size();
    descs_.push_back(desc);
    // The reference stays valid when more cases are added, so tests can hold on to it.
    return descs_.back();
  }

 private:
  // A deque leaves its elements in place when it grows at the end. A vector would move them, and a
  // short string that keeps its characters inside the object would leave the descriptor's name
  // pointer dangling.
  std::deque<std::string> names_;
  std::deque<CheckCase> descs_;
};

// Output is what the case printed, message what it returned as its reason; they land in different
// fields of the reports, so tests must not swap them. A time of nullopt means not measured, which
// differs from a measured 0ns: JSON writes exec_time only for the latter.
CompletedCase completed(const CheckCase& desc, Outcome outcome, std::string output = {},
                        std::optional<std::chrono::nanoseconds> time = std::nullopt,
                        std::string message = {}) {
  return CompletedCase{desc, CaseResult{outcome, std::move(message)}, time, std::move(output)};
}

// Feeds a run to a formatter the way the run loop does, counting results.
class RunFeed {
 public:
  // Sends run_started at once, so the formatter's options must be settled before a feed is made.
  // The total is only announced; nothing checks that as many results follow. The formatter is held
  // by reference and has to outlive the feed.
  RunFeed(Formatter& formatter, std::size_t total, std::optional<std::uint64_t> seed = std::nullopt)
      : formatter_(formatter) {
    state_.total = total;
    formatter_.run_started(total, seed);
  }

  // The state is updated before case_finished, so the counts a formatter receives already include
  // the case being reported. Start and finish of each case follow each other directly; cases never
  // overlap here.
  void result(const CompletedCase& done) {
    formatter_.case_started(done.desc);
    switch (done.result.outcome) {
      // A benchmark result counts as a pass, and the measured count is left at its default.
      case Outcome::Ok:
      case Outcome::Bench:
        ++state_.passed;
        state_.successes.push_back(done);
        break;
      case Outcome::Failed:
      case Outcome::FailedWithMessage:
        ++state_.failed;
        state_.failures.push_back(done);
        break;
      // Raises the same failed count as other failures but goes to its own list. A summary can
      // therefore say "2 failed" while the failure list names one case, as the terse progress test
      // expects.
      case Outcome::TimedOut:
        ++state_.failed;
        state_.time_failures.push_back(done);
        break;
      // Keeps only the descriptor, as an ignored case has no output or time to show later.
      case Outcome::Ignored:
        ++state_.ignored;
        state_.ignored_cases.push_back(done.desc);
        break;
    }
    formatter_.case_finished(done, state_);
  }

  // Sets what is known only at the end of a run, then sends the last event. It must be called
  // once, after all results.
  void finish(std::chrono::nanoseconds duration = 0ns, std::size_t filtered_out = 0) {
    state_.duration = duration;
    state_.filtered_out = filtered_out;
    formatter_.run_finished(state_);
  }

 private:
  Formatter& formatter_;
  ConsoleState state_;
};

// Tests change options, palette or failure_fields first and call make() afterwards. The setup has
// to outlive the formatter, which writes to its sink; declaring it first in a test ensures that.
struct FormatterSetup {
  Sink sink;
  RunOptions options;
  Palette palette = Palette::plain();
  bool failure_fields = false;

  // Takes the factory as a plain function pointer, so one helper serves each report format.
  // Multithreaded is the default, unlike in the default report's fixture.
  std::unique_ptr<Formatter> make(std::unique_ptr<Formatter> (*factory)(const FormatterContext&),
                                  bool multithreaded = true) {
    return factory(FormatterContext{sink.out(), options, palette, multithreaded, failure_fields});
  }
};

// ---------------------------------------------------------------------------
// terse

TEST(TerseReport, OneFailureAmongFive) {
  // The failing third case ends the line of dots with a count of the cases before it, 2/5, and
  // takes a line of its own. The two passes after it start a new line of dots, which is closed
  // without a count when the run ends.
  FormatterSetup setup;
  auto terse = setup.make(make_terse_formatter);
  Cases cases;
  RunFeed run(*terse, 5);
  run.result(completed(cases.add("tests::alpha"), Outcome::Ok));
  run.result(completed(cases.add("tests::beta"), Outcome::Ok));
  run.result(completed(cases.add("tests::gamma"), Outcome::Failed, "boom\n"));
  run.result(completed(cases.add("tests::delta"), Outcome::Ok));
  run.result(completed(cases.add("tests::epsilon"), Outcome::Ok));
  run.finish(1230ms);
  EXPECT_EQ(
      setup.sink.text(),
      "\nrunning 5 tests\n"
      ".. 2/5\n"
      "tests::gamma --- FAILED\n"
      "..\n"
      "failures:\n"
      "\n"
      "---- tests::gamma stdout ----\n"
      "boom\n"
      "\n"
      "\n"
      "failures:\n"
      "    tests::gamma\n"
      "\n"
      "test result: FAILED. 4 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n"
      "\n");
}

// Five dots do not fill a line and nothing fails, so no count is due. The seed appears in the
// heading only.
TEST(TerseReport, AllPassingIsOneLineOfDotsWithoutCount) {
  FormatterSetup setup;
  auto terse = setup.make(make_terse_formatter);
  Cases cases;
  RunFeed run(*terse, 5, 42);
  for (const char* name : {"tests::a", "tests::b", "tests::c", "tests::d", "tests::e"}) {
    run.result(completed(cases.add(name), Outcome::Ok));
  }
  run.finish();
  EXPECT_EQ(
      setup.sink.text(),
      "\nrunning 5 tests (shuffle seed: 42)\n"
      ".....\n"
      "test result: ok. 5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
}

// Cases 0 to 86 give 87 dots, which fill a line and bring the count 87/95. Case 87 then fails at
// the start of a line, so no count precedes it. Cases 88 to 90 give three dots, and case 91 runs
// out of time with 91 cases before it. Of 95 cases 92 pass, 2 fail and 1 is ignored.
TEST(TerseReport, ProgressCountsAfterFullLinesAndBeforeFailures) {
  FormatterSetup setup;
  auto terse = setup.make(make_terse_formatter);
  Cases cases;
  RunFeed run(*terse, 95);
  // Pads to three digits, so 87 becomes tests::c087. The padding length is unsigned and would wrap
  // for an index of 1000 or more.
  auto name = [](int index) {
    std::string digits = std::to_string(index);
    return "tests::c" + std::string(3 - digits.size(), '0') + digits;
  };
  for (int index = 0; index < 95; ++index) {
    Outcome outcome = Outcome::Ok;
    if (index == 87)
      outcome = Outcome::Failed;  // right after a full line: no count first
    if (index == 91)
      outcome = Outcome::TimedOut;  // after three dots: count without itself
    if (index == 92)
      outcome = Outcome::Ignored;
    // The ignore flag is set for just the case reported as ignored, so descriptor and outcome
    // agree.
    run.result(completed(cases.add(name(index), outcome == Outcome::Ignored), outcome));
  }
  run.finish();
  EXPECT_EQ(
      setup.sink.text(),
      "\nrunning 95 tests\n" + std::string(87, '.') + " 87/95\n" +
          "tests::c087 --- FAILED\n"
          "... 91/95\n"
          "tests::c091 --- FAILED\n"
          "i..\n"
          // Time-limit failures are counted, not listed.
          "failures:\n"
          "\n"
          "failures:\n"
          "    tests::c087\n"
          "\n"
          "test result: FAILED. 92 passed; 2 failed; 1 ignored; 0 measured; 0 filtered out; finished in "
          "0.00s\n\n");
}

TEST(TerseReport, ColoursResultCharactersFromTheTerminalDescription) {
  FormatterSetup setup;
  // The terminal is named here rather than taken from TERM, so the test does not depend on the
  // environment.
  setup.palette = Palette::from_terminal("xterm-256color");
  ASSERT_TRUE(setup.palette.enabled()) << "no terminfo entry for xterm-256color";
  auto terse = setup.make(make_terse_formatter);
  Cases cases;
  // The third case fails after two characters, so the count 2/3 appears in the middle of the
  // coloured output and must itself stay uncoloured. Its message "why" is expected nowhere: the
  // terse report gives only the name.
  RunFeed run(*terse, 3);
  run.result(completed(cases.add("tests::a"), Outcome::Ok));
  run.result(completed(cases.add("tests::b", true), Outcome::Ignored));
  run.result(completed(cases.add("tests::c"), Outcome::FailedWithMessage, "", std::nullopt, "why"));
  run.finish();
  // These bytes are written out rather than asked of the palette, so the test also checks what was
  // read from the description. Each character is followed by its own reset, and so is the word
  // FAILED.
  const std::string green = "\x1b[32m", yellow = "\x1b[33m", red = "\x1b[31m", reset = "\x1b(B\x1b[m";
  EXPECT_EQ(setup.sink.text(), "\nrunning 3 tests\n" + green + "." + reset + yellow + "i" + reset +
                                   " 2/3\ntests::c --- " + red + "FAILED" + reset +
                                   "\n\nfailures:\n\nfailures:\n    tests::c\n\ntest result: " + red +
                                   "FAILED" + reset +
                                   ". 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out; finished in "
                                   "0.00s\n\n");
}

// Unlike the default listing there is no blank line and no count at the end, so discovery_finished
// must write nothing.
TEST(TerseReport, ListingIsTheNameLinesOnly) {
  FormatterSetup setup;
  auto terse = setup.make(make_terse_formatter);
  Cases cases;
  terse->discovery_started();
  terse->case_discovered(cases.add("tests::a"));
  terse->case_discovered(cases.add("tests::b"));
  terse->discovery_finished(2, 0, 0);
  EXPECT_EQ(setup.sink.text(), "tests::a: test\ntests::b: test\n");
}

// ---------------------------------------------------------------------------
// JSON

TEST(JsonReport, RunRecordsAsWrittenAndParseable) {
  FormatterSetup setup;
  auto json = setup.make(make_json_formatter);
  Cases cases;
  // The seed is larger than 2^53, beyond which a double no longer holds each integer, so it would
  // come out changed if it passed through one.
  RunFeed run(*json, 7, 1234567890123456789u);
  // Times are written in seconds as plain decimals without trailing zeros: 12 ms is 0.012, and 10
  // us must be 0.00001 rather than 1e-05.
  run.result(completed(cases.add("tests::fast"), Outcome::Ok, "", 12ms));
  run.result(completed(cases.add("tests::quiet_output"), Outcome::Ok, "not shown\n", 10us));
  run.result(completed(cases.add("tests::\"odd\\name\""), Outcome::Failed,
                       "line 1\n\tbell\x07 del\x7f bad\xff\xfe end \"q\" \\ \xc3\xa9\n", 0ns));
  // The returned reason goes into "message", and with no measured time the record has no exec_time
  // at all.
  run.result(
      completed(cases.add("tests::msg"), Outcome::FailedWithMessage, "", std::nullopt, "it \"broke\"\n"));
  run.result(completed(cases.add("tests::slow"), Outcome::TimedOut, "", 1500ms));
  run.result(completed(cases.add("tests::skip", true, "needs a \"board\""), Outcome::Ignored));
  run.result(completed(cases.add("tests::skip_plain", true), Outcome::Ignored));
  // Two passes, three failures including the one that ran out of time, and two ignored cases; 2001
  // ms becomes 2.001.
  run.finish(2001ms, 3);
  const std::string text = setup.sink.text();
  // Comparing the raw text also fixes the order of the members and the spacing, which a parser
  // would not notice.
  EXPECT_EQ(text,
            R"({ "type": "suite", "event": "started", "test_count": 7, "shuffle_seed": 1234567890123456789 }
{ "type": "test", "event": "started", "name": "tests::fast" }
{ "type": "test", "name": "tests::fast", "event": "ok", "exec_time": 0.012 }
{ "type": "test", "event": "started", "name": "tests::quiet_output" }
{ "type": "test", "name": "tests::quiet_output", "event": "ok", "exec_time": 0.00001 }
{ "type": "test", "event": "started", "name": "tests::\"odd\\name\"" }
{ "type": "test", "name": "tests::\"odd\\name\"", "event": "failed", "exec_time": 0, "stdout": "line 1\n\tbell\u0007 del\u007f bad)"
            "\xef\xbf\xbd\xef\xbf\xbd"
            R"( end \"q\" \\ )"
            "\xc3\xa9"
            R"(\n" }
{ "type": "test", "event": "started", "name": "tests::msg" }
{ "type": "test", "name": "tests::msg", "event": "failed", "message": "it \"broke\"\n" }
{ "type": "test", "event": "started", "name": "tests::slow" }
{ "type": "test", "name": "tests::slow", "event": "failed", "exec_time": 1.5, "reason": "time limit exceeded" }
{ "type": "test", "event": "started", "name": "tests::skip" }
{ "type": "test", "name": "tests::skip", "event": "ignored", "message": "needs a \"board\"" }
{ "type": "test", "event": "started", "name": "tests::skip_plain" }
{ "type": "test", "name": "tests::skip_plain", "event": "ignored" }
{ "type": "suite", "event": "failed", "passed": 2, "failed": 3, "ignored": 2, "measured": 0, "filtered_out": 3, "exec_time": 2.001 }
)");
  const auto records = parse_records(text);
  // One opening record, two for each of the seven cases and one closing record make 16. The result
  // of the third case is therefore at index 6.
  ASSERT_EQ(records.size(), 16u);
  EXPECT_EQ(records[6]["name"], "tests::\"odd\\name\"");
  EXPECT_EQ(records[6]["stdout"],
            "line 1\n\tbell\x07 del\x7f bad\xef\xbf\xbd\xef\xbf\xbd end \"q\" \\ \xc3\xa9\n");
  // Read back as a 64-bit integer, since a comparison through a double could accept a rounded
  // seed.
  EXPECT_EQ(records[0]["shuffle_seed"].get<std::uint64_t>(), 1234567890123456789u);
}

TEST(JsonReport, FailureListComesLastOnFailedRecordsAndEscapesLikeTheRest) {
  FormatterSetup setup;
  // Has to be set before make(), which passes it on to the formatter.
  setup.failure_fields = true;
  auto json = setup.make(make_json_formatter);
  Cases cases;
  RunFeed run(*json, 4);
  // The message "a" is given with outcome Failed and must not appear: the expected record has no
  // "message" of its own, which only FailedWithMessage brings.
  CompletedCase checked = completed(cases.add("tests::checked"), Outcome::Failed, "report\n", 1ms, "a");
  // Three shapes of failure. With a position, the file, line, column and both lists are written,
  // even when the lists are empty, as for "no operands". Without a position, as for "thrown", the
  // message stands alone. The texts hold quotes, a backslash, a tab and an invalid byte to show
  // that nested strings are escaped as well.
  checked.result.failures = {
      {"bad\xff \"q\"\n\x01",
       SourcePosition{"src/\xc3\xa9.cpp", 12, 7},
       {"context: row\t1", "x := 2"},
       {"a \\ b", "\"s\""}},
      {"thrown"},
      {"no operands", SourcePosition{"src/b.cpp", 3, 1}},
  };
  run.result(checked);
  CompletedCase returned = completed(cases.add("tests::returned"), Outcome::FailedWithMessage, "", {}, "m");
  returned.result.failures = {{"m"}};
  run.result(returned);
  run.result(completed(cases.add("tests::slow"), Outcome::TimedOut));
  run.result(completed(cases.add("tests::fine"), Outcome::Ok));
  run.finish(1ms);
  const std::string text = setup.sink.text();
  const std::vector<std::string> lines = lines_of(text);
  // One opening record, two for each of the four cases and one closing record. The results are at
  // the even indices 2, 4, 6 and 8. Asserted, because the checks below index into the lines.
  ASSERT_EQ(lines.size(), 10u) << text;
  EXPECT_EQ(lines[2],
            R"({ "type": "test", "name": "tests::checked", "event": "failed", "exec_time": 0.001, "stdout": )"
            R"("report\n", "failures": [{ "message": "bad)"
            "\xef\xbf\xbd"
            R"( \"q\"\n\u0001", "file": "src/)"
            "\xc3\xa9"
            R"(.cpp", "line": 12, "column": 7, "context": ["context: row\t1", "x := 2"], "expressions": )"
            R"(["a \\ b", "\"s\""] }, { "message": "thrown" }, { "message": "no operands", "file": )"
            R"("src/b.cpp", "line": 3, "column": 1, "context": [], "expressions": [] }] })");
  EXPECT_EQ(lines[4],
            R"({ "type": "test", "name": "tests::returned", "event": "failed", "message": "m", "failures": )"
            R"([{ "message": "m" }] })");
  // A time limit is no failure of the case's own: the list is there, empty.
  EXPECT_EQ(lines[6],
            R"({ "type": "test", "name": "tests::slow", "event": "failed", "reason": "time limit exceeded", )"
            R"("failures": [] })");
  // A passing case has no "failures" member even with the fields turned on.
  EXPECT_EQ(lines[8], R"({ "type": "test", "name": "tests::fine", "event": "ok" })");
  const auto records = parse_records(text);
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records[2]["failures"][0]["message"], "bad\xef\xbf\xbd \"q\"\n\x01");
  EXPECT_EQ(records[2]["failures"][0]["expressions"][0], "a \\ b");
}

// Both cases pass; the one that printed nothing gets no "stdout" member, rather than one with an
// empty string.
TEST(JsonReport, ShowOutputAddsStdoutOnlyToPassesThatPrinted) {
  FormatterSetup setup;
  setup.options.show_output = true;
  auto json = setup.make(make_json_formatter);
  Cases cases;
  RunFeed run(*json, 2);
  run.result(completed(cases.add("tests::printing"), Outcome::Ok, "hello\n"));
  run.result(completed(cases.add("tests::silent"), Outcome::Ok));
  run.finish(10us);
  EXPECT_EQ(setup.sink.text(),
            R"({ "type": "suite", "event": "started", "test_count": 2 }
{ "type": "test", "event": "started", "name": "tests::printing" }
{ "type": "test", "name": "tests::printing", "event": "ok", "stdout": "hello\n" }
{ "type": "test", "event": "started", "name": "tests::silent" }
{ "type": "test", "name": "tests::silent", "event": "ok" }
{ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 0.00001 }
)");
  EXPECT_EQ(parse_records(setup.sink.text()).size(), 6u);
}

// The warning is a record of its own, sent here without a run around it, and its name is escaped
// like any other.
TEST(JsonReport, TimeoutWarningRecord) {
  FormatterSetup setup;
  auto json = setup.make(make_json_formatter);
  Cases cases;
  json->case_timed_out(cases.add("tests::\"slow\""));
  EXPECT_EQ(setup.sink.text(), R"({ "type": "test", "event": "timeout", "name": "tests::\"slow\"" })"
                               "\n");
}

// The last call gives tests, benchmarks and ignored, and the report adds the first two for
// "total". The first case has a null ignore message, which must be written as an empty string and
// not as null.
TEST(JsonReport, ListingRecords) {
  FormatterSetup setup;
  auto json = setup.make(make_json_formatter);
  Cases cases;
  json->discovery_started();
  json->case_discovered(cases.add("tests::first"));
  json->case_discovered(cases.add("tests::second", true, "slow \"one\""));
  json->discovery_finished(2, 0, 1);
  const std::string text = setup.sink.text();
  EXPECT_EQ(text,
            R"({ "type": "suite", "event": "discovery" }
{ "type": "test", "event": "discovered", "name": "tests::first", "ignore": false, "ignore_message": "", "source_path": "crates/demo/src/lib.cpp", "start_line": 10, "start_col": 5, "end_line": 10, "end_col": 17 }
{ "type": "test", "event": "discovered", "name": "tests::second", "ignore": true, "ignore_message": "slow \"one\"", "source_path": "crates/demo/src/lib.cpp", "start_line": 11, "start_col": 5, "end_line": 11, "end_col": 18 }
{ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, "total": 2, "ignored": 1 }
)");
  EXPECT_EQ(parse_records(text).size(), 4u);
}

// ---------------------------------------------------------------------------
// JUnit

TEST(JunitReport, PassingCasesAreSelfClosingOnOneLine) {
  // show_output is off, so the first case's text is left out and its element stays self-closing.
  // Without a measured time the attribute is "0". The ignored case has no element and shows only
  // in skipped="1", although it is included in tests="3". The last "::" divides the name into
  // classname and name.
  FormatterSetup setup;
  auto junit = setup.make(make_junit_formatter);
  Cases cases;
  RunFeed run(*junit, 3);
  run.result(completed(cases.add("tests::first"), Outcome::Ok, "printed but not shown\n"));
  run.result(completed(cases.add("tests::second"), Outcome::Ok, "", 12ms));
  run.result(completed(cases.add("tests::skipped", true), Outcome::Ignored));
  run.finish(5ms);
  const std::string text = setup.sink.text();
  EXPECT_EQ(
      text,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="1" >)"
      R"(<testcase classname="tests" name="first" time="0"/>)"
      R"(<testcase classname="tests" name="second" time="0.012"/>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  EXPECT_EQ(xml_problems(text), "");
}

// The three failures include the case that ran out of time, which is told apart by type="timeout".
// The duration passed to finish() appears nowhere in the output.
TEST(JunitReport, FailuresAndOutputStayWellFormed) {
  FormatterSetup setup;
  setup.options.show_output = true;
  auto junit = setup.make(make_junit_formatter);
  Cases cases;
  RunFeed run(*junit, 5);
  run.result(completed(cases.add("tests::shown"), Outcome::Ok, "hello\n"));
  // "]]>" would close a CDATA section early, so it is divided between two sections, as is "<?".
  // Line breaks are written as &#xA; between sections, which keeps the document on one line. \x01,
  // \x1b and the invalid \xff each become U+FFFD, because XML 1.0 allows no such control
  // characters. The name has two separators, so its classname is tests::nested.
  run.result(completed(cases.add("tests::nested::broken"), Outcome::Failed,
                       "a ]]> b <?pi?> \"q\" 'a' \\x\x01\x1b[0m\xff\n\nend"));
  // This text goes into an attribute, where CDATA is not possible, so the special characters and
  // the line break are written as entities. 250 ms becomes 0.25.
  run.result(completed(cases.add("tests::message"), Outcome::FailedWithMessage, "", 250ms,
                       "left <\"1\"> & 'right'\nsecond line"));
  // The text ends in a line break, so an empty CDATA section follows the &#xA;.
  run.result(completed(cases.add("tests::slow"), Outcome::TimedOut, "tick\n", 2s));
  run.result(completed(cases.add("tests::later", true, "not yet"), Outcome::Ignored));
  run.finish(3s);
  const std::string text = setup.sink.text();
  EXPECT_EQ(
      text,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="3" tests="5" skipped="1" >)"
      R"(<testcase classname="tests" name="shown" time="0"><system-out><![CDATA[hello]]>&#xA;<![CDATA[]]></system-out></testcase>)"
      R"(<testcase classname="tests::nested" name="broken" time="0"><failure type="assert"/><system-out>)"
      R"(<![CDATA[a ]]]]><![CDATA[> b <]]><![CDATA[?pi?> "q" 'a' \x)"
      "\xef\xbf\xbd\xef\xbf\xbd[0m\xef\xbf\xbd"
      R"(]]>&#xA;&#xA;<![CDATA[end]]></system-out></testcase>)"
      R"(<testcase classname="tests" name="message" time="0.25"><failure message="left &lt;&quot;1&quot;&gt; &amp; &apos;right&apos;&#xA;second line" type="assert"/></testcase>)"
      R"(<testcase classname="tests" name="slow" time="2"><failure type="timeout"/><system-out><![CDATA[tick]]>&#xA;<![CDATA[]]></system-out></testcase>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  // The first line break is the last byte, which proves that none from the cases' texts got
  // through.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(xml_problems(text), "");
}

// Listing produces no XML: the bytes are the same as the default report's for one test.
TEST(JunitReport, ListingIsTheDefaultListing) {
  FormatterSetup setup;
  auto junit = setup.make(make_junit_formatter);
  Cases cases;
  junit->discovery_started();
  junit->case_discovered(cases.add("tests::a"));
  junit->discovery_finished(1, 0, 0);
  EXPECT_EQ(setup.sink.text(), "tests::a: test\n\n1 test, 0 benchmarks\n");
}

// ---------------------------------------------------------------------------
// log file

TEST(LogFile, OneLinePerResultWithMeasuredTimes) {
  test_support::TempDir dir;
  // The file exists with content beforehand, to show that a new log replaces it instead of adding
  // to it.
  const auto path = dir.write("run.log", "old content that must go\n");
  Cases cases;
  {
    auto log = make_log_file(path.string());
    // Read before any event is sent, so it is the creation itself that empties the file and not
    // the first write.
    EXPECT_EQ(read_file(path), "") << "truncated at creation";
    // Neither run_started nor run_finished leaves a line: seven results give exactly seven lines.
    RunFeed run(*log, 7);
    run.result(completed(cases.add("tests::a"), Outcome::Ok, "", 12ms));
    run.result(completed(cases.add("tests::b"), Outcome::Ok));
    // 1'234'567 us rounds up to 1.235. What the case printed is left out, while a returned
    // message, as in the next case, is placed before the name.
    run.result(completed(cases.add("tests::c"), Outcome::Failed, "output is not logged\n", 1234567us));
    run.result(completed(cases.add("tests::d"), Outcome::FailedWithMessage, "", std::nullopt, "bad value"));
    run.result(completed(cases.add("tests::e", true), Outcome::Ignored));
    run.result(completed(cases.add("tests::f", true, "later"), Outcome::Ignored));
    run.result(completed(cases.add("tests::g"), Outcome::TimedOut, "", 150ms));
    run.finish(2s);
  }
  EXPECT_EQ(read_file(path),
            "ok tests::a <0.012s>\n"
            "ok tests::b\n"
            "failed tests::c <1.235s>\n"
            "failed: bad value tests::d\n"
            "ignored tests::e\n"
            "ignored: later tests::f\n"
            "failed (time limit exceeded) tests::g <0.150s>\n");
}

// The file does not exist yet and has to be created. Lines begin with "test " and do not end in ":
// test" as on the console, and no count follows.
TEST(LogFile, ListingWritesTestLines) {
  test_support::TempDir dir;
  const auto path = dir.path() / "list.log";
  Cases cases;
  {
    // The inner block destroys the log before the file is read, so the comparison sees all it
    // wrote.
    auto log = make_log_file(path.string());
    log->discovery_started();
    log->case_discovered(cases.add("tests::a"));
    log->case_discovered(cases.add("tests::b"));
    log->discovery_finished(2, 0, 0);
  }
  EXPECT_EQ(read_file(path), "test tests::a\ntest tests::b\n");
}

TEST(LogFile, CreationAndWriteFailuresAreOutputErrors) {
  test_support::TempDir dir;
  EXPECT_THROW(make_log_file("/dev/null/run.log"), OutputError);  // its folder is a file
  EXPECT_THROW(make_log_file(dir.path().string()), OutputError);  // a directory
  // The full device accepts the open and refuses every write.
  auto log = make_log_file("/dev/full");
  Cases cases;
  // The error has to come from case_finished itself, so each line must reach the device during the
  // call. If the log held it back until it was destroyed, nothing would be thrown here.
  EXPECT_THROW(log->case_finished(completed(cases.add("tests::a"), Outcome::Ok), ConsoleState{}),
               OutputError);
}

}  // namespace
}  // namespace check_harness
