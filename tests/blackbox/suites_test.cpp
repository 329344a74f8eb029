// A suite of real shape, run as its users run it: rows of tables, fixtures,
// display names and tags, and a benchmark, on the ready main.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "executables.hpp"
#include "json_records.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::kSuiteFixture;
using test_support::ProcessResult;
using Env = std::map<std::string, std::optional<std::string>>;

// Goes with every run that passes -Z unstable-options. The fail-fast test spells the variable out,
// because it needs FIXTURE_SET in the same map.
const Env kUnlocked = {{"VORN_CHECK_UNSTABLE", "1"}};
// Makes the fixture program register a set with failures in it: the cases of kAllCases plus
// rows::doubles::2, twelve in all.
const Env kFailingSet = {{"FIXTURE_SET", "failing"}};

// Every case of the default set, in the order the registry sorts them.
const std::vector<std::string> kAllCases = {
    "bench::sums_a_vector",
    "fixtures::sees_members",
    "fixtures::set_up_may_fail",
    "fixtures::tear_down_may_fail",
    "names::reads a name, with spaces & (punctuation)!",
    "names::tagged_slow",
    "rows::adds::negative",
    "rows::adds::one and one",
    "rows::adds::zero",
    "rows::doubles::0",
    "rows::doubles::1",
};

// The program's own path becomes the first argument, so callers pass only what follows it.
ProcessResult run_suite(std::vector<std::string> args, const Env& env = {}) {
  args.insert(args.begin(), kSuiteFixture);
  return test_support::run_process(args, test_support::hermetic_options(env));
}

// The names of the cases a pretty report shows with `word` as their result.
std::vector<std::string> cases_reported(const std::string& report, const std::string& word = "ok") {
  // Names here may hold spaces, commas and parentheses, so the group takes any characters up to
  // the last ` ... ` before the result. `word` goes into the pattern unescaped and must be plain
  // text such as ok or FAILED; since it varies, the expression is built on each call.
  const std::regex result_line("^test (.+) \\.\\.\\. " + word + "$", std::regex::multiline);
  std::vector<std::string> names;
  // The matches refer to `report` without copying it; each name is copied out as it is stored.
  for (auto match = std::sregex_iterator(report.begin(), report.end(), result_line);
       match != std::sregex_iterator(); ++match) {
    names.push_back((*match)[1]);
  }
  return names;
}

// Figures vary from run to run; their form does not.
std::string mask_figures(std::string text) {
  // Matches figures with one decimal and optional thousands commas: `1,234.5 ns/iter (+/- 6.7)`
  // becomes `{n} ns/iter (+/- {s})`. A change in the number of decimals would leave the text
  // unmasked and fail the comparisons.
  static const std::regex figures("[0-9][0-9,]*\\.[0-9] ns/iter \\(\\+/- [0-9][0-9,]*\\.[0-9]\\)");
  return std::regex_replace(test_support::mask_duration(std::move(text)), figures, "{n} ns/iter (+/- {s})");
}

TEST(Suites, ListingShowsEachRowAsACaseAndTheBenchmarkByItsKind) {
  const ProcessResult result = run_suite({"--list"});
  std::string expected;
  // The kind is told from the bench:: prefix, which works because the one benchmark is the only
  // case under it. A benchmark with another prefix would need this rule changed, here and in the
  // --bench test.
  for (const std::string& name : kAllCases)
    expected += name + (name.starts_with("bench::") ? ": benchmark\n" : ": test\n");
  EXPECT_EQ(result.out, expected + "\n10 tests, 1 benchmark\n");
  EXPECT_EQ(result.status, 0);
}

