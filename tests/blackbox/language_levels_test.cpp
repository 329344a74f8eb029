// A case file built at C++17, C++20 and C++23 and linked against the C++23
// harness: every report it makes must read as the C++23 build's, but for the
// columns that g++ 12 cannot tell before C++20. Failures cross the language
// boundary in each form: a fatal and a recorded check, a thrown CheckFailure
// from a fixture, a table row and an unwrapped result, and a message returned
// by a hand-made runner.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

struct LanguageLevel {
  // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
  // and underscores.
  const char* name;
  const char* fixture;
  const char* column;  // what the reports show as the column of a check
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LanguageLevel. Without it a failing test would show the parameter as raw bytes, which here are
// pointers.
void PrintTo(const LanguageLevel& level, std::ostream* out) {
  *out << level.name;
}

// The same checks are expected at column 0 from the C++17 build and at column 3 from the other
// two; the rest of the expected report is shared.
const LanguageLevel kLevels[] = {
    {"cxx17", LANGUAGE_LEVEL_FIXTURE_CXX17_PATH, "0"},
    {"cxx20", LANGUAGE_LEVEL_FIXTURE_CXX20_PATH, "3"},
    {"cxx23", LANGUAGE_LEVEL_FIXTURE_CXX23_PATH, "3"},
};

// {col} marks where the column goes and {d} is what mask_duration leaves for the run time. The
// counts add up to the 14 cases: 8 passed, 5 failed and 1 ignored. runner_reports_a_failure is
// listed among the failures but has no output block of its own.
const std::string kReport =
    "\n"
    "running 14 tests\n"
    "test levels::aborts_as_it_should - should panic ... ok\n"
    "test levels::catches_exceptions_it_expected ... FAILED\n"
    "test levels::fixture_sees_its_members ... ok\n"
    "test levels::holds_every_check ... ok\n"
    "test levels::parses_digits::seven ... ok\n"
    "test levels::parses_digits::wrong ... FAILED\n"
    "test levels::parses_digits::zero ... ok\n"
    "test levels::parses_many_digits ... ok\n"
    "test levels::runner_passes ... ok\n"
    "test levels::runner_reports_a_failure ... FAILED\n"
    "test levels::shown by another name ... ok\n"
    "test levels::shows_values_of_every_kind ... FAILED\n"
    "test levels::unwraps_a_result ... FAILED\n"
    "test levels::waits_for_a_disk ... ignored, needs a disk\n"
    "\n"
    "failures:\n"
    "\n"
    "---- levels::catches_exceptions_it_expected stdout ----\n"
    "thread 'levels::catches_exceptions_it_expected' failed at "
    "examples/language-levels/level_checks.cpp:126:{col}:\n"
    "assertion failed: `checked_digit('1')` throws std::invalid_argument\n"
    "  threw: nothing\n"
    "thread 'levels::catches_exceptions_it_expected' failed at "
    "examples/language-levels/level_checks.cpp:127:{col}:\n"
    "assertion failed: `checked_digit('x')` throws nothing\n"
    "  threw: std::invalid_argument: \"not a digit\"\n"
    "\n"
    "---- levels::parses_digits::wrong stdout ----\n"
    "thread 'levels::parses_digits::wrong' failed at examples/language-levels/level_checks.cpp:169:{col}:\n"
    "assertion `left == right` failed\n"
    "  left: 3\n"
    " right: 4\n"
    "\n"
    "---- levels::shows_values_of_every_kind stdout ----\n"
    "thread 'levels::shows_values_of_every_kind' failed at "
    "examples/language-levels/level_checks.cpp:113:{col}:\n"
    "assertion `left == right` failed\n"
    "  left: 21\n"
    " right: 22\n"
    "  where: left is Temperature{21}.celsius, right is 22\n"
    "  message: room at 21 C\n"
    "  extent := 640x480\n"
    "  palette := [(\"sky\", (3, 2))]\n"
    "  context: palette of 1 entry\n"
    "thread 'levels::shows_values_of_every_kind' failed at "
    "examples/language-levels/level_checks.cpp:114:{col}:\n"
    "assertion `left == right` failed\n"
    "  left: nullopt\n"
    " right: optional(0)\n"
    "  where: left is parse_digit('x'), right is std::optional<int>(0)\n"
    "  extent := 640x480\n"
    "  palette := [(\"sky\", (3, 2))]\n"
    "  context: palette of 1 entry\n"
    "thread 'levels::shows_values_of_every_kind' failed at "
    "examples/language-levels/level_checks.cpp:115:{col}:\n"
    "assertion `left == right` failed\n"
    "  left: \"level\"\n"
    " right: \"levels\"\n"
    "  message: the last, fatal\n"
    "  extent := 640x480\n"
    "  palette := [(\"sky\", (3, 2))]\n"
    "  context: palette of 1 entry\n"
    "\n"
    "---- levels::unwraps_a_result stdout ----\n"
    "thread 'levels::unwraps_a_result' failed at examples/language-levels/level_checks.cpp:122:{col}:\n"
    "a step that had to succeed returned an error: \"no digit in x\"\n"
    "\n"
    "\n"
    "failures:\n"
    "    levels::catches_exceptions_it_expected\n"
    "    levels::parses_digits::wrong\n"
    "    levels::runner_reports_a_failure\n"
    "    levels::shows_values_of_every_kind\n"
    "    levels::unwraps_a_result\n"
    "\n"
    "test result: FAILED. 8 passed; 5 failed; 1 ignored; 0 measured; 0 filtered out; finished in {d}\n"
    "\n"
    "run_cases returned 101\n";

std::string report_with_column(const std::string& column) {
  std::string report = kReport;
  const std::string mark = "{col}";
  // Each search resumes where the last mark was replaced. The loop ends because the inserted text,
  // 0 or 3, does not contain the mark itself. For C++17, cpp:126:{col}: becomes cpp:126:0: and the
  // other six marks are filled the same way.
  for (std::size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at))
    report.replace(at, mark.size(), column);
  return report;
}

