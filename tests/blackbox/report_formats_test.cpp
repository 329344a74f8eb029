// Whole runs in the terse, JSON and JUnit formats and with a log file: the
// harness fixture for every kind of result and awkward output, and the
// self-check executable for its five passing cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "executables.hpp"
#include "json_records.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::lines_of;
using test_support::parse_records;
using test_support::ProcessResult;
using test_support::read_file;
using test_support::run_process;
using test_support::xml_problems;

const std::string& kCheck = test_support::kElfCheck;
// UTF-8 bytes of U+FFFD. The expected texts put one wherever the fixture's printed bytes are not
// valid UTF-8; the JUnit documents also use it for control characters that XML 1.0 forbids.
const std::string kReplacement = "\xef\xbf\xbd";

// Seven fixture cases in registry order: a failure with a message, two
// ignored cases, two passes (one printing) and two failures that print, one
// of them bytes that need escaping in every format.
const std::vector<std::string> kSubset = {"passes",  "prints",         "fails_with_message",
                                          "ignored", "--test-threads", "1"};

// An entry holding nullopt stands for a variable that is to be unset, as against one set to an
// empty text; JsonRun.FixtureRecords relies on the difference.
test_support::ProcessOptions with_env(std::map<std::string, std::optional<std::string>> env) {
  return test_support::hermetic_options(std::move(env));
}

// The experimental formats need the unlock setting.
const test_support::ProcessOptions kUnlocked = with_env({{"VORN_CHECK_UNSTABLE", "1"}});

// Callers give only the arguments after the program path and the variables they care about. Both
// parameters are taken by value, so the additions made here do not reach the caller's containers.
ProcessResult run_fixture(std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> env = {}) {
#ifdef HARNESS_FIXTURE_PATH
  args.insert(args.begin(), HARNESS_FIXTURE_PATH);
  // emplace leaves an existing key alone, so a test that passes its own value for this variable
  // keeps it.
  env.emplace("VORN_CHECK_UNSTABLE", "1");
  return run_process(args, with_env(env));
#else
  (void)args;
  (void)env;
  // Keeps the tests compiling without the fixture. The tests that call this function begin with
  // REQUIRE_FIXTURE, so this empty result is not meant to be checked.
  return {};
#endif
}

#ifdef HARNESS_FIXTURE_PATH
#define REQUIRE_FIXTURE()
#else
// GTEST_SKIP returns from the function it stands in, so the macro has to be used in the test body
// itself and before the first run; inside a helper it would leave the test going.
#define REQUIRE_FIXTURE() GTEST_SKIP() << "the harness fixture is not built"
#endif

// Puts the second list behind the first: with({"-q"}, kSubset) gives -q, the filters, then
// --test-threads 1. The named list stays unchanged because the copy is what grows.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Source positions of failed checks and measured times vary with the build.
std::string mask_variable_parts(std::string text) {
  // Turns the closing "finished in" figure into {d}; the two replacements below deal with
  // positions and JSON times, so one call serves the terse, JSON and JUnit texts alike.
  text = test_support::mask_duration(std::move(text));
  // The file name stays and only line and column go: harness_fixture.cpp:57:5 becomes
  // harness_fixture.cpp:{pos}. Edits that move code in the fixture therefore do not disturb the
  // expected texts.
  text = std::regex_replace(text, std::regex(R"(harness_fixture\.cpp:[0-9]+:[0-9]+)"),
                            "harness_fixture.cpp:{pos}");
  // Matches digits and dots only. A time written as 1e-05 would become {t}e-05 and fail the
  // comparison, so the mask does not hide a change of number format.
  return std::regex_replace(text, std::regex(R"("exec_time": [0-9.]+)"), R"("exec_time": {t})");
}

// Must be in sorted order, since the tests sort the names they observe before comparing, and each
// name must start with "tests::", which the JUnit test cuts off by length.
const std::vector<std::string>& kCheckNames = test_support::kSelfCheckCases;

// ---------------------------------------------------------------------------
// terse

