// Capture as a case author meets it: C stdio and iostreams from the case
// thread and from every kind of thread it starts land in the case's buffer in
// the order written; a helper thread that dies takes the case's output down
// with it; and standard output carries nothing but the report, which jq
// reads whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "executables.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::kCaptureFixture;
using test_support::lines_of;
using test_support::ProcessResult;

// A macro supplies this path at compile time, and the file does not build without it.
const std::string kJq = VORN_JQ_PATH;

// Each test starts the fixture through here. The arguments arrive without a program name:
// {"--exact", "x"} becomes {kCaptureFixture, "--exact", "x"}. The entries of `env` are added to
// the hermetic environment, which is how the dying tests pass FIXTURE_SET.
ProcessResult run_fixture(std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> env = {}) {
  args.insert(args.begin(), kCaptureFixture);
  // emplace keeps an entry that is already there, so a caller can override this default. The JSON
  // tests need it, since -Zunstable-options is refused without it.
  env.emplace("VORN_CHECK_UNSTABLE", "1");
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

// Runs jq with `filter` over `stream`; jq fails on anything that is not JSON.
ProcessResult through_jq(const std::string& stream, const std::string& filter) {
  // With -c each result takes exactly one line, which lines_of and the literal comparisons below
  // depend on. jq applies the filter to each JSON value of the stream in turn, so the events need
  // no enclosing array.
  test_support::ProcessOptions options;
  options.stdin_text = stream;
  return test_support::run_process({kJq, "-c", filter}, options);
}

// Check positions move with the fixture's source; durations with the machine.
std::string masked(std::string text) {
  // For example, "capture_fixture.cpp:31:5" becomes "capture_fixture.cpp:{pos}", and the directory
  // in front of it stays. Expected texts must be written in this masked form.
  text = test_support::mask_duration(std::move(text));
  return std::regex_replace(text, std::regex(R"(capture_fixture\.cpp:[0-9]+:[0-9]+)"),
                            "capture_fixture.cpp:{pos}");
}

// The numbers run across C stdio and iostreams and across stdout and stderr, so text held back in
// one of their buffers would show as a number out of place. The failure report comes last because
// it goes into the same buffer. Both the plain and the JSON report are compared with this one
// text.
const std::string kMixedOutput =
    "printf 1\n"
    "cout 2\n"
    "puts 3\n"
    "4\n"
    "fputs stdout 5\n"
    "fwrite stdout 6\n"
    "fprintf stderr 7\n"
    "cerr 8\n"
    "perror 9: No such file or directory\n"
    "clog 10\n"
    "fputs stderr 11\n"
    "no line end, then cout\n"
    "thread 'tests::mixes_stdio_and_streams' failed at tests/fixture/capture_fixture.cpp:{pos}:\n"
    "assertion failed: after mixing\n";

class CaptureBlackBox : public testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps googletest from running the test body, so run_fixture is not
    // reached without a fixture to start.
    if (kCaptureFixture.empty())
      GTEST_SKIP() << "the capture fixture is not built";
  }
};

