// VORN_CHECK_JSON_FAILURES as a tool that marks source lines meets it: the
// failed cases' JSON result records list every failure in parts, in the
// order the failures happened, after the fields the records always had; jq
// reads the list back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "executables.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

#ifdef CHECKS_FIXTURE_PATH
const std::string kChecksFixture = CHECKS_FIXTURE_PATH;
#else
// The name still exists when the build gives no path, so the tests compile either way. The string
// is then empty, and SetUp turns that into a skip instead of an attempt to start a program without
// a name.
const std::string kChecksFixture;
#endif

// Unlike CHECKS_FIXTURE_PATH this macro has no #ifdef around it, so the build has to define it.
// Whether a file exists at that path is asked at run time, by the one test that uses jq.
const std::string kJq = VORN_JQ_PATH;

using Environment = std::map<std::string, std::optional<std::string>>;

// The environment run_json uses unless the caller passes another. It is shared, so a test that
// needs more variables adds them to a copy.
const Environment kFailureList = {{"VORN_CHECK_UNSTABLE", "1"}, {"VORN_CHECK_JSON_FAILURES", "1"}};

// Callers give just the filters and extra flags. Both args and env are taken by value, so the
// insertion and the move below leave kChecksCases and kFailureList as they were.
ProcessResult run_json(const std::string& fixture, std::vector<std::string> args,
                       Environment env = kFailureList) {
  // The fixture path goes first because it is the program to run. One test thread keeps each
  // started record directly before its result, which the whole-text comparisons depend on.
  args.insert(args.begin(), {fixture, "-Zunstable-options", "--format", "json", "--test-threads", "1"});
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

// Measured times differ from run to run, so each is replaced by the mark {t} before the text is
// compared: "exec_time": 0.0012 becomes "exec_time": {t}.
std::string masked_times(const std::string& text) {
  // The character class includes the point, the exponent and the minus sign, so 1.5e-05 is matched
  // whole. The space or comma after the number ends the match and is kept.
  return std::regex_replace(text, std::regex(R"("exec_time": [0-9.e-]+)"), R"("exec_time": {t})");
}

class JsonFailureList : public testing::Test {
 protected:
  // Both fixtures are required even by a test that starts just one of them. After a skip here
  // googletest does not run the test body, so the bodies can take both paths as set.
  void SetUp() override {
    if (test_support::kFixture.empty() || kChecksFixture.empty())
      GTEST_SKIP() << "the fixtures are not built";
  }
};

// Every way a case fails but a crash: a condition, VORN_CHECK_EQ and
// VORN_CHECK_OK, whose texts name no operands; a returned failure message
// and an escaped exception, which have no position.
const std::string kHarnessRecords = R"json({ "type": "suite", "event": "started", "test_count": 7 }
{ "type": "test", "event": "started", "name": "tests::fails_by_check" }
{ "type": "test", "name": "tests::fails_by_check", "event": "failed", "stdout": "thread 'tests::fails_by_check' failed at tests/fixture/harness_fixture.cpp:43:3:\nassertion failed: left + 1 == 3\n", "failures": [{ "message": "assertion failed: left + 1 == 3", "file": "tests/fixture/harness_fixture.cpp", "line": 43, "column": 3, "context": [], "expressions": ["left + 1 == 3"] }] }
{ "type": "test", "event": "started", "name": "tests::fails_by_check_eq" }
{ "type": "test", "name": "tests::fails_by_check_eq", "event": "failed", "stdout": "thread 'tests::fails_by_check_eq' failed at tests/fixture/harness_fixture.cpp:48:3:\nassertion `left == right` failed\n  left: 4\n right: 5\n", "failures": [{ "message": "assertion `left == right` failed\n  left: 4\n right: 5", "file": "tests/fixture/harness_fixture.cpp", "line": 48, "column": 3, "context": [], "expressions": ["2 + 2", "5"] }] }
{ "type": "test", "event": "started", "name": "tests::fails_by_check_ok" }
{ "type": "test", "name": "tests::fails_by_check_ok", "event": "failed", "stdout": "thread 'tests::fails_by_check_ok' failed at tests/fixture/harness_fixture.cpp:53:3:\na step that had to succeed returned an error: \"table not found\"\n", "failures": [{ "message": "a step that had to succeed returned an error: \"table not found\"", "file": "tests/fixture/harness_fixture.cpp", "line": 53, "column": 3, "context": [], "expressions": ["open_missing_table()"] }] }
{ "type": "test", "event": "started", "name": "tests::fails_with_message" }
{ "type": "test", "name": "tests::fails_with_message", "event": "failed", "message": "the runner reported a failure", "failures": [{ "message": "the runner reported a failure" }] }
{ "type": "test", "event": "started", "name": "tests::passes" }
{ "type": "test", "name": "tests::passes", "event": "ok" }
{ "type": "test", "event": "started", "name": "tests::prints_then_passes" }
{ "type": "test", "name": "tests::prints_then_passes", "event": "ok" }
{ "type": "test", "event": "started", "name": "tests::throws_exception" }
{ "type": "test", "name": "tests::throws_exception", "event": "failed", "stdout": "thread 'tests::throws_exception' failed with an uncaught exception of type std::runtime_error:\nplain runtime error\n", "failures": [{ "message": "plain runtime error" }] }
{ "type": "suite", "event": "failed", "passed": 2, "failed": 5, "ignored": 0, "measured": 0, "filtered_out": 6, "exec_time": {t} }
)json";