ProcessResult run_fixture(const LanguageLevel& level, std::vector<std::string> args) {
  args.insert(args.begin(), level.fixture);
  // The variable is set for both tests, although just the JSON one passes -Zunstable-options.
  return test_support::run_process(args, test_support::hermetic_options({{"VORN_CHECK_UNSTABLE", "1"}}));
}

class LanguageLevels : public testing::TestWithParam<LanguageLevel> {};

TEST_P(LanguageLevels, ReportIsTheSameAtEveryLevel) {
  // One thread keeps the result lines and failure blocks in the fixed order that the exact
  // comparison needs.
  const ProcessResult result = run_fixture(GetParam(), {"--test-threads", "1"});
  // Zero although five cases fail: the 101 from run_cases appears as the last line of the report
  // and is not the exit status of the fixture.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(test_support::mask_duration(result.out), report_with_column(GetParam().column));
  EXPECT_EQ(result.err, "");
}

// The pretty report names a runner's failure but not its message; the JSON
// record carries it.
TEST_P(LanguageLevels, ReturnedFailureKeepsItsMessage) {
  const ProcessResult result = run_fixture(
      GetParam(), {"--format", "json", "-Zunstable-options", "--exact", "levels::runner_reports_a_failure"});
  EXPECT_EQ(result.status, 0);
  // The name and the failed event are matched as one piece, which ties the match to the case's
  // result and not to a count or a suite record.
  EXPECT_NE(result.out.find(R"("name": "levels::runner_reports_a_failure", "event": "failed")"),
            std::string::npos)
      << result.out;
  // A search of the whole output is enough, because --exact lets a single case run and the message
  // can come from no other.
  EXPECT_NE(result.out.find(R"("message": "the table is missing")"), std::string::npos) << result.out;
}

// The function gives names such as CaseFile/LanguageLevels.ReportIsTheSameAtEveryLevel/cxx17;
// without it they would end in an index. Two tests at three levels make six runs.
INSTANTIATE_TEST_SUITE_P(CaseFile, LanguageLevels, testing::ValuesIn(kLevels),
                         [](const testing::TestParamInfo<LanguageLevel>& info) { return info.param.name; });

}  // namespace