TEST(Suites, JsonListingNamesTheBenchmarkKind) {
  const ProcessResult result =
      run_suite({"--list", "--format", "json", "-Z", "unstable-options", "@slow", "bench"}, kUnlocked);
  const std::vector<nlohmann::json> records = test_support::parse_records(result.out);
  // Two listed cases stand between an opening record and one with the totals. The check must stop
  // the test on a mismatch, since the lines below index into the vector.
  ASSERT_EQ(records.size(), 4u) << result.out;
  // Filter words add up, and the result follows registry order rather than the order of the words:
  // `bench` was given last, yet its case is listed first.
  EXPECT_EQ(records[1]["type"], "benchmark");
  EXPECT_EQ(records[1]["name"], "bench::sums_a_vector");
  EXPECT_EQ(records[2]["type"], "test");
  EXPECT_EQ(records[3]["tests"], 1);
  EXPECT_EQ(records[3]["benchmarks"], 1);
}

TEST(Suites, WithoutBenchEveryCaseRunsAndTheBenchmarkRunsOnceAsATest) {
  // Without --bench the benchmark gets a plain `ok` and counts among the 11 passed, leaving 0
  // measured.
  const ProcessResult result = run_suite({"--test-threads", "1"});
  std::string expected = "\nrunning 11 tests\n";
  for (const std::string& name : kAllCases)
    expected += "test " + name + " ... ok\n";
  expected +=
      "\ntest result: ok. 11 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}\n\n";
  EXPECT_EQ(test_support::mask_duration(result.out), expected);
  EXPECT_EQ(result.status, 0);
}

// Command-line words and the names they must select, in the order the report shows them; an empty
// `run` means that nothing is selected.
struct Selecting {
  std::vector<std::string> args;
  std::vector<std::string> run;
};

class SuiteSelection : public testing::TestWithParam<Selecting> {};

