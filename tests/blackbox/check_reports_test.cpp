// The reports of failed checks as a user reads them: the checks fixture's
// whole default report, and every recorded failure, in order and with its
// position, in the JSON, JUnit and CI JUnit reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_records.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

#ifdef CHECKS_FIXTURE_PATH
// The macro is defined only in builds that have the fixture. Otherwise the path stays empty, which
// SetUp takes as the sign to skip.
const std::string kChecksFixture = CHECKS_FIXTURE_PATH;
#else
const std::string kChecksFixture;
#endif

// `args` holds only the options, and the fixture's path is put in front of them here. The
// environment starts from the hermetic one, so settings in the developer's shell do not change the
// reports.
ProcessResult run_checks_fixture(std::vector<std::string> args,
                                 std::map<std::string, std::optional<std::string>> env = {}) {
  args.insert(args.begin(), kChecksFixture);
  // This opens the gate for -Zunstable-options, which the JSON and JUnit tests pass. An entry the
  // caller has already made under this name is kept.
  env.emplace("VORN_CHECK_UNSTABLE", "1");
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

class CheckReports : public testing::Test {
 protected:
  void SetUp() override {
    // The skip ends SetUp and googletest then leaves out the test body, so a build without the
    // fixture reports skipped tests and not failed ones.
    if (kChecksFixture.empty())
      GTEST_SKIP() << "the checks fixture is not built";
  }
};

// Three recorded failures: the second row's, with its message and context;
// the captured values under a failed tolerance; a plain condition.
const std::string kRecordedReport =
    "thread 'tests::records_and_goes_on' failed at tests/fixture/checks_fixture.cpp:23:5:\n"
    "assertion `left == right` failed\n"
    "  left: 4\n"
    " right: 3\n"
    "  where: left is row_lengths[row], right is 3\n"
    "  message: every row holds three cells\n"
    "  context: row 1\n"
    "thread 'tests::records_and_goes_on' failed at tests/fixture/checks_fixture.cpp:27:3:\n"
    "assertion `|left - right| <= tolerance` failed\n"
    "  left: 5\n"
    " right: 4\n"
    "  tolerance: 0.5\n"
    "  where: left is width * 2, right is 4.0, tolerance is 0.5\n"
    "  width := 2.5\n"
    "  row_lengths.size() := 3\n"
    "thread 'tests::records_and_goes_on' failed at tests/fixture/checks_fixture.cpp:28:3:\n"
    "assertion failed: row_lengths.empty()\n"
    "  width := 2.5\n"
    "  row_lengths.size() := 3\n";

// Positions are written out here and not masked, so moving a check in the fixture means updating
// this text and kRecordedReport. Only the duration is replaced, by {d}. The text includes
// kRecordedReport, which must stay defined above it: globals of one source file are initialized in
// the order of their definitions, and the other order would read a string not yet constructed. The
// seven cases split into one that passes and six that fail, and the passing one has no section
// under "failures".
const std::string kSerialReport =
    "\nrunning 7 tests\n"
    "test tests::checks_exceptions ... FAILED\n"
    "test tests::compares_a_null_c_string ... FAILED\n"
    "test tests::holds_every_check ... ok\n"
    "test tests::lets_an_exception_escape ... FAILED\n"
    "test tests::records_and_goes_on ... FAILED\n"
    "test tests::records_from_a_helper_thread ... FAILED\n"
    "test tests::records_then_stops ... FAILED\n"
    "\nfailures:\n"
    "\n---- tests::checks_exceptions stdout ----\n"
    "thread 'tests::checks_exceptions' failed at tests/fixture/checks_fixture.cpp:52:3:\n"
    "assertion failed: `throw std::runtime_error(\"disk full\")` throws std::invalid_argument\n"
    "  threw: std::runtime_error: \"disk full\"\n"
    "thread 'tests::checks_exceptions' failed at tests/fixture/checks_fixture.cpp:53:3:\n"
    "assertion failed: `throw std::runtime_error(\"disk full\")` throws with \"network\"\n"
    "  threw: std::runtime_error: \"disk full\"\n"
    "thread 'tests::checks_exceptions' failed at tests/fixture/checks_fixture.cpp:54:3:\n"
    "assertion failed: `throw std::out_of_range(\"index 7\")` throws nothing\n"
    "  threw: std::out_of_range: \"index 7\"\n"
    "thread 'tests::checks_exceptions' failed at tests/fixture/checks_fixture.cpp:55:3:\n"
    "assertion failed: `static_cast<void>(0)` throws\n"
    "  threw: nothing\n"
    "\n---- tests::compares_a_null_c_string stdout ----\n"
    "thread 'tests::compares_a_null_c_string' failed at tests/fixture/checks_fixture.cpp:47:3:\n"
    "assertion `left == right` failed\n"
    "  left: nullptr\n"
    " right: \"world\"\n"
    "\n---- tests::lets_an_exception_escape stdout ----\n"
    "thread 'tests::lets_an_exception_escape' failed with an uncaught exception of type std::out_of_range:\n"
    "index 7 past the end\n"
    "\n---- tests::records_and_goes_on stdout ----\n" +
    kRecordedReport +
    "\n---- tests::records_from_a_helper_thread stdout ----\n"
    "thread 'tests::records_from_a_helper_thread' failed at tests/fixture/checks_fixture.cpp:41:27:\n"
    "assertion `left == right` failed\n"
    "  left: \"from the helper\"\n"
    " right: \"from the case\"\n"
    "  where: left is std::string(\"from the helper\"), right is \"from the case\"\n"
    "\n---- tests::records_then_stops stdout ----\n"
    "thread 'tests::records_then_stops' failed at tests/fixture/checks_fixture.cpp:33:3:\n"
    "assertion `left != right` failed\n"
    "  left: 2\n"
    " right: 2\n"
    "  where: left is 1 + 1, right is 2\n"
    "thread 'tests::records_then_stops' failed at tests/fixture/checks_fixture.cpp:35:3:\n"
    "assertion `left >= right` failed\n"
    "  left: -1\n"
    " right: 0\n"
    "  where: left is -1, right is 0u\n"
    "\n"
    "\nfailures:\n"
    "    tests::checks_exceptions\n"
    "    tests::compares_a_null_c_string\n"
    "    tests::lets_an_exception_escape\n"
    "    tests::records_and_goes_on\n"
    "    tests::records_from_a_helper_thread\n"
    "    tests::records_then_stops\n"
    "\ntest result: FAILED. 1 passed; 6 failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}\n\n";

TEST_F(CheckReports, DefaultReportShowsEveryFailureInOrder) {
  // One test thread keeps the cases in a fixed order, without which the report could not be
  // compared as a single string.
  const ProcessResult result = run_checks_fixture({"--test-threads", "1"});
  // 101 is the status of a run with failed cases.
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(test_support::mask_duration(result.out), kSerialReport);
  // The failure reports belong to the cases' captured output and are shown on standard output, so
  // nothing may be left on standard error.
  EXPECT_EQ(result.err, "");
}

TEST_F(CheckReports, JsonRecordCarriesEveryRecordedFailure) {
  const ProcessResult result =
      run_checks_fixture({"-Zunstable-options", "--format", "json", "--exact", "tests::records_and_goes_on"});
  EXPECT_EQ(result.status, 101);
  const std::vector<nlohmann::json> records = test_support::parse_records(result.out);
  // The size is asserted before indexing. With one case selected, the record at index 2 is the one
  // that carries its outcome.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2]["event"], "failed");
  // Equality with the whole text, and not a search, shows that the JSON record holds all three
  // failures with their context and captured values, and nothing besides.
  EXPECT_EQ(records[2]["stdout"], kRecordedReport);
}

TEST_F(CheckReports, JunitDocumentsCarryEveryRecordedFailure) {
  // The directory has to outlive both the fixture's run and the reading of the file below, so it
  // is held for the whole test.
  const test_support::TempDir dir;
  const std::filesystem::path xml = dir.path() / "report.xml";
  // One run yields both documents: the console form on standard output, and the CI form in the
  // file that XML_OUTPUT_FILE names.
  const ProcessResult result =
      run_checks_fixture({"-Zunstable-options", "--format", "junit", "--exact", "tests::records_and_goes_on"},
                         {{"XML_OUTPUT_FILE", xml.string()}});
  EXPECT_EQ(result.status, 101);
  // The file is read only after run_checks_fixture has returned the status, when the process that
  // writes it has ended.
  const std::string ci_document = test_support::read_file(xml);
  // The console document writes line ends as character references; the CI
  // document keeps the report as it is inside its <failure> element.
  std::size_t console_at = 0;
  // Each document has its own position, because the same text lies at different offsets in the
  // two.
  std::size_t ci_at = 0;
  // These pieces are listed in the order in which the failures were recorded. None of them spans a
  // line end, so the same text can be found in both documents although they write line ends
  // differently.
  for (const char* line : {"checks_fixture.cpp:23:5", "context: row 1", "checks_fixture.cpp:27:3",
                           "width := 2.5", "checks_fixture.cpp:28:3"}) {
    // Each search starts where the previous piece was found, so the order is checked as well as
    // the presence: "context: row 1" counts only after "checks_fixture.cpp:23:5". Once a piece is
    // missing the position is npos, and the searches that follow in that document fail too.
    console_at = result.out.find(line, console_at);
    ci_at = ci_document.find(line, ci_at);
    EXPECT_NE(console_at, std::string::npos) << line;
    EXPECT_NE(ci_at, std::string::npos) << line;
  }
  // The headline is the first failure's, with its values and no other's.
  EXPECT_NE(ci_document.find("<failure message=\"assertion `left == right` failed: left 4, right 3\" type="),
            std::string::npos)
      << ci_document;
}

}  // namespace