TEST(TerseRun, FixtureFailuresOnTheirOwnLinesAndTheFailuresSection) {
  REQUIRE_FIXTURE();
  // The single test thread in kSubset fixes the order of the results, which the exact comparison
  // below depends on.
  const auto result = run_fixture(with({"-q"}, kSubset));
  EXPECT_EQ(result.status, 101);
  // A failure breaks the row of result characters. After the first failure come two ignored cases
  // and a pass, so the row reads "ii." and closes with 4/7, four of seven finished. The case that
  // failed without printing has no stdout block but is in the closing list, and the passing case's
  // output is not shown. Control bytes come through raw here, while invalid UTF-8 is replaced. The
  // totals add up as 2 + 3 + 2 = 7 run, plus 6 filtered out.
  EXPECT_EQ(
      mask_variable_parts(result.out),
      "\nrunning 7 tests\n"
      "tests::fails_with_message --- FAILED\n"
      "ii. 4/7\n"
      "tests::prints_and_fails --- FAILED\n"
      "tests::prints_awkward_bytes --- FAILED\n"
      ".\n"
      "failures:\n"
      "\n"
      "---- tests::prints_and_fails stdout ----\n"
      "printed to stdout\n"
      "printed to stderr\n"
      "thread 'tests::prints_and_fails' failed at tests/fixture/harness_fixture.cpp:{pos}:\n"
      "assertion failed: the check after printing\n"
      "\n"
      "---- tests::prints_awkward_bytes stdout ----\n"
      "cdata end ]]> and pi <?xml?>\n"
      "quotes \" ' and backslash \\\n"
      "controls \x01\x1b[0m tab\t bell\x07 del\x7f\n"
      "invalid " +
          kReplacement + kReplacement + "( truncated " + kReplacement +
          "\n"
          "thread 'tests::prints_awkward_bytes' failed at tests/fixture/harness_fixture.cpp:{pos}:\n"
          "assertion failed: awkward output\n"
          "\n"
          "\n"
          "failures:\n"
          "    tests::fails_with_message\n"
          "    tests::prints_and_fails\n"
          "    tests::prints_awkward_bytes\n"
          "\n"
          "test result: FAILED. 2 passed; 3 failed; 2 ignored; 0 measured; 6 filtered out; finished in {d}\n"
          "\n");
}

TEST(TerseRun, TimeLimitFailuresAreCountedButNotListed) {
  REQUIRE_FIXTURE();
  // "passes" selects two cases and "sleeps" one. The 400 ms sleep lies beyond both figures of the
  // 100,200 setting, so that case fails although nothing in it reports a failure.
  const auto result =
      run_fixture({"-Zunstable-options", "--ensure-time", "-q", "sleeps", "passes", "--test-threads", "1"},
                  {{"FIXTURE_SLEEP_MS", "400"}, {"VORN_CHECK_TIME_UNIT", "100,200"}});
  EXPECT_EQ(result.status, 101) << result.err;
  // The sleeping case comes last, so the two dots are closed by 2/3 before its line. No
  // "failures:" section follows even though the summary counts one failure.
  EXPECT_EQ(
      mask_variable_parts(result.out),
      "\nrunning 3 tests\n"
      ".. 2/3\n"
      "tests::sleeps --- FAILED\n"
      "\n"
      "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 10 filtered out; finished in {d}\n\n");
}