TEST_P(SuiteSelection, FiltersMatchRowsAndDisplayNamesAndAtWordsMatchTags) {
  // With one thread the result lines come in registry order, so the names can be compared without
  // sorting. A selection that is empty must still exit with 0.
  std::vector<std::string> args = {"--test-threads", "1"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ProcessResult result = run_suite(args);
  EXPECT_EQ(cases_reported(result.out), GetParam().run) << result.out;
  EXPECT_EQ(result.status, 0);
}

// Plain words match any part of a name, spaces included, unless --exact is given. Words starting
// with @ match a whole tag even without --exact, so `@fas` finds nothing although `@fast` exists.
// Under --skip a tag takes cases away: `names::` alone would select two, and `@slow` removes
// names::tagged_slow.
INSTANTIATE_TEST_SUITE_P(
    Words, SuiteSelection,
    testing::Values(
        Selecting{{"adds"}, {"rows::adds::negative", "rows::adds::one and one", "rows::adds::zero"}},
        Selecting{{"one and"}, {"rows::adds::one and one"}},
        Selecting{{"--exact", "rows::doubles::1"}, {"rows::doubles::1"}},
        Selecting{{"spaces & (punct"}, {"names::reads a name, with spaces & (punctuation)!"}},
        Selecting{{"@io"}, {"names::reads a name, with spaces & (punctuation)!"}},
        Selecting{{"--exact", "@fast", "@slow"},
                  {"names::reads a name, with spaces & (punctuation)!", "names::tagged_slow"}},
        Selecting{{"--skip", "@slow", "names::"}, {"names::reads a name, with spaces & (punctuation)!"}},
        Selecting{{"@fas"}, {}}));

TEST(Suites, EachFailingRowAndFixtureStageIsReportedOnItsOwn) {
  const ProcessResult result = run_suite({"--test-threads", "1"}, kFailingSet);
  EXPECT_EQ(cases_reported(result.out, "FAILED"),
            (std::vector<std::string>{"fixtures::set_up_may_fail", "fixtures::tear_down_may_fail",
                                      "rows::doubles::2"}));
  // Nine passes and three failures make the twelve cases of the failing set: a fixture that fails
  // takes down its own case and no other.
  EXPECT_EQ(cases_reported(result.out).size(), 9u) << result.out;
  // A throwing set-up is reported under the case's name, with the stage put before the exception's
  // message.
  EXPECT_NE(
      result.out.find(
          "---- fixtures::set_up_may_fail stdout ----\n"
          "thread 'fixtures::set_up_may_fail' failed with an uncaught exception of type std::runtime_error:\n"
          "fixture set-up failed: no scratch directory\n"),
      std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("fixture tear-down failed: assertion failed: scratch files left behind\n"),
            std::string::npos)
      << result.out;
  // The expected text ends before the source position, so edits that move lines in the fixture
  // program do not break it.
  EXPECT_NE(result.out.find("---- rows::doubles::2 stdout ----\nthread 'rows::doubles::2' failed at "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("test result: FAILED. 9 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.status, 101);
}

TEST(Suites, FailFastStopsAtTheFirstFailingFixture) {
  // One thread is needed for an exact result: the first two cases in registry order pass, the
  // third fails and no later one starts. With more threads, others could already be running when
  // the failure comes.
  const ProcessResult result = run_suite({"--test-threads", "1", "--fail-fast", "-Z", "unstable-options"},
                                         {{"FIXTURE_SET", "failing"}, {"VORN_CHECK_UNSTABLE", "1"}});
  EXPECT_EQ(cases_reported(result.out),
            (std::vector<std::string>{"bench::sums_a_vector", "fixtures::sees_members"}));
  EXPECT_EQ(cases_reported(result.out, "FAILED"), std::vector<std::string>{"fixtures::set_up_may_fail"});
  EXPECT_EQ(result.status, 101);
}

TEST(Suites, ACrashingRowIsNamedInTheCrashReport) {
  // No core dump for a crash on purpose; and the sanitizers' own fault
  // handlers leave the signal to the harness, as the crash report tests do.
  rlimit core{};
  // Limits are inherited by child processes, so lowering this process's own reaches the fixture it
  // starts. It stays lowered for the tests that follow in this process.
  if (::getrlimit(RLIMIT_CORE, &core) == 0) {
    // Just the soft limit changes; the hard limit is passed back as it was read.
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
  // Given to both sanitizers through their own variables; a build without them does not read
  // either.
  const char* kLeaveSegv = "handle_segv=0";
  const ProcessResult result =
      run_suite({"--exact", "rows::doubles::2"},
                {{"FIXTURE_SET", "crash"}, {"ASAN_OPTIONS", kLeaveSegv}, {"TSAN_OPTIONS", kLeaveSegv}});
  // The process must still die of the signal after the harness has written its report, so whoever
  // started it sees a crash and not an ordinary exit status.
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_NE(result.err.find("thread 'rows::doubles::2' failed with signal SIGSEGV"), std::string::npos)
      << result.out << result.err;
}

TEST(Suites, ShardsOfRowsRunEachRowOnceAndShuffleKeepsEveryRow) {
  std::vector<std::string> ran;
  for (const char* index : {"0", "1", "2"}) {
    const ProcessResult share =
        run_suite({"--test-threads", "1"}, {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", index}});
    const std::vector<std::string> names = cases_reported(share.out);
    ran.insert(ran.end(), names.begin(), names.end());
  }
  // Names were gathered shard by shard and need sorting before the comparison. Duplicates survive
  // it, so a row run by two shards is caught as surely as a missing one.
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, kAllCases);

  // A fixed seed gives the same order each time, and one thread makes the result lines follow it.
  const ProcessResult shuffled =
      run_suite({"--test-threads", "1", "-Z", "unstable-options", "--shuffle-seed", "7"}, kUnlocked);
  std::vector<std::string> order = cases_reported(shuffled.out);
  // First the order must differ from the registry's, which shows that the shuffle took place; then
  // the sorted names must match, which shows that no row was lost or repeated. The first check
  // depends on seed 7 really moving something in this set.
  EXPECT_NE(order, kAllCases);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, kAllCases);
}

TEST(Suites, BenchMeasuresTheBenchmarkAndLeavesTheCasesOut) {
  const ProcessResult result = run_suite({"--bench", "--test-threads", "1"});
  // The heading counts ignored cases too: 11 announced, of which 10 are ignored and 1 measured.
  std::string expected = "\nrunning 11 tests\n";
  for (const std::string& name : kAllCases) {
    expected += "test " + name + " ... " +
                (name.starts_with("bench::") ? "bench: {n} ns/iter (+/- {s})\n" : "ignored\n");
  }
  expected +=
      "\ntest result: ok. 0 passed; 0 failed; 10 ignored; 1 measured; 0 filtered out; finished in {d}\n\n";
  EXPECT_EQ(mask_figures(result.out), expected);
  EXPECT_EQ(result.status, 0);
}

TEST(Suites, BenchWithTestRunsBoth) {
  const ProcessResult result = run_suite({"--bench", "--test"});
  // Adding --test turns the 10 ignored cases into passed ones. Only the totals are looked for, as
  // the threads may finish the cases in any order.
  EXPECT_NE(result.out.find("test result: ok. 10 passed; 0 failed; 0 ignored; 1 measured; 0 filtered out"),
            std::string::npos)
      << result.out;
}

TEST(Suites, TerseAndLogFileCarryTheFigures) {
  const test_support::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  // The two words select the benchmark and rows::adds::zero, which leaves 9 of the 11 filtered
  // out.
  const ProcessResult result =
      run_suite({"--bench", "-q", "--test-threads", "1", "--logfile", log, "bench", "zero"});
  // In the terse form an ignored case shrinks to the letter i, while a benchmark keeps a full
  // line, as its figures would otherwise be lost.
  EXPECT_EQ(
      mask_figures(result.out),
      "\nrunning 2 tests\n"
      "bench::sums_a_vector --- bench: {n} ns/iter (+/- {s})\n"
      "i\n"
      "test result: ok. 0 passed; 0 failed; 1 ignored; 1 measured; 9 filtered out; finished in {d}\n\n");
  // The log puts the result before the name, one case to a line.
  EXPECT_EQ(mask_figures(test_support::read_file(log)),
            "bench: {n} ns/iter (+/- {s}) bench::sums_a_vector\nignored rows::adds::zero\n");
}

TEST(Suites, JsonRecordCarriesTheFiguresAndJunitTheirText) {
  const ProcessResult json =
      run_suite({"--bench", "--format", "json", "-Z", "unstable-options", "--exact", "bench::sums_a_vector"},
                kUnlocked);
  const std::vector<nlohmann::json> records = test_support::parse_records(json.out);
  ASSERT_EQ(records.size(), 4u) << json.out;
  // The benchmark's result is the third record, and the fourth holds the totals of the run.
  const nlohmann::json& bench = records[2];
  EXPECT_EQ(bench["type"], "bench");
  EXPECT_EQ(bench["event"], "ok");
  // Timings cannot be known beforehand, so only their bounds are checked: the median must be above
  // zero, while the spread may be zero when all samples agree.
  EXPECT_GT(bench["median_ns"].get<double>(), 0.0);
  EXPECT_GE(bench["spread_ns"].get<double>(), 0.0);
  EXPECT_GE(bench["iterations"].get<int>(), 1);
  EXPECT_GE(bench["samples"].get<int>(), 3);
  EXPECT_EQ(records[3]["measured"], 1);

  const ProcessResult junit =
      run_suite({"--bench", "--format", "junit", "-Z", "unstable-options", "--exact", "bench::sums_a_vector"},
                kUnlocked);
  EXPECT_EQ(test_support::xml_problems(junit.out), "");
  // The figures travel as text in the case's own system-out, worded as in the pretty report, so
  // the same mask fits them.
  EXPECT_EQ(
      mask_figures(junit.out),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
      R"(errors="0" failures="0" tests="1" skipped="0" ><testcase classname="bench" name="sums_a_vector" )"
      R"(time="0"><system-out><![CDATA[bench: {n} ns/iter (+/- {s})]]></system-out></testcase>)"
      "<system-out/><system-err/></testsuite></testsuites>\n");
}

}  // namespace