TEST_F(CaptureBlackBox, StdioAndStreamsLandInTheCaseBufferInTheOrderWritten) {
  // --exact selects one of the fixture's seven default cases, hence "6 filtered out" in the
  // summary below.
  const ProcessResult result = run_fixture({"--test-threads=1", "--exact", "tests::mixes_stdio_and_streams"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(
      masked(result.out),
      "\nrunning 1 test\n"
      "test tests::mixes_stdio_and_streams ... FAILED\n"
      "\nfailures:\n"
      "\n---- tests::mixes_stdio_and_streams stdout ----\n" +
          kMixedOutput +
          "\n"
          "\nfailures:\n"
          "    tests::mixes_stdio_and_streams\n"
          "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 6 filtered out; finished in "
          "{d}\n\n");
  // The case also writes through fprintf, cerr and perror, so an empty standard error shows that
  // those were captured too.
  EXPECT_EQ(result.err, "");
}

TEST_F(CaptureBlackBox, APassingCaseShowsNothingOfWhatItPrinted) {
  // This is the case that WithCaptureOffStdioReachesTheTerminal runs with --no-capture. There its
  // lines appear, so their absence here is due to capture and not to a silent case.
  const ProcessResult result = run_fixture({"--test-threads=1", "--exact", "tests::passes_after_printing"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      masked(result.out),
      "\nrunning 1 test\n"
      "test tests::passes_after_printing ... ok\n"
      "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 6 filtered out; finished in {d}\n\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(CaptureBlackBox, ThreadsStartedInEveryWayShareTheCaseBuffer) {
  // Without --exact the argument matches as a substring and picks three of the seven cases.
  // --show-output is needed because a passing case's output is otherwise left out of the report.
  const ProcessResult result = run_fixture({"--test-threads=1", "--show-output", "prints_from"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      masked(result.out),
      "\nrunning 3 tests\n"
      "test tests::prints_from_a_jthread ... ok\n"
      "test tests::prints_from_a_std_thread ... ok\n"
      "test tests::prints_from_nested_threads ... ok\n"
      "\nsuccesses:\n"
      "\n---- tests::prints_from_a_jthread stdout ----\n"
      "case before\njthread printf\njthread cout\ncase after\n"
      "\n---- tests::prints_from_a_std_thread stdout ----\n"
      "case before\nstd::thread fprintf stderr\nstd::thread cerr\ncase after\n"
      "\n---- tests::prints_from_nested_threads stdout ----\n"
      "outer pthread\nstd::thread inside a pthread\ninnermost pthread\ncase after\n"
      "\n"
      "\nsuccesses:\n"
      "    tests::prints_from_a_jthread\n"
      "    tests::prints_from_a_std_thread\n"
      "    tests::prints_from_nested_threads\n"
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out; finished in {d}\n\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(CaptureBlackBox, TheJsonStreamIsWholeForJqWhateverTheCasesPrint) {
  // No filter is given, so all seven default cases run, two at a time. The one that fails by
  // design makes the status 101.
  const ProcessResult result =
      run_fixture({"-Zunstable-options", "--format", "json", "--show-output", "--test-threads=2"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err, "");

  const ProcessResult events =
      through_jq(result.out, R"(select(.type == "test" and .event != "started") | [.name, .event])");
  // jq stops with a non-zero status at text that is not JSON, so a stray line printed by a case
  // would end the test here.
  ASSERT_EQ(events.status, 0) << events.err << result.out;
  std::vector<std::string> outcomes = lines_of(events.out);
  // With two test threads the cases may finish in any order, so the outcomes are sorted before
  // they are compared.
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          R"(["tests::many_threads_print_a","ok"])",
                          R"(["tests::many_threads_print_b","ok"])",
                          R"(["tests::mixes_stdio_and_streams","failed"])",
                          R"(["tests::passes_after_printing","ok"])",
                          R"(["tests::prints_from_a_jthread","ok"])",
                          R"(["tests::prints_from_a_std_thread","ok"])",
                          R"(["tests::prints_from_nested_threads","ok"])",
                      }));

  const ProcessResult mixed = through_jq(
      result.out, R"(select(.name == "tests::mixes_stdio_and_streams" and .event == "failed") | .stdout)");
  ASSERT_EQ(mixed.status, 0) << mixed.err;
  // jq prints the field as a JSON string with escaped line ends. Parsing it restores the real
  // text, and only then can it be masked and compared.
  EXPECT_EQ(masked(nlohmann::json::parse(mixed.out).get<std::string>()), kMixedOutput);

  const ProcessResult suite =
      through_jq(result.out, R"(select(.type == "suite" and .event != "started") | [.passed, .failed])");
  EXPECT_EQ(suite.out, "[6,1]\n");
}

// Two cases print 800 lines each from four threads apiece, both at once:
// every line reaches its own case, whole, and each thread's lines keep their order.
TEST_F(CaptureBlackBox, CasesPrintingAtOnceFromManyThreadsKeepTheirOwnLines) {
  const ProcessResult result = run_fixture(
      {"-Zunstable-options", "--format", "json", "--show-output", "--test-threads=2", "many_threads_print"});
  EXPECT_EQ(result.status, 0) << result.err;
  const ProcessResult outputs =
      through_jq(result.out, R"(select(.type == "test" and .event == "ok") | [.name, .stdout])");
  ASSERT_EQ(outputs.status, 0) << outputs.err;
  const std::vector<std::string> records = lines_of(outputs.out);
  // The count is asserted because the loop below would pass without checking anything if there
  // were no records.
  ASSERT_EQ(records.size(), 2u);
  for (const std::string& record : records) {
    const nlohmann::json pair = nlohmann::json::parse(record);
    const std::string name = pair[0].get<std::string>();
    // The last letter of the case name, a or b, is also the first character of each line that case
    // prints. A line that strayed into the other case's buffer is caught by this tag.
    const char tag = name.back();
    std::map<char, int> next_line;  // thread index -> the line it must print next
    for (const std::string& line : lines_of(pair[1].get<std::string>())) {
      // A line such as "a2 57" holds the tag, the thread index and the line number. The match is
      // asserted because the fixed offsets and std::stoi below rely on this shape.
      ASSERT_TRUE(std::regex_match(line, std::regex("[ab][0-3] [0-9]+"))) << name << ": " << line;
      EXPECT_EQ(line[0], tag) << name << ": " << line;
      // A thread's entry starts at 0 on first use and grows by one with each line. After "a2 56"
      // the next line of thread 2 must be "a2 57", so a lost, repeated or swapped line fails here.
      EXPECT_EQ(std::stoi(line.substr(3)), next_line[line[1]]++) << name << ": " << line;
    }
    // Four threads with 200 lines each make the 800. This also catches lines missing at a thread's
    // end, which the running comparison cannot notice.
    EXPECT_EQ(next_line, (std::map<char, int>{{'0', 200}, {'1', 200}, {'2', 200}, {'3', 200}})) << name;
  }
}

// A helper thread that no case boundary can catch ends the process: first the
// case's output so far, then the report naming the thread by the case that
// started it, then SIGABRT. With a machine-readable report the output goes to
// standard error, so that standard output stays readable.
struct DyingHelper {
  const char* name;
  std::string captured;
  // Held in masked form, unlike `captured`, which is compared with standard output as it stands.
  std::string report;
};

const DyingHelper kDyingHelpers[] = {
    {"tests::check_fails_on_a_std_thread", "case output\nmore case output\nhelper output\n",
     "thread 'tests::check_fails_on_a_std_thread' failed at tests/fixture/capture_fixture.cpp:{pos}:\n"
     "assertion `left == right` failed\n  left: 1\n right: 2\n"},
    {"tests::exception_escapes_a_pthread", "case output\npthread output\n",
     "thread 'tests::exception_escapes_a_pthread' failed with an uncaught exception of type "
     "std::runtime_error:\nescaped from a "
     "pthread\n"},
};

TEST_F(CaptureBlackBox, AHelperThreadThatDiesShowsTheCaseOutputThenItsReport) {
  for (const DyingHelper& helper : kDyingHelpers) {
    for (const std::string threads : {"--test-threads=1", "--test-threads=2"}) {
      // These cases are not among the seven of the default set, so the variable is needed to
      // select them.
      const ProcessResult result = run_fixture({threads, "--exact", helper.name}, {{"FIXTURE_SET", "dying"}});
      EXPECT_EQ(result.signal, SIGABRT) << helper.name << threads;
      // A serial run writes the case's name before running it, so the line stands there without a
      // result when the process dies. With two threads no such line has been written yet.
      const std::string started = threads.ends_with("=1") ? "test " + std::string(helper.name) + " ... " : "";
      EXPECT_EQ(result.out, "\nrunning 1 test\n" + started + helper.captured) << helper.name << threads;
      EXPECT_EQ(masked(result.err), helper.report) << helper.name << threads;
    }
  }
}

TEST_F(CaptureBlackBox, AHelperThreadThatDiesLeavesTheJsonStreamReadable) {
  for (const DyingHelper& helper : kDyingHelpers) {
    const ProcessResult result = run_fixture(
        {"-Zunstable-options", "--format", "json", "--exact", helper.name}, {{"FIXTURE_SET", "dying"}});
    EXPECT_EQ(result.signal, SIGABRT) << helper.name;
    const ProcessResult events = through_jq(result.out, "[.type, .event]");
    EXPECT_EQ(events.status, 0) << events.err << result.out;
    // Both streams stop after the two "started" events, since the process dies before a result or
    // a suite summary can be written.
    EXPECT_EQ(events.out, "[\"suite\",\"started\"]\n[\"test\",\"started\"]\n") << helper.name;
    EXPECT_EQ(masked(result.err), helper.captured + helper.report) << helper.name;
  }
}

TEST_F(CaptureBlackBox, WithCaptureOffStdioReachesTheTerminal) {
  const ProcessResult result =
      run_fixture({"--test-threads=1", "--no-capture", "--exact", "tests::passes_after_printing"});
  EXPECT_EQ(result.status, 0);
  // Standard output also carries the report, so the two lines are only searched for. Standard
  // error holds nothing but the case's own text and is compared whole.
  EXPECT_NE(result.out.find("printf on a passing case\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("cout on a passing case\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "fprintf stderr on a passing case\nperror on a passing case: Permission denied\n");
}

}  // namespace