TEST(TerseRun, FivePassingChecksAreOneLineOfDots) {
  // No thread limit is needed: five passes give the same five dots in whatever order they finish.
  // A row that no failure interrupts ends without a counter.
  const auto result = run_process({kCheck, "-q"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      mask_variable_parts(result.out),
      "\nrunning 5 tests\n.....\n"
      "test result: ok. 5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}\n\n");
}

// ---------------------------------------------------------------------------
// JSON

TEST(JsonRun, FixtureRecords) {
  REQUIRE_FIXTURE();
  // The failure list comes only when asked for: with its setting unset or 0
  // the records are as they always were.
  for (const std::optional<std::string>& failure_list :
       {std::optional<std::string>(), std::optional<std::string>("0")}) {
    // Names the current round in failure messages, since both rounds share the same expectations.
    SCOPED_TRACE(failure_list.value_or("VORN_CHECK_JSON_FAILURES unset"));
    // The nullopt round passes the variable on as unset, and the other sets it to 0; run_fixture
    // adds the unlock setting beside it.
    const auto result = run_fixture(with({"-Zunstable-options", "--format", "json"}, kSubset),
                                    {{"VORN_CHECK_JSON_FAILURES", failure_list}});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(
        mask_variable_parts(result.out),
        R"({ "type": "suite", "event": "started", "test_count": 7 }
{ "type": "test", "event": "started", "name": "tests::fails_with_message" }
{ "type": "test", "name": "tests::fails_with_message", "event": "failed", "message": "the runner reported a failure" }
{ "type": "test", "event": "started", "name": "tests::ignored_plain" }
{ "type": "test", "name": "tests::ignored_plain", "event": "ignored" }
{ "type": "test", "event": "started", "name": "tests::ignored_with_message" }
{ "type": "test", "name": "tests::ignored_with_message", "event": "ignored", "message": "needs a slow disk" }
{ "type": "test", "event": "started", "name": "tests::passes" }
{ "type": "test", "name": "tests::passes", "event": "ok" }
{ "type": "test", "event": "started", "name": "tests::prints_and_fails" }
{ "type": "test", "name": "tests::prints_and_fails", "event": "failed", "stdout": "printed to stdout\nprinted to stderr\nthread 'tests::prints_and_fails' failed at tests/fixture/harness_fixture.cpp:{pos}:\nassertion failed: the check after printing\n" }
{ "type": "test", "event": "started", "name": "tests::prints_awkward_bytes" }
{ "type": "test", "name": "tests::prints_awkward_bytes", "event": "failed", "stdout": "cdata end ]]> and pi <?xml?>\nquotes \" ' and backslash \\\ncontrols \u0001\u001b[0m tab\t bell\u0007 del\u007f\ninvalid )" +
            kReplacement + kReplacement + "( truncated " + kReplacement +
            R"(\nthread 'tests::prints_awkward_bytes' failed at tests/fixture/harness_fixture.cpp:{pos}:\nassertion failed: awkward output\n" }
{ "type": "test", "event": "started", "name": "tests::prints_then_passes" }
{ "type": "test", "name": "tests::prints_then_passes", "event": "ok" }
{ "type": "suite", "event": "failed", "passed": 2, "failed": 3, "ignored": 2, "measured": 0, "filtered_out": 6, "exec_time": {t} }
)");
    const auto records = parse_records(result.out);
    // One suite record at each end and two for each of the seven cases: 1 + 7 * 2 + 1 = 16. It is
    // an ASSERT because the next line indexes into the list.
    ASSERT_EQ(records.size(), 16u);
    // Record 0 opens the suite and each case takes two, so the sixth case has its start at 11 and
    // its result at 12. The first 29 characters are the first printed line with its newline, which
    // shows that the escapes parse back to the original text.
    EXPECT_EQ(records[12]["stdout"].get<std::string>().substr(0, 29), "cdata end ]]> and pi <?xml?>\n");
  }
}

TEST(JsonRun, FivePassingChecks) {
  // The self-check is started directly, not through run_fixture, so the unlock setting has to come
  // with kUnlocked.
  const auto result = run_process({kCheck, "-Zunstable-options", "--format", "json"}, kUnlocked);
  EXPECT_EQ(result.status, 0) << result.err;
  const auto records = parse_records(result.out);
  // Opening and closing suite records plus a start and a result for each of five cases: 1 + 5 * 2
  // + 1 = 12.
  ASSERT_EQ(records.size(), 12u) << result.out;
  EXPECT_EQ(lines_of(result.out).front(), R"({ "type": "suite", "event": "started", "test_count": 5 })");
  std::vector<std::string> started, finished;
  for (const auto& record : records) {
    // The two suite records carry no case name and are compared as whole lines outside the loop.
    if (record["type"] != "test")
      continue;
    if (record["event"] == "started") {
      started.push_back(record["name"]);
    } else {
      EXPECT_EQ(record["event"], "ok") << record.dump();
      EXPECT_FALSE(record.contains("stdout")) << record.dump();
      // Without --report-time a case's result holds no time; the suite's closing record has one
      // all the same.
      EXPECT_FALSE(record.contains("exec_time")) << record.dump();
      finished.push_back(record["name"]);
    }
  }
  // No thread count is given, so cases may start and finish in varying order. Sorting leaves the
  // set of names to compare, and a missing or repeated name still shows.
  std::sort(started.begin(), started.end());
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(started, kCheckNames);
  EXPECT_EQ(finished, kCheckNames);
  EXPECT_EQ(
      mask_variable_parts(lines_of(result.out).back()),
      R"({ "type": "suite", "event": "ok", "passed": 5, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": {t} })");
}