TEST_F(JsonFailureList, ListsEachKindOfFailure) {
  // Without --exact a filter matches part of a name: fails_by_check picks three cases, passes
  // picks two, and the other two filters pick one each. That gives the test_count of 7, of which 2
  // pass and 5 fail. A new fixture case whose name contains one of these words changes the
  // expected text.
  const ProcessResult result = run_json(
      test_support::kFixture, {"fails_by_check", "fails_with_message", "throws_exception", "passes"});
  EXPECT_EQ(result.status, 101);
  // Comparing the whole text pins field order, spacing and escapes as well as values. It also pins
  // positions such as 43:3, so moving lines in harness_fixture.cpp means updating the records
  // above.
  EXPECT_EQ(masked_times(result.out), kHarnessRecords);
  EXPECT_EQ(result.err, "");
}

// Recorded failures with their context and captured values, one from a
// thread the case started, and recorded ones before the fatal one.
const std::string kChecksRecords = R"json({ "type": "suite", "event": "started", "test_count": 4 }
{ "type": "test", "event": "started", "name": "tests::lets_an_exception_escape" }
{ "type": "test", "name": "tests::lets_an_exception_escape", "event": "failed", "stdout": "thread 'tests::lets_an_exception_escape' failed with an uncaught exception of type std::out_of_range:\nindex 7 past the end\n", "failures": [{ "message": "index 7 past the end" }] }
{ "type": "test", "event": "started", "name": "tests::records_and_goes_on" }
{ "type": "test", "name": "tests::records_and_goes_on", "event": "failed", "stdout": "thread 'tests::records_and_goes_on' failed at tests/fixture/checks_fixture.cpp:23:5:\nassertion `left == right` failed\n  left: 4\n right: 3\n  where: left is row_lengths[row], right is 3\n  message: every row holds three cells\n  context: row 1\nthread 'tests::records_and_goes_on' failed at tests/fixture/checks_fixture.cpp:27:3:\nassertion `|left - right| <= tolerance` failed\n  left: 5\n right: 4\n  tolerance: 0.5\n  where: left is width * 2, right is 4.0, tolerance is 0.5\n  width := 2.5\n  row_lengths.size() := 3\nthread 'tests::records_and_goes_on' failed at tests/fixture/checks_fixture.cpp:28:3:\nassertion failed: row_lengths.empty()\n  width := 2.5\n  row_lengths.size() := 3\n", "failures": [{ "message": "assertion `left == right` failed\n  left: 4\n right: 3\n  where: left is row_lengths[row], right is 3\n  message: every row holds three cells\n  context: row 1", "file": "tests/fixture/checks_fixture.cpp", "line": 23, "column": 5, "context": ["context: row 1"], "expressions": ["row_lengths[row]", "3"] }, { "message": "assertion `|left - right| <= tolerance` failed\n  left: 5\n right: 4\n  tolerance: 0.5\n  where: left is width * 2, right is 4.0, tolerance is 0.5\n  width := 2.5\n  row_lengths.size() := 3", "file": "tests/fixture/checks_fixture.cpp", "line": 27, "column": 3, "context": ["width := 2.5", "row_lengths.size() := 3"], "expressions": ["width * 2", "4.0", "0.5"] }, { "message": "assertion failed: row_lengths.empty()\n  width := 2.5\n  row_lengths.size() := 3", "file": "tests/fixture/checks_fixture.cpp", "line": 28, "column": 3, "context": ["width := 2.5", "row_lengths.size() := 3"], "expressions": ["row_lengths.empty()"] }] }
{ "type": "test", "event": "started", "name": "tests::records_from_a_helper_thread" }
{ "type": "test", "name": "tests::records_from_a_helper_thread", "event": "failed", "stdout": "thread 'tests::records_from_a_helper_thread' failed at tests/fixture/checks_fixture.cpp:41:27:\nassertion `left == right` failed\n  left: \"from the helper\"\n right: \"from the case\"\n  where: left is std::string(\"from the helper\"), right is \"from the case\"\n", "failures": [{ "message": "assertion `left == right` failed\n  left: \"from the helper\"\n right: \"from the case\"\n  where: left is std::string(\"from the helper\"), right is \"from the case\"", "file": "tests/fixture/checks_fixture.cpp", "line": 41, "column": 27, "context": [], "expressions": ["std::string(\"from the helper\")", "\"from the case\""] }] }
{ "type": "test", "event": "started", "name": "tests::records_then_stops" }
{ "type": "test", "name": "tests::records_then_stops", "event": "failed", "stdout": "thread 'tests::records_then_stops' failed at tests/fixture/checks_fixture.cpp:33:3:\nassertion `left != right` failed\n  left: 2\n right: 2\n  where: left is 1 + 1, right is 2\nthread 'tests::records_then_stops' failed at tests/fixture/checks_fixture.cpp:35:3:\nassertion `left >= right` failed\n  left: -1\n right: 0\n  where: left is -1, right is 0u\n", "failures": [{ "message": "assertion `left != right` failed\n  left: 2\n right: 2\n  where: left is 1 + 1, right is 2", "file": "tests/fixture/checks_fixture.cpp", "line": 33, "column": 3, "context": [], "expressions": ["1 + 1", "2"] }, { "message": "assertion `left >= right` failed\n  left: -1\n right: 0\n  where: left is -1, right is 0u", "file": "tests/fixture/checks_fixture.cpp", "line": 35, "column": 3, "context": [], "expressions": ["-1", "0u"] }] }
{ "type": "suite", "event": "failed", "passed": 0, "failed": 4, "ignored": 0, "measured": 0, "filtered_out": 3, "exec_time": {t} }
)json";

// With --exact these four cases run and 3 are filtered out. The order of the names does not decide
// the order of the records: lets_an_exception_escape is named last and reported first.
const std::vector<std::string> kChecksCases = {
    "--exact", "tests::records_and_goes_on", "tests::records_from_a_helper_thread",
    "tests::records_then_stops", "tests::lets_an_exception_escape"};

TEST_F(JsonFailureList, ListsRecordedFailuresInOrderWithTheirContext) {
  const ProcessResult result = run_json(kChecksFixture, kChecksCases);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(masked_times(result.out), kChecksRecords);
  EXPECT_EQ(result.err, "");
}

// Here a case fails with no failed check behind it. Its record must still carry the list, but
// empty, whereas the record of a passing case has no such field.
TEST_F(JsonFailureList, ATimeLimitFailureListsNone) {
  Environment env = kFailureList;
  env.emplace("FIXTURE_SLEEP_MS", "300");
  // With 300 far above both 10 and 20, the outcome does not hang on small timing differences.
  env.emplace("VORN_CHECK_TIME_UNIT", "10,20");
  const ProcessResult result =
      run_json(test_support::kFixture, {"--ensure-time", "--exact", "tests::sleeps"}, env);
  EXPECT_EQ(result.status, 101);
  const std::vector<std::string> lines = test_support::lines_of(result.out);
  // The lines are suite started, test started, the test's result and the suite's result. This has
  // to be an ASSERT, because lines[2] below would read past the end of a shorter vector.
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(masked_times(lines[2]),
            R"({ "type": "test", "name": "tests::sleeps", "event": "failed", "exec_time": {t}, )"
            R"("reason": "time limit exceeded", )"
            R"("failures": [] })");
}

TEST_F(JsonFailureList, JqReadsEveryPositionAndOperand) {
  if (!std::filesystem::exists(kJq))
    GTEST_SKIP() << "jq is not installed";
  test_support::ProcessOptions options;
  // jq gets the output as printed, with the times unmasked, because {t} would not be valid JSON.
  options.stdin_text = run_json(kChecksFixture, kChecksCases).out;
  // select(.failures) drops the records without that field, here the suite and started ones; an
  // empty list would pass, since jq counts just null and false as false. Each remaining record
  // becomes one array, the name followed by an inner array per failure, and -c prints it on a
  // single line.
  const ProcessResult read = test_support::run_process(
      {kJq, "-c", "select(.failures) | [.name, (.failures[] | [.line, .column, .context, .expressions])]"},
      options);
  EXPECT_EQ(read.status, 0) << read.err;
  // jq yields null for a missing field, so the escaped exception, which has a message and nothing
  // else, shows four nulls. An empty context stays [], as at 41:27, so the two remain distinct.
  EXPECT_EQ(read.out, R"json(["tests::lets_an_exception_escape",[null,null,null,null]]
["tests::records_and_goes_on",[23,5,["context: row 1"],["row_lengths[row]","3"]],[27,3,["width := 2.5","row_lengths.size() := 3"],["width * 2","4.0","0.5"]],[28,3,["width := 2.5","row_lengths.size() := 3"],["row_lengths.empty()"]]]
["tests::records_from_a_helper_thread",[41,27,[],["std::string(\"from the helper\")","\"from the case\""]]]
["tests::records_then_stops",[33,3,[],["1 + 1","2"]],[35,3,[],["-1","0u"]]]
)json");
}

}  // namespace