TEST(JsonRun, ReportTimeAddsExecTimeToEveryResult) {
  const auto result = run_process(
      {kCheck, "-Zunstable-options", "--format", "json", "--report-time", "--show-output"}, kUnlocked);
  EXPECT_EQ(result.status, 0) << result.err;
  std::size_t timed = 0;
  for (const auto& record : parse_records(result.out)) {
    // Only result records can carry a time; starts and suite records are passed over.
    if (record["type"] != "test" || record["event"] == "started")
      continue;
    // Fatal, because the next line reads the member.
    ASSERT_TRUE(record.contains("exec_time")) << record.dump();
    EXPECT_GE(record["exec_time"].get<double>(), 0.0);
    // The five checks print nothing, so even --show-output adds no stdout.
    EXPECT_FALSE(record.contains("stdout")) << record.dump();
    ++timed;
  }
  // Proves that the loop saw all five results; with no records its checks would pass without
  // testing anything.
  EXPECT_EQ(timed, 5u);
  // Very short times are where a default number format would switch to something like 1e-05.
  // Searching the whole output works because nothing else in these records contains "e-".
  EXPECT_EQ(result.out.find("e-"), std::string::npos) << "times without exponents";
}

TEST(JsonListing, RecordsAfterSelection) {
  REQUIRE_FIXTURE();
  // Filters match parts of names: "ignored" selects two cases, while "tests::passes" leaves out
  // tests::prints_then_passes, which does not contain that text. That makes the total of three.
  const auto result = run_fixture(
      {"-Zunstable-options", "--format", "json", "--list", "--include-ignored", "ignored", "tests::passes"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Shared by the three records. The positions in a listing are constant, 1 for every line and
  // column, so this test compares the output without masking.
  const std::string position =
      R"("source_path": "tests/fixture/harness_fixture.cpp", "start_line": 1, "start_col": 1, "end_line": 1, "end_col": 1 })";
  // --include-ignored turns "ignore" to false for the ignored cases and sets the ignored total to
  // 0, yet the ignore message is still reported.
  EXPECT_EQ(
      result.out,
      R"({ "type": "suite", "event": "discovery" }
{ "type": "test", "event": "discovered", "name": "tests::ignored_plain", "ignore": false, "ignore_message": "", )" +
          position + "\n" +
          R"({ "type": "test", "event": "discovered", "name": "tests::ignored_with_message", "ignore": false, "ignore_message": "needs a slow disk", )" +
          position + "\n" +
          R"({ "type": "test", "event": "discovered", "name": "tests::passes", "ignore": false, "ignore_message": "", )" +
          position + "\n" +
          R"({ "type": "suite", "event": "completed", "tests": 3, "benchmarks": 0, "total": 3, "ignored": 0 }
)");
  // Three discovered cases between the opening and closing suite records, each of which must parse
  // as JSON.
  EXPECT_EQ(parse_records(result.out).size(), 5u);
}

// ---------------------------------------------------------------------------
// JUnit

TEST(JunitRun, FixtureDocument) {
  REQUIRE_FIXTURE();
  // --show-output is what gives the passing case that prints its system-out element; the JSON run
  // without it shows none.
  const auto result =
      run_fixture(with({"-Zunstable-options", "--format", "junit", "--show-output"}, kSubset));
  EXPECT_EQ(result.status, 101);
  // Ignored cases are counted in tests and skipped but have no element. Each output line is its
  // own CDATA section joined by &#xA;, which keeps the document on one line; the final newline
  // leaves an empty section. A printed "]]>" would end its section, so it is split into "]]" and
  // ">" across two, and "<?" is split likewise. Tab and DEL are legal in XML 1.0 and stay, while
  // the other control characters become U+FFFD.
  EXPECT_EQ(
      mask_variable_parts(result.out),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="3" tests="7" skipped="2" >)"
      R"(<testcase classname="tests" name="fails_with_message" time="0"><failure message="the runner reported a failure" type="assert"/></testcase>)"
      R"(<testcase classname="tests" name="passes" time="0"/>)"
      R"(<testcase classname="tests" name="prints_and_fails" time="0"><failure type="assert"/><system-out><![CDATA[printed to stdout]]>&#xA;<![CDATA[printed to stderr]]>&#xA;<![CDATA[thread 'tests::prints_and_fails' failed at tests/fixture/harness_fixture.cpp:{pos}:]]>&#xA;<![CDATA[assertion failed: the check after printing]]>&#xA;<![CDATA[]]></system-out></testcase>)"
      R"(<testcase classname="tests" name="prints_awkward_bytes" time="0"><failure type="assert"/><system-out><![CDATA[cdata end ]]]]><![CDATA[> and pi <]]><![CDATA[?xml?>]]>&#xA;<![CDATA[quotes " ' and backslash \]]>&#xA;<![CDATA[controls )" +
          kReplacement + kReplacement + "[0m tab\t bell" + kReplacement +
          " del\x7f]]>&#xA;<![CDATA[invalid " + kReplacement + kReplacement + "( truncated " + kReplacement +
          R"(]]>&#xA;<![CDATA[thread 'tests::prints_awkward_bytes' failed at tests/fixture/harness_fixture.cpp:{pos}:]]>&#xA;<![CDATA[assertion failed: awkward output]]>&#xA;<![CDATA[]]></system-out></testcase>)"
          R"(<testcase classname="tests" name="prints_then_passes" time="0"><system-out><![CDATA[hello from stdout]]>&#xA;<![CDATA[hello from stderr]]>&#xA;<![CDATA[]]></system-out></testcase>)"
          R"(<system-out/><system-err/></testsuite></testsuites>)"
          "\n");
  // An empty string means no problem was found. This checks that the document is well formed apart
  // from the byte comparison, which would also accept a mistake copied into the expected text.
  EXPECT_EQ(xml_problems(result.out), "");
}

TEST(JunitRun, FivePassingChecksSelfClosingOnOneLine) {
  const auto result = run_process({kCheck, "-Zunstable-options", "--format", "junit"}, kUnlocked);
  EXPECT_EQ(result.status, 0) << result.err;
  // The first newline is the last character, so there is no other. For empty output both sides
  // would be npos and compare equal; the search on the next line rules that case out.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
  EXPECT_NE(result.out.find(R"(failures="0" tests="5" skipped="0" >)"), std::string::npos);
  for (const std::string& name : kCheckNames) {
    // substr(7) drops "tests::", which the document carries as classname. Each element is looked
    // up by itself because the completion order is not fixed, and the closing "/>" shows that the
    // element has no content.
    const std::string element = R"(<testcase classname="tests" name=")" + name.substr(7) + R"(" time="0"/>)";
    EXPECT_NE(result.out.find(element), std::string::npos) << element;
  }
  EXPECT_EQ(xml_problems(result.out), "");
}

TEST(JunitRun, ReportTimeMakesTimesMeasured) {
  REQUIRE_FIXTURE();
  // Without --report-time the elements read time="0", as the two tests above expect; here the
  // attribute must hold a real measurement.
  const auto result = run_fixture({"-Zunstable-options", "--format", "junit", "--report-time", "sleeps"},
                                  {{"FIXTURE_SLEEP_MS", "20"}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::smatch match;
  // The pattern contains a closing parenthesis followed by a quote, which would end a plain raw
  // literal, hence the "re" delimiter. The ASSERT protects the read of match[1].
  ASSERT_TRUE(std::regex_search(result.out, match, std::regex(R"re(name="sleeps" time="([0-9.]+)")re")))
      << result.out;
  // The attribute is in seconds: a 20 ms sleep must give at least 0.02. There is no upper bound,
  // since a busy machine can take longer.
  EXPECT_GE(std::stod(match[1]), 0.02);
  EXPECT_EQ(xml_problems(result.out), "");
}

TEST(JunitListing, ReadsAsTheDefaultListing) {
  REQUIRE_FIXTURE();
  const auto result = run_fixture({"-Zunstable-options", "--format", "junit", "--list", "passes"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Listing sets the junit format aside and prints plain text. "passes" matches both names, in
  // registry order.
  EXPECT_EQ(result.out, "tests::passes: test\ntests::prints_then_passes: test\n\n2 tests, 0 benchmarks\n");
}

// ---------------------------------------------------------------------------
// XML_OUTPUT_FILE: the JUnit document for CI readers

std::string mask_times(std::string text) {
  // For the XML file, whose times are measured in every run. It is used over mask_variable_parts
  // where failure text with source positions is compared as well.
  return std::regex_replace(text, std::regex(R"(time="[0-9.]+")"), R"(time="{t}")");
}

// Keeps the document as text next to the process result, so that tests do not depend on the
// temporary folder after the run.
struct XmlRun {
  ProcessResult result;
  std::string document;
};

// Runs the fixture with XML_OUTPUT_FILE pointing into a fresh folder. The console report still
// arrives in result, so a test can check both.
XmlRun run_fixture_with_xml_file(std::vector<std::string> args,
                                 std::map<std::string, std::optional<std::string>> env = {}) {
  const test_support::TempDir dir;
  const std::filesystem::path xml = dir.path() / "run.xml";
  env.emplace("XML_OUTPUT_FILE", xml.string());
  ProcessResult result = run_fixture(std::move(args), std::move(env));
  // The file is read while dir is still alive; the folder object is destroyed only after the
  // returned value has been built.
  return {std::move(result), read_file(xml)};
}

TEST(XmlOutputFile, FixtureDocumentForCiReaders) {
  REQUIRE_FIXTURE();
  // No --format is passed: the variable alone asks for the document.
  const XmlRun run = run_fixture_with_xml_file(kSubset);
  EXPECT_EQ(run.result.status, 101);
  // The outer and the inner element must carry the same totals, so one text serves both.
  const std::string counts = R"( tests="7" failures="3" errors="0" skipped="2" time="{t}">)";
  // Unlike the junit console format, ignored cases have entries with a skipped element, so all
  // seven appear, one to a line. A failure's message is its assertion line and its body the report
  // from the "thread" line on, while system-out repeats the whole output. The passing case's
  // output is left out.
  EXPECT_EQ(
      mask_times(mask_variable_parts(run.document)),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      R"(<testsuites name="harness-fixture")" +
          counts + "\n" + R"(<testsuite name="harness-fixture")" + counts + "\n" +
          R"(<testcase classname="tests" name="fails_with_message" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"><failure message="the runner reported a failure" type="assert"><![CDATA[the runner reported a failure]]></failure></testcase>)"
          "\n"
          R"(<testcase classname="tests" name="ignored_plain" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"><skipped/></testcase>)"
          "\n"
          R"(<testcase classname="tests" name="ignored_with_message" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"><skipped message="needs a slow disk"/></testcase>)"
          "\n"
          R"(<testcase classname="tests" name="passes" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"/>)"
          "\n"
          R"(<testcase classname="tests" name="prints_and_fails" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"><failure message="assertion failed: the check after printing" type="assert"><![CDATA[thread 'tests::prints_and_fails' failed at tests/fixture/harness_fixture.cpp:{pos}:]]>&#xA;<![CDATA[assertion failed: the check after printing]]>&#xA;<![CDATA[]]></failure>)"
          R"(<system-out><![CDATA[printed to stdout]]>&#xA;<![CDATA[printed to stderr]]>&#xA;<![CDATA[thread 'tests::prints_and_fails' failed at tests/fixture/harness_fixture.cpp:{pos}:]]>&#xA;<![CDATA[assertion failed: the check after printing]]>&#xA;<![CDATA[]]></system-out></testcase>)"
          "\n"
          R"(<testcase classname="tests" name="prints_awkward_bytes" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"><failure message="assertion failed: awkward output" type="assert"><![CDATA[thread 'tests::prints_awkward_bytes' failed at tests/fixture/harness_fixture.cpp:{pos}:]]>&#xA;<![CDATA[assertion failed: awkward output]]>&#xA;<![CDATA[]]></failure>)"
          R"(<system-out><![CDATA[cdata end ]]]]><![CDATA[> and pi <]]><![CDATA[?xml?>]]>&#xA;<![CDATA[quotes " ' and backslash \]]>&#xA;<![CDATA[controls )" +
          kReplacement + kReplacement + "[0m tab\t bell" + kReplacement +
          " del\x7f]]>&#xA;<![CDATA[invalid " + kReplacement + kReplacement + "( truncated " + kReplacement +
          R"(]]>&#xA;<![CDATA[thread 'tests::prints_awkward_bytes' failed at tests/fixture/harness_fixture.cpp:{pos}:]]>&#xA;<![CDATA[assertion failed: awkward output]]>&#xA;<![CDATA[]]></system-out></testcase>)"
          "\n"
          R"(<testcase classname="tests" name="prints_then_passes" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"/>)"
          "\n"
          "</testsuite>\n</testsuites>\n");
  EXPECT_EQ(xml_problems(run.document), "");
}

// A CI system lists failures by the message attribute alone: a failed
// comparison's values belong in it.
TEST(XmlOutputFile, FailureMessageHoldsTheComparedValues) {
  REQUIRE_FIXTURE();
  // --exact with the full name runs this one case, so the two searches below cannot be met by
  // different cases.
  const XmlRun run = run_fixture_with_xml_file({"--exact", "tests::fails_by_check_eq"});
  EXPECT_EQ(run.result.status, 101);
  // Stops right after the opening quote of time, because the value varies and the text is not
  // masked here.
  EXPECT_NE(run.document.find(R"(<testcase classname="tests" name="fails_by_check_eq" )"
                              R"(file="tests/fixture/harness_fixture.cpp" line="1" time=")"),
            std::string::npos)
      << run.document;
  EXPECT_NE(run.document.find(
                "<failure message=\"assertion `left == right` failed: left 4, right 5\" type=\"assert\">"),
            std::string::npos)
      << run.document;
}

TEST(XmlOutputFile, TimesAreMeasuredWithoutTimeOptions) {
  REQUIRE_FIXTURE();
  const XmlRun run = run_fixture_with_xml_file({"sleeps"}, {{"FIXTURE_SLEEP_MS", "20"}});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  // Times outside XML are written like <0.020s>, as the log file test shows, so the absence of "<"
  // means that measuring for the document has not changed the console report.
  EXPECT_EQ(run.result.out.find('<'), std::string::npos) << "the console report shows no time:\n"
                                                         << run.result.out;
  std::smatch match;
  // The time follows file and line here, unlike in the junit console format, so the pattern has to
  // step over those two attributes.
  ASSERT_TRUE(std::regex_search(
      run.document, match, std::regex(R"re(name="sleeps" file="[^"]*" line="[0-9]+" time="([0-9.]+)")re")))
      << run.document;
  EXPECT_GE(std::stod(match[1]), 0.02);
}

TEST(XmlOutputFile, TimeLimitFailureNamesItsReason) {
  REQUIRE_FIXTURE();
  // 40 ms lies beyond both figures of 10,20. run_fixture supplies the unlock setting that goes
  // with -Zunstable-options.
  const XmlRun run =
      run_fixture_with_xml_file({"-Zunstable-options", "--ensure-time", "--exact", "tests::sleeps"},
                                {{"FIXTURE_SLEEP_MS", "40"}, {"VORN_CHECK_TIME_UNIT", "10,20"}});
  EXPECT_EQ(run.result.status, 101) << run.result.err;
  // The type is "timeout" where a failed check has "assert", and the reason stands both in the
  // attribute and in the body.
  EXPECT_NE(
      mask_times(run.document)
          .find(
              R"(<testcase classname="tests" name="sleeps" file="tests/fixture/harness_fixture.cpp" line="1" time="{t}"><failure message="time limit exceeded" )"
              R"(type="timeout"><![CDATA[time limit exceeded]]></failure></testcase>)"),
      std::string::npos)
      << run.document;
}

// Fail fast abandons the cases after the first failure: the counts follow
// the entries written, not the cases selected.
TEST(XmlOutputFile, CountsAgreeWithTheEntriesWhenFailFastStopsTheRun) {
  REQUIRE_FIXTURE();
  // Five names that appear in these tests contain "fails" or "passes", so several cases are
  // selected. With one thread the first of them, a failure, ends the run before another starts.
  const XmlRun run = run_fixture_with_xml_file(
      {"-Zunstable-options", "--fail-fast", "--test-threads", "1", "fails", "passes"});
  EXPECT_EQ(run.result.status, 101);
  const std::string document = mask_times(run.document);
  EXPECT_NE(
      document.find(R"(<testsuite name="harness-fixture" tests="1" failures="1" errors="0" skipped="0")"),
      std::string::npos)
      << document;
  std::ptrdiff_t entries = 0;
  // Restarting at at + 1 moves past the match just found; from at itself the same one would be
  // found for ever. The trailing space in the search text keeps to opening tags.
  for (std::size_t at = document.find("<testcase "); at != std::string::npos;
       at = document.find("<testcase ", at + 1))
    ++entries;
  EXPECT_EQ(entries, 1) << document;
}

// ---------------------------------------------------------------------------
// log file

TEST(LogFileRun, FivePassingChecksInCompletionOrder) {
  test_support::TempDir dir;
  // The old content must be gone afterwards: if the harness appended, "stale line" would come
  // first and the comparison would fail.
  const auto path = dir.write("checks.log", "stale line\n");
  const auto result = run_process({kCheck, "--logfile", path.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The completion order is the order of the report lines.
  std::vector<std::string> expected;
  for (const std::string& line : lines_of(result.out)) {
    // The prefix keeps case lines and skips "test result:". The cut removes "test " (5) and " ...
    // ok" (7): "test tests::alpha ... ok" has 24 characters, so 12 remain, "tests::alpha".
    if (line.starts_with("test tests::"))
      expected.push_back("ok " + line.substr(5, line.size() - 5 - 7));
  }
  ASSERT_EQ(expected.size(), 5u) << result.out;
  EXPECT_EQ(lines_of(read_file(path)), expected);
  // Sorting gives the order of kCheckNames, because every expected line has the same "ok " in
  // front. This ties the log to the known names, not just to the console report.
  std::vector<std::string> sorted = lines_of(read_file(path));
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t index = 0; index < kCheckNames.size(); ++index)
    EXPECT_EQ(sorted[index], "ok " + kCheckNames[index]);
}

TEST(LogFileRun, FixtureOutcomesAndTimes) {
  REQUIRE_FIXTURE();
  test_support::TempDir dir;
  const auto path = dir.path() / "fixture.log";
  // The option pair goes before kSubset, whose single thread makes the completion order, and so
  // the log, the same in each run.
  const auto result =
      run_fixture(with({"-Zunstable-options", "--report-time", "--logfile", path.string()}, kSubset));
  EXPECT_EQ(result.status, 101);
  // Accepts only seconds with exactly three decimals, such as <0.020s>; another format would stay
  // unmasked and show up in the comparison.
  const std::string log =
      std::regex_replace(read_file(path), std::regex(R"( <[0-9]+\.[0-9]{3}s>)"), " <{t}>");
  // A message stands between the outcome and the name. Ignored cases have no time as they did not
  // run, and cases that failed after printing have neither message nor output in the log.
  EXPECT_EQ(log,
            "failed: the runner reported a failure tests::fails_with_message <{t}>\n"
            "ignored tests::ignored_plain\n"
            "ignored: needs a slow disk tests::ignored_with_message\n"
            "ok tests::passes <{t}>\n"
            "failed tests::prints_and_fails <{t}>\n"
            "failed tests::prints_awkward_bytes <{t}>\n"
            "ok tests::prints_then_passes <{t}>\n");
}

TEST(LogFileRun, UncreatableLogFileEndsTheRunBeforeAnyReport) {
  test_support::TempDir dir;
  // A missing folder is made; one whose place a file holds cannot be, even by root.
  const std::filesystem::path file = dir.write("not-a-folder", "");
  // One listing and one ordinary run, since --exact without a name still runs cases: both must
  // open the log before they print.
  for (const char* mode : {"--list", "--exact"}) {
    const auto result = run_process({kCheck, mode, "--logfile", (file / "x.log").string()});
    EXPECT_EQ(result.status, 101) << mode;
    // Not even the "running" line may appear, so the log has to be opened ahead of the first
    // report line.
    EXPECT_EQ(result.out, "") << mode;
    EXPECT_NE(result.err.find("error: "), std::string::npos) << mode << ": " << result.err;
  }
}

TEST(LogFileRun, ListingWritesTestLines) {
  test_support::TempDir dir;
  const auto path = dir.path() / "list.log";
  const auto result = run_process({kCheck, "--list", "--logfile", path.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> expected;
  for (const std::string& line : lines_of(result.out)) {
    // Takes the case lines and drops the ": test" ending of 6 characters, so "tests::alpha: test"
    // is expected in the log as "test tests::alpha". The totals line ends differently and is
    // skipped.
    if (line.ends_with(": test"))
      expected.push_back("test " + line.substr(0, line.size() - 6));
  }
  EXPECT_EQ(expected.size(), 5u);
  // Whole-file equality, so the log keeps the order of the listing and must not contain the totals
  // line.
  EXPECT_EQ(lines_of(read_file(path)), expected);
}

}  // namespace
